// Loads arbitrary bytes as an "fsl" script list and runs every script it
// holds for 100 frames on an interpreter with script containers
// registered. A refused load leaves an empty list.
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
    auto* list = new rAIFSMList;
    if (list->load(&stream)) {
        for (uint32_t i = 0; i < list->getInfoNum(); ++i)
            if (rAIFSMList::Info* info = list->getInfo(i); info && info->mpFSM)
                fuzz_script::run(info->mpFSM.get());
    } else if (list->getInfoNum() != 0) {
        std::abort();
    }
    list->release();
    return 0;
}
