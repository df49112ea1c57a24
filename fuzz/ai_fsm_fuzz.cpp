// Loads arbitrary bytes as an "fsm" script and runs what loaded for 100
// frames on an interpreter with script containers registered. A refused
// load leaves no cluster behind. Objects of engine classes that the file
// names and orphans are the file's to leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "fuzz/ai_script_fuzz_harness.h"

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:createInstance\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    fuzz_script::setUp();
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    auto* script = new rAIFSM;
    if (script->load(&stream))
        fuzz_script::run(script);
    else if (script->mpRootCluster || script->mpConditionTree)
        std::abort();
    script->release();
    return 0;
}
