// Loads arbitrary bytes as a "way" way-point network; a network that loads
// saves and loads again.
#include "engine/ai/navdata/ai_way_point.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_round_trip::roundTrip<rAIWayPoint>(data, size);
}
