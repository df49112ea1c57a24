// Loads arbitrary bytes as a "nav" navigation mesh; a mesh that loads saves
// and loads again.
#include "engine/ai/navdata/ai_navigation_mesh.h"
#include "fuzz/nav_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return nav_fuzz::roundTrip<rNavigationMesh>(data, size);
}
