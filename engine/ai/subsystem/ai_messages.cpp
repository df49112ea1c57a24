#include "engine/ai/subsystem/ai_messages.h"

#include "engine/ai/system/ai_pool.h"

namespace nAISubsystem {

#define KX_AI_MESSAGE(Class, Parent) KX_DTI_DEFINE_RECORD(Class, "nAISubsystem::" #Class, Parent, 0, 0, KxDTIFor<Class>)

KX_AI_MESSAGE(cAIMsgFlushSafe, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgQueueCommand, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgBehaviorCommand, cAIMsgQueueCommand)
KX_AI_MESSAGE(cAIMsgMovementCommand, cAIMsgQueueCommand)
KX_AI_MESSAGE(cAIMsgActionCommand, cAIMsgQueueCommand)
KX_AI_MESSAGE(cAIMsgActivation, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgSubgoalEnd, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgActionEnd, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgFOVExclusion, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgFOVMemoryDataList, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgBodyBaseMatrix, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgBodyPos, cAISubsystemMessage)
KX_AI_MESSAGE(cAIMsgBodyAngle, cAISubsystemMessage)

#undef KX_AI_MESSAGE

cAIMsgQueueCommand::~cAIMsgQueueCommand()
{
    if (!mbNotOwned)
        cAIPoolObject::release(mpCommand);
}

} // namespace nAISubsystem

KX_DTI_DEFINE(cAIMsgCallback, cAISubsystemMessage, 0, 0)
KX_DTI_DEFINE(cAIMsgUpdateRequest, cAISubsystemMessage, 0, 0)
KX_DTI_DEFINE(cAIMsgEyeMatrix, cAISubsystemMessage, 0, 0)
