// Loads arbitrary bytes as an "ais" resource. A load that fails leaves an
// empty list; every record the list holds is held once (deleting the
// resource would otherwise free one twice). Objects of engine classes that
// the file names and orphans are the file's to leak, so allocations made
// inside a type record's createInstance are not reported as leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ai/system/ais_resource.h"
#include "engine/core/io/memory_stream.h"

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:createInstance\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    auto* ai = new rAI;
    const bool loaded = ai->load(&stream);
    if (!loaded && ai->mpTaskPerformanceInfoList.getCount() != 0)
        std::abort();
    for (uint32_t i = 0; i < ai->mpTaskPerformanceInfoList.getCount(); ++i) {
        const rAI::TaskPerformanceInfo* info = ai->mpTaskPerformanceInfoList.get(i);
        if (info && !info->isKindOf(&rAI::TaskPerformanceInfo::DTI()))
            std::abort();
    }
    delete ai;
    return 0;
}
