#include "game/scenario/scenario_param.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cScenarioParam, KxObject, 0, 0)

void cScenarioParam::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mTaskType", mTaskType, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBootType", mBootType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCheckType", mCheckType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPriority", mPriority, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSceNo", mSceNo));
    list->addProperty(P::member<P::TYPE_U32>(this, "mHitMemType", mHitMemType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mHitMemIndex", mHitMemIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActBtnMesId", mActBtnMesId));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActBtnType", mActBtnType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActPushType", mActPushType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActGachaMass", mActGachaMass));
    list->addProperty(P::member<P::TYPE_F32>(this, "mActBtnTimer", mActBtnTimer));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActBtnScePrio", mActBtnScePrio));
    list->addProperty(P::member<P::TYPE_U32>(this, "mStatus", mStatus));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDetectAttr", mDetectAttr));
}

void cScenarioParam::copy(const cScenarioParam& other)
{
    mTaskType = other.mTaskType;
    mBootType = other.mBootType;
    mCheckType = other.mCheckType;
    mPriority = other.mPriority;
    mSceNo = other.mSceNo;
    mHitMemType = other.mHitMemType;
    mHitMemIndex = other.mHitMemIndex;
    mActBtnMesId = other.mActBtnMesId;
    mActBtnType = other.mActBtnType;
    mActPushType = other.mActPushType;
    mActGachaMass = other.mActGachaMass;
    mActBtnTimer = other.mActBtnTimer;
    mActBtnScePrio = other.mActBtnScePrio;
    mStatus = other.mStatus;
    mDetectAttr = other.mDetectAttr;
}
