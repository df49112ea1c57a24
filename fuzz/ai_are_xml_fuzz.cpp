// Loads arbitrary text as an "are.xml" area set; a set that loads saves and
// loads again.
#include "engine/ai/navdata/ai_path_base.h"
#include "fuzz/resource_round_trip.h"

extern "C" const char* __lsan_default_suppressions()
{
    // Objects a text names and orphans are the text's to leak.
    return "leak:createInstance\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_round_trip::roundTrip<rAIPathBaseXml>(data, size);
}
