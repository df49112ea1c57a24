// Loads arbitrary bytes as a GUI layout ("gui"), plays every track and
// value entry it resolved onto scratch properties of each kind, then builds
// every object tree and plays each of its sequences for a frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/math/vector.h"

namespace {

void ignoreEvent(KxObject*, uint32_t) {}

// Builds the tree of every animation record and plays each sequence.
void playTrees(rGUI& gui)
{
    static sGUI* system = new sGUI;
    static uGUI* owner = new uGUI;
    (void)system;
    for (uint32_t i = 0; i < gui.getCount(rGUI::TABLE_ANIMATION); ++i) {
        const rGUI::Animation* animation = gui.getAnimation(i);
        cGUIObjRoot* tree = cGUIInstAnimation::buildTree(owner, &gui, animation->mId);
        if (!tree)
            continue;
        for (uint32_t s = 0; s < animation->mSequenceNum; ++s) {
            tree->setSequence(gui.getSequence(animation->mFirstSequence + s)->mId);
            tree->update(1.5f);
            tree->updateMatrices(KxMatrix44(), true);
            tree->draw(nullptr);
            tree->hitTestTree(10.0f, 10.0f);
            if (cGUIObject* last = tree->getObject(tree->getObjectNum() - 1))
                last->setFrame(70000.0f, cGUIObject::FRAME_FORCE);
        }
        delete tree;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> copy(data, data + size);
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rGUI gui;
    if (!gui.load(&stream))
        return 0;
    float f = 0;
    int32_t s = 0;
    KxVector4 v4;
    KxString text;
    KxColor colour;
    const KxProperty props[] = {
        KxProperty::initF32(nullptr, "f", &f),
        KxProperty::initS32(nullptr, "s", &s),
        KxProperty::initMember(nullptr, KxProperty::TYPE_VECTOR4, "v", &v4),
        KxProperty::initMember(nullptr, KxProperty::TYPE_COLOR, "c", &colour),
        KxProperty::initString(nullptr, "t", &text),
        KxProperty::initEvent(nullptr, KxProperty::TYPE_EVENT32, "e", &ignoreEvent),
    };
    for (const KxProperty& p : props) {
        for (uint32_t i = 0; i < gui.getCount(rGUI::TABLE_VALUE); ++i)
            nGUI::applyValue(p, gui.getValue(i)->mRecord);
        for (uint32_t i = 0; i < gui.getCount(rGUI::TABLE_TRACK); ++i) {
            nGUI::TrackPlayback playback{&gui.getTrack(i)->mTrack, 0, &p};
            for (float time : {-1.0f, 0.0f, 3.5f, 40.0f, 1e9f, 2.0f})
                nGUI::applyTrack(time, time - 1.0f, playback, true);
        }
    }
    uint32_t index;
    for (uint32_t i = 0; i < gui.getCount(rGUI::TABLE_ANIMATION); ++i)
        gui.findAnimation(gui.getAnimation(i)->mId, &index);
    playTrees(gui);
    return 0;
}
