// Loads arbitrary bytes as a "dpth" dynamic layout; a layout that loads
// saves and loads again.
#include "engine/ai/navdata/ai_dynamic_layout.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_round_trip::roundTrip<rAIDynamicLayout>(data, size);
}
