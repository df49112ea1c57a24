// Loads arbitrary bytes as a "nav" navigation mesh; a mesh that loads saves
// and loads again.
#include "engine/ai/navdata/ai_navigation_mesh.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_round_trip::roundTrip<rNavigationMesh>(data, size);
}
