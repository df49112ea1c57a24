// Loads arbitrary bytes as a GUI layout ("gui"), plays every track and
// value entry it resolved onto scratch properties of each kind, builds
// every object tree (its message objects showing the input's last bytes)
// and plays and draws each of its sequences for a frame, then sets up a GUI
// unit from the layout and plays and draws it for some frames with variable
// writes and flow jumps. Frames are recorded on the reference device.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/gui/gui_draw.h"
#include "engine/gui/gui_inst_animation.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_layout.h"
#include "engine/gui/gui_obj_message.h"
#include "engine/gui/gui_obj_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/gui/gui_variable.h"
#include "engine/math/vector.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "platform/gfx/device_reference.h"

namespace {

void ignoreEvent(KxObject*, uint32_t) {}

// The renderer on the reference device, the GUI system and the list every
// frame records into from the start.
struct Frame {
    Frame()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 1280;
        p.backBufferHeight = 720;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 1280, 720, 0);
        render->createFrameMemory(4u << 20);
        tags.resize(8192);
    }
    void begin()
    {
        render->rewindFrameMemory();
        list.beginList(tags.data(), uint32_t(tags.size()));
        list.setViewport({0, 0, 1280, 720});
        gui.beginFrame();
    }
    void end() { gui.endFrame(); }

    std::unique_ptr<sRender> render;
    sGUI gui;
    std::vector<cDraw::Tag> tags;
    cDraw list;
};

Frame& recording()
{
    static Frame* f = new Frame;
    return *f;
}

// Builds the tree of every animation record and plays and draws each
// sequence; message objects show text.
void playTrees(rGUI& gui, const char* text, uint32_t textLength)
{
    static uGUI* owner = new uGUI;
    recording();
    for (uint32_t i = 0; i < gui.getCount(rGUI::TABLE_ANIMATION); ++i) {
        const rGUI::Animation* animation = gui.getAnimation(i);
        cGUIObjRoot* tree = cGUIInstAnimation::buildTree(owner, &gui, animation->mId);
        if (!tree)
            continue;
        for (uint32_t o = 0; o < tree->getObjectNum(); ++o) {
            cGUIObject* object = tree->getObject(o);
            if (object && object->isKindOf(&cGUIObjMessage::DTI()))
                static_cast<cGUIObjMessage*>(object)->setMessage(text, textLength);
        }
        for (uint32_t s = 0; s < animation->mSequenceNum; ++s) {
            tree->setSequence(gui.getSequence(animation->mFirstSequence + s)->mId);
            tree->update(1.5f);
            tree->updateMatrices(KxMatrix44(), true);
            recording().begin();
            nGUI::Draw context(&recording().list, (tree->getFlags() & cGUIObject::FLAG_3D) != 0);
            tree->draw(&context);
            recording().end();
            tree->hitTestTree(10.0f, 10.0f);
            if (cGUIObject* last = tree->getObject(tree->getObjectNum() - 1))
                last->setFrame(70000.0f, cGUIObject::FRAME_FORCE);
        }
        delete tree;
    }
}

// A unit playing the layout; the input's bytes pick the writes and jumps.
void playUnit(rGUI& gui, const uint8_t* data, size_t size)
{
    uGUI unit;
    unit.setResource(&gui);
    if (!unit.getResource())
        return;
    unit.play(true);
    uint32_t seed = uint32_t(size) * 2654435761u;
    for (size_t i = 0; i < size && i < 64; ++i)
        seed = seed * 31u + data[i];
    for (int frame = 0; frame < 24; ++frame) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t variableNum = unit.getVariableList().getLength();
        if (variableNum && (seed & 3) == 0) {
            KxObject* v = unit.getVariableList().get((seed >> 8) % variableNum);
            if (v->getDTI()->isKindOf(&cGUIVarInt::DTI()))
                static_cast<cGUIVarInt*>(v)->setValue(int32_t(seed >> 4) % 50, (seed & 16) != 0);
            else if (v->getDTI()->isKindOf(&cGUIVarFloat::DTI()))
                static_cast<cGUIVarFloat*>(v)->setValue(float(seed >> 20) * 0.25f);
        }
        const uint32_t flowNum = gui.getCount(rGUI::TABLE_FLOW);
        if (flowNum && (seed & 12) == 0)
            unit.jumpTo(gui.getFlowItem((seed >> 12) % flowNum), true);
        if ((seed & 0x300) == 0)
            unit.setStateFlag(uGUI::STATE_WAIT, (seed & 0x400) != 0);
        unit.advanceFrame(float((seed >> 16) & 3));
        recording().begin();
        unit.draw(&recording().list);
        recording().end();
        unit.isSequenceEnd(true);
        if (!unit.isPlaying())
            unit.play(true);
    }
    unit.setResource(nullptr);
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
    const size_t textLength = std::min<size_t>(size, 48);
    playTrees(gui, reinterpret_cast<const char*>(data + size - textLength), uint32_t(textLength));
    // The unit takes and drops a reference of its own over the layout's.
    playUnit(gui, data, size);
    return 0;
}
