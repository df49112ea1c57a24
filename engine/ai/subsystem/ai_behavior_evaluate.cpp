#include "engine/ai/subsystem/ai_behavior_evaluate.h"

#include "engine/ai/subsystem/ai_behavior_controller.h"
#include "engine/core/property/property_list.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(cAIBehaviorEndEvaluateInfo, "nAISubsystem::cAIBehaviorEndEvaluateInfo", cAIObject, 0, 0,
                     KxDTIFor<cAIBehaviorEndEvaluateInfo>)
KX_DTI_DEFINE_RECORD(cAIBehaviorEndEvaluateWithCount, "nAISubsystem::cAIBehaviorEndEvaluateWithCount",
                     cAIBehaviorEndEvaluateInfo, 0, 0, KxDTIFor<cAIBehaviorEndEvaluateWithCount>)
KX_DTI_DEFINE_RECORD(cAIBehaviorEndEvaluateWithChildEnd, "nAISubsystem::cAIBehaviorEndEvaluateWithChildEnd",
                     cAIBehaviorEndEvaluateWithCount, 0, 0, KxDTIFor<cAIBehaviorEndEvaluateWithChildEnd>)
KX_DTI_DEFINE_RECORD(cAIBehaviorEndEvaluateWithTimer, "nAISubsystem::cAIBehaviorEndEvaluateWithTimer",
                     cAIBehaviorEndEvaluateInfo, 0, 0, KxDTIFor<cAIBehaviorEndEvaluateWithTimer>)
KX_DTI_DEFINE_RECORD(cAIBehaviorEvaluateInfo, "nAISubsystem::cAIBehaviorEvaluateInfo", cAIObject, 0, 0,
                     KxDTIFor<cAIBehaviorEvaluateInfo>)
KX_DTI_DEFINE_RECORD(cAIBehaviorSequenceInfo, "nAISubsystem::cAIBehaviorSequenceInfo", cAIBehaviorEvaluateInfo, 0, 0,
                     KxDTIFor<cAIBehaviorSequenceInfo>)

using P = KxProperty;

void cAIBehaviorEndEvaluateWithCount::reset(cAIBehaviorController* /*controller*/)
{
    mCount = 0;
}

bool cAIBehaviorEndEvaluateWithCount::evaluate(uint32_t* /*result*/, cAIBehaviorController* controller)
{
    if (!controller->mbCommandEnded)
        return false;
    ++mCount;
    return mCount >= mEndCount;
}

bool cAIBehaviorEndEvaluateWithTimer::evaluate(uint32_t* /*result*/, cAIBehaviorController* controller)
{
    return controller->mElapsedTime >= mTimeLimit;
}

void cAIBehaviorEvaluateInfo::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mID", mID));
    list->addProperty(P::member<P::TYPE_S32>(this, "mPrio", mPrio));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsInterruption", mIsInterruption));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsEnable", mIsEnable));
}

} // namespace nAISubsystem
