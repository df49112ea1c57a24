// Loads arbitrary bytes as an "ewy" resource. A refused load leaves it
// empty; what loaded is served by an expansion service and picked from by
// a position pick (every node record, every expansion number). Objects of
// engine classes that the file names and orphans are the file's to leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ai/navdata/ai_way_point_expand.h"
#include "engine/ai/system/ai_sv_position_pick.h"
#include "engine/ai/system/ai_sv_way_point.h"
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
    auto* resource = new rAIWayPointExpand;
    if (!resource->load(&stream)) {
        if (resource->getWayPoint() || resource->getNumberOfExpandInfo() != 0)
            std::abort();
        resource->release();
        return 0;
    }
    {
        cAISvWayPointExpand service;
        service.setWayPointExpand(resource);
        cAISvPositionPick pick(&service, 2, 0);
        nAIPositionPick::Result result;
        nAIPositionPick::PointEvaluaterList list;
        if (!pick.pickPoints(&result, &list, nullptr, 3, true))
            std::abort();
        for (uint32_t i = 0; i < result.mResultNum; ++i) {
            const nAIPositionPick::Result::Record* record = result.getAt(i);
            if (record->mpExpandInfo && !record->mpExpandInfo->isKindOf(&rAIWayPointExpand::ExpandInfo::DTI()))
                std::abort();
        }
    }
    resource->release();
    return 0;
}
