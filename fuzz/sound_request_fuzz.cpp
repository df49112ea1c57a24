// Loads arbitrary bytes as a sound request table ("srqr"). A load may fail;
// a table that loads answers every lookup, and its save loads back and
// saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_request.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<uint8_t> save(rSoundRequest& table)
{
    KxMemoryStream out(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    check(table.save(&out));
    const auto* bytes = static_cast<const uint8_t*>(out.getBuffer());
    return {bytes, bytes + out.tell()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rSoundRequest table;
    if (!table.load(&stream))
        return 0;
    for (uint32_t i = 0; i < table.getRequestNum(); ++i) {
        const rSoundRequest::Request* request = table.getRequestAt(i);
        check(table.getRequest(request->getNumber()) != nullptr || request->getNumber() == 0xFFFF);
        for (uint32_t field = 0; field < 17; ++field)
            request->getUserField(field);
        if (const SoundSpeakerSet* set = request->getSpeakerSet())
            for (uint32_t s = 0; s < set->mSpeakerNum; ++s)
                if (const SoundSpeaker* speaker = set->getSpeaker(s))
                    if (speaker->mpCurve)
                        for (const SoundSpeakerCurvePoint& point : speaker->mpCurve->points())
                            (void)point.mLevel;
    }
    const std::vector<uint8_t> saved = save(table);
    if (table.getRequestNum() == 0)
        return 0;
    KxMemoryStream again(const_cast<uint8_t*>(saved.data()), static_cast<uint32_t>(saved.size()),
                         KxMemoryStream::FLAG_READ);
    rSoundRequest reloaded;
    check(reloaded.load(&again));
    check(save(reloaded) == saved);
    return 0;
}
