#include "engine/ai/system/task_performance_info.h"

#include "engine/ai/system/ai_object.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(nAI::TaskPerformanceInfo, "nAI::TaskPerformanceInfo", KxObject, 0, 0,
                     KxDTIFor<nAI::TaskPerformanceInfo>)
KX_DTI_DEFINE_RECORD(nAI::TaskPerformanceInfo::LOD, "nAI::TaskPerformanceInfo::LOD", KxObject, 0, 0,
                     KxDTIFor<nAI::TaskPerformanceInfo::LOD>)

namespace nAI {

void TaskPerformanceInfo::LOD::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(
        KxProperty::member<KxProperty::TYPE_BOOL>(this, "mEnablePerformanceManage", mEnablePerformanceManage));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mPerformanceIndicator", mPerformanceIndicator));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mOverloadManageType", mOverloadManageType));
}

void TaskPerformanceInfo::clearLODs()
{
    nAI::deleteArray(DTI(), mpLOD, mLODNum);
    mLODNum = 0;
}

bool TaskPerformanceInfo::setLODNum(uint32_t n)
{
    clearLODs();
    if (n == 0)
        return true;
    mpLOD = nAI::newArray<LOD>(DTI(), n);
    if (!mpLOD)
        return false;
    mLODNum = n;
    return true;
}

const char* TaskPerformanceInfo::getName() const
{
    return mpType ? mpType->getName() : "";
}

void TaskPerformanceInfo::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_STRING, &TaskPerformanceInfo::getNameText>(this, "mName"));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mPerformanceIndicator", mPerformanceIndicator));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mAllowTime", mAllowTime));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mOverloadManageType", mOverloadManageType));
    list->addProperty(KxProperty::accessor<KxProperty::TYPE_CLASSREF, &TaskPerformanceInfo::getLODObject, nullptr,
                                           &TaskPerformanceInfo::getLODCount>(this, "LODList", KX_PROP_ARRAY));
}

} // namespace nAI
