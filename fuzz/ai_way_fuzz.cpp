// Loads arbitrary bytes as a "way" way-point network; a network that loads
// saves and loads again.
#include "engine/ai/navdata/ai_way_point.h"
#include "fuzz/nav_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return nav_fuzz::roundTrip<rAIWayPoint>(data, size);
}
