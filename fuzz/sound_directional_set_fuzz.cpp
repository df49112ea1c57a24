// Loads arbitrary bytes as a directional set ("sdsr"); a set that loads is
// evaluated across ids and angles, and its save loads back and saves to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sound/sound_directional_set.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    rSoundDirectionalSet set;
    if (!fuzz_round_trip::loaded(set, copy))
        return 0;
    for (uint32_t id = 0; id < 300; ++id)
        for (float angle : {-0.5f, 0.0f, 0.3f, 0.999f, 1.0f})
            set.evaluate(id, angle);
    fuzz_round_trip::requireStableSave<rSoundDirectionalSet>(set);
    return 0;
}
