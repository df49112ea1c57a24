// Loads arbitrary bytes as a sound request table ("srqr"). A load may fail;
// a table that loads answers every lookup, and its save loads back and
// saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_request.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    KxMemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), KxMemoryStream::FLAG_READ);
    rSoundRequest table;
    if (!table.load(&stream))
        return 0;
    for (uint32_t i = 0; i < table.getRequestNum(); ++i) {
        const rSoundRequest::Request* request = table.getRequestAt(i);
        fuzz_round_trip::require(table.getRequest(request->getNumber()) != nullptr || request->getNumber() == 0xFFFF);
        for (uint32_t field = 0; field < 17; ++field)
            request->getUserField(field);
        if (const SoundSpeakerSet* set = request->getSpeakerSet())
            for (uint32_t s = 0; s < set->mSpeakerNum; ++s)
                if (const SoundSpeaker* speaker = set->getSpeaker(s))
                    if (speaker->mpCurve)
                        for (const SoundSpeakerCurvePoint& point : speaker->mpCurve->points())
                            (void)point.mLevel;
    }
    // A table without requests is only required to save.
    if (table.getRequestNum() == 0)
        fuzz_round_trip::saved(table);
    else
        fuzz_round_trip::requireStableSave<rSoundRequest>(table);
    return 0;
}
