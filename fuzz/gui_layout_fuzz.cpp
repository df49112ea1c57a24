// Loads arbitrary bytes as a GUI layout ("gui") and plays every track and
// value entry it resolved onto scratch properties of each kind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/property/property.h"
#include "engine/gui/gui_layout.h"
#include "engine/math/vector.h"

namespace {

void ignoreEvent(KxObject*, uint32_t) {}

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
    return 0;
}
