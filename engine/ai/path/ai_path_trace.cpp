#include "engine/ai/path/ai_path_trace.h"

#include "engine/ai/path/ai_sv_dynamic_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIPathTrace, cAIAStar, 0, 0)

namespace {

cAISvDynamicPathFinding* dynamicPathFinding()
{
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvDynamicPathFinding>() : nullptr;
}

} // namespace

cAIPathTrace::cAIPathTrace()
{
    if (cAISvDynamicPathFinding* service = dynamicPathFinding())
        service->registerTrace(this);
}

cAIPathTrace::~cAIPathTrace()
{
    if (cAISvDynamicPathFinding* service = dynamicPathFinding())
        service->unregisterTrace(this);
}

void cAIPathTrace::registerProperties(KxPropertyList* list)
{
    cAIAStar::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mDynamicPathEnable", mDynamicPathEnable));
}
