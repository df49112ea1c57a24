// Loads arbitrary bytes as a "dpth" dynamic layout; a layout that loads
// saves and loads again.
#include "engine/ai/navdata/ai_dynamic_layout.h"
#include "fuzz/nav_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return nav_fuzz::roundTrip<rAIDynamicLayout>(data, size);
}
