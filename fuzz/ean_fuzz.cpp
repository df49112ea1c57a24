// Loads arbitrary bytes as an effect animation ("ean"); a loaded file must
// save and load again to the same bytes.
#include <cstddef>
#include <cstdint>

#include "engine/effect/effect_anim.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_round_trip::roundTrip<rEffectAnim>(data, size);
}
