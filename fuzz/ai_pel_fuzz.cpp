// Loads arbitrary bytes as a "pel" resource. A refused load leaves both
// lists empty; what loaded holds only filters and evaluators, each once,
// and goes into an evaluator list. Objects of engine classes that the file
// names and orphans are the file's to leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ai/system/ai_point_evaluater_list.h"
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
    auto* resource = new rAIPointEvaluaterList;
    if (!resource->load(&stream)) {
        if (resource->mFilter.getNum() || resource->mEvaluater.getNum())
            std::abort();
        resource->release();
        return 0;
    }
    nAIPositionPick::PointEvaluaterList list;
    for (uint32_t i = 0; i < resource->mFilter.getNum(); ++i) {
        nAIPositionPick::PointFilter* filter = resource->mFilter.get(i);
        if (filter && !filter->isKindOf(&nAIPositionPick::PointFilter::DTI()))
            std::abort();
        if (filter)
            list.addFilter(filter);
    }
    for (uint32_t i = 0; i < resource->mEvaluater.getNum(); ++i) {
        nAIPositionPick::PointEvaluater* evaluater = resource->mEvaluater.get(i);
        if (evaluater && !evaluater->isKindOf(&nAIPositionPick::PointEvaluater::DTI()))
            std::abort();
        if (evaluater)
            list.addEvaluater(evaluater);
    }
    list.buildChains();
    list.clearFilters();
    list.clearEvaluaters();
    resource->release();
    return 0;
}
