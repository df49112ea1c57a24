// Loads arbitrary bytes as a "gway" way-point graph; a graph that loads
// saves and loads again.
#include "engine/ai/navdata/ai_way_point_graph.h"
#include "fuzz/nav_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return nav_fuzz::roundTrip<rAIWayPointGraph>(data, size);
}
