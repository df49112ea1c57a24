// Loads arbitrary bytes as a distance curve set ("scsr"); a set that loads
// is evaluated across its entries, and its save loads back and saves to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sound/sound_curve_set.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    rSoundCurveSet set;
    if (!fuzz_round_trip::loaded(set, copy))
        return 0;
    for (uint32_t entry = 0; entry <= set.getEntryNum() && entry < 256; ++entry)
        for (uint32_t kind = 0; kind < 4; ++kind)
            for (float distance : {-1.0f, 0.0f, 3.0f, 500.0f, 1e9f})
                set.evaluate(kind, entry, distance);
    fuzz_round_trip::requireStableSave<rSoundCurveSet>(set);
    return 0;
}
