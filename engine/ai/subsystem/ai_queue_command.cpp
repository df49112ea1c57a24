#include "engine/ai/subsystem/ai_queue_command.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(cAIQueueCommand, "nAISubsystem::cAIQueueCommand", cAIQueueObject, 0, 0, KxDTIFor<cAIQueueCommand>)
KX_DTI_DEFINE_RECORD(cAIActionCommand, "nAISubsystem::cAIActionCommand", cAIQueueCommand, 0, 0,
                     KxDTIFor<cAIActionCommand>)
KX_DTI_DEFINE_RECORD(cAIBehaviorCommand, "nAISubsystem::cAIBehaviorCommand", cAIQueueCommand, 0, 0,
                     KxDTIFor<cAIBehaviorCommand>)
KX_DTI_DEFINE_RECORD(cAIMovementCommand, "nAISubsystem::cAIMovementCommand", cAIQueueCommand, 0, 0,
                     KxDTIFor<cAIMovementCommand>)
KX_DTI_DEFINE_RECORD(cAIActionCommandMoveBase, "nAISubsystem::cAIActionCommandMoveBase", cAIActionCommand, 0, 0,
                     KxDTIFor<cAIActionCommandMoveBase>)

cAIActionCommandMoveBase::cAIActionCommandMoveBase(uint32_t targetId, uint32_t requesterId, uint32_t mode)
    : mMoveMode(mode)
{
    mTargetID = targetId;
    mRequesterID = requesterId;
    mRate.mValue = 1.0f;
}

void cAIActionCommandMoveBase::onTake()
{
    mMoveMode = 0;
    mGoal.set(KxVector3());
    mRate.set(1.0f);
}

} // namespace nAISubsystem
