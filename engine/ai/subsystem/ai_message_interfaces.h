#pragma once

#include "engine/ai/subsystem/ai_subsystem_message.h"

// The framework's listeners (they act on a notification) and repliers
// (they answer a request in the message), one class per message class and
// receiving component kind. Components attach them in their constructors.

#define KX_AI_MESSAGE_INTERFACE(Name)                                                                                  \
    class Name : public cAISubsystemMessageInterface {                                                                 \
        KX_DTI_DECLARE(Name)                                                                                           \
                                                                                                                       \
    public:                                                                                                            \
        bool handleMessage(cAISubsystemComponent* component, cAISubsystemMessage* message) override;                   \
        const KxDTI* getMessageType() const override;                                                                  \
    };

namespace nAISubsystem {

KX_AI_MESSAGE_INTERFACE(cAIListenerComponentForActivation)
KX_AI_MESSAGE_INTERFACE(cAIListenerComponentForCallback)
KX_AI_MESSAGE_INTERFACE(cAIListenerComponentForQueueCommand)
KX_AI_MESSAGE_INTERFACE(cAIListenerQueueCommandControllerForFlushSafe)
KX_AI_MESSAGE_INTERFACE(cAIListenerQueueCommandControllerForQueueCommand)
KX_AI_MESSAGE_INTERFACE(cAIListenerActionControllerForActionCommand)
KX_AI_MESSAGE_INTERFACE(cAIListenerMovementControllerForMovementCommand)
KX_AI_MESSAGE_INTERFACE(cAIListenerMovementComponentForMovementCommand)
KX_AI_MESSAGE_INTERFACE(cAIListenerMovementComponentForActionEnd)
KX_AI_MESSAGE_INTERFACE(cAIListenerQueueCommandControllerForSubgoalEnd)
KX_AI_MESSAGE_INTERFACE(cAIListenerHierarchicalPlanningControllerForFlushSafe)
KX_AI_MESSAGE_INTERFACE(cAIListenerHierarchicalPlanningControllerForQueueCommand)
KX_AI_MESSAGE_INTERFACE(cAIListenerFOVHandlerForFOVExclusion)
KX_AI_MESSAGE_INTERFACE(cAIReplierBehaviorControllerForBehaviorCommand)
KX_AI_MESSAGE_INTERFACE(cAIReplierActionControllerForActionCommand)
KX_AI_MESSAGE_INTERFACE(cAIReplierMovementControllerForMovementCommand)
KX_AI_MESSAGE_INTERFACE(cAIReplierMovementPlanningControllerForMovementCommand)
KX_AI_MESSAGE_INTERFACE(cAIReplierFOVHandlerForFOVMemoryDataList)

} // namespace nAISubsystem

#undef KX_AI_MESSAGE_INTERFACE
