// Loads arbitrary bytes as a "gway" way-point graph; a graph that loads
// saves and loads again.
#include "engine/ai/navdata/ai_way_point_graph.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_round_trip::roundTrip<rAIWayPointGraph>(data, size);
}
