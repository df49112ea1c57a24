#include "engine/ai/fsm/ai_fsm_data.h"

#include <algorithm>

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIFSMData, cAIObject, 0, 0)
KX_DTI_DEFINE_RECORD(cAIFSMData::Core, "cAIFSMData::Core", KxObject, 0, 0, KxDTIFor<cAIFSMData::Core>)
KX_DTI_DEFINE_RECORD(cAIFSMData::Cluster, "cAIFSMData::Cluster", KxObject, 0, 0, KxDTIFor<cAIFSMData::Cluster>)
KX_DTI_DEFINE_RECORD(cAIFSMData::ClusterLog, "cAIFSMData::ClusterLog", KxObject, 0, 0, KxDTIFor<cAIFSMData::ClusterLog>)

using P = KxProperty;

void cAIFSMData::Cluster::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mId", mId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mNextId", mNextId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStatus", mStatus));
}

void cAIFSMData::ClusterLog::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mClusterId", mClusterId));
    list->addProperty(P::accessor<P::TYPE_U32, &ClusterLog::getState, &ClusterLog::setState, &ClusterLog::getStateNum,
                                  &ClusterLog::resizeStates>(this, "mTransitionOnceStateList", KX_PROP_ARRAY));
}

void cAIFSMData::ClusterLog::resizeStates(uint32_t n)
{
    nAI::freeArray(DTI(), mpStates);
    mpStates = nullptr;
    mStateNum = 0;
    if (n == 0 || n > nAI::kScriptObjectTable)
        return;
    mpStates = static_cast<uint32_t*>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(uint32_t)));
    if (!mpStates)
        return;
    std::fill_n(mpStates, n, 0u);
    mStateNum = n;
}

void cAIFSMData::Core::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U64>(this, "mResourceId", mResourceId));
    list->addProperty(P::member<P::TYPE_S32>(this, "mIFree", mIFree));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree", mFFree));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &Core::getCluster, &Core::setCluster, &Core::getClusterNum,
                                  &Core::resizeClusters>(this, "mpCluster", KX_PROP_ARRAY));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &Core::getLog, &Core::setLog, &Core::getLogNum, &Core::resizeLogs>(
        this, "mpClusterLog", KX_PROP_ARRAY));
}

void cAIFSMData::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_S32>(this, "mIFree", mIFree));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFFree", mFFree));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cAIFSMData::getCore, &cAIFSMData::setCore, &cAIFSMData::getCoreNum,
                                  &cAIFSMData::resizeCores>(this, "mpCore", KX_PROP_ARRAY));
}
