#include "engine/ai/subsystem/ai_message_interfaces.h"

#include "engine/ai/subsystem/ai_behavior_controller.h"
#include "engine/ai/subsystem/ai_fov_handler.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_movement_controller.h"
#include "engine/ai/subsystem/ai_planning_controller.h"
#include "engine/ai/subsystem/ai_queue_command.h"

namespace nAISubsystem {

// Defines one interface: its record, the message class it takes and its
// handler over (component c, message m) of the given classes.
#define KX_AI_INTERFACE_DEFINE(Name, Message, Component)                                                               \
    KX_DTI_DEFINE_RECORD(Name, "nAISubsystem::" #Name, cAISubsystemMessageInterface, 0, 0, KxDTIFor<Name>)             \
    const KxDTI* Name::getMessageType() const                                                                          \
    {                                                                                                                  \
        return &Message::DTI();                                                                                        \
    }                                                                                                                  \
    static bool handle##Name(Component* c, Message* m);                                                                \
    bool Name::handleMessage(cAISubsystemComponent* component, cAISubsystemMessage* message)                           \
    {                                                                                                                  \
        return handle##Name(static_cast<Component*>(component), static_cast<Message*>(message));                       \
    }                                                                                                                  \
    static bool handle##Name(Component* c, Message* m)

namespace {

// A request for a command of controller's child m->mComponentID.
bool replyCommand(cAIQueueCommandController* controller, cAIMsgQueueCommand* m)
{
    cAIPoolObject::release(m->takeCommand());
    m->mpCommand = controller->createCommand(m->mComponentID);
    return m->mpCommand != nullptr;
}

} // namespace

KX_AI_INTERFACE_DEFINE(cAIListenerComponentForActivation, cAIMsgActivation, cAISubsystemComponent)
{
    if (c->isActive() != m->mbActive)
        c->reset();
    c->setActive(m->mbActive);
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerComponentForCallback, cAIMsgCallback, cAISubsystemComponent)
{
    const cAISubsystemComponent::EndFunction function = m->mpFunction;
    if (function != nullptr)
        (c->*function)(m->mArgument, m->mSenderID, m->mResult);
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerComponentForQueueCommand, cAIMsgQueueCommand, cAISubsystemComponent)
{
    c->setCommand(m->takeCommand());
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerQueueCommandControllerForFlushSafe, cAIMsgFlushSafe, cAIQueueCommandController)
{
    (void)m;
    c->flushSafe();
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerQueueCommandControllerForQueueCommand, cAIMsgQueueCommand, cAIQueueCommandController)
{
    c->enqueueCommand(m);
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerActionControllerForActionCommand, cAIMsgActionCommand, cAIQueueCommandController)
{
    c->enqueueCommand(m);
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerMovementControllerForMovementCommand, cAIMsgMovementCommand,
                       cAIQueueCommandController)
{
    c->enqueueCommand(m);
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerMovementComponentForMovementCommand, cAIMsgMovementCommand, cAIMovementComponent)
{
    c->mpCommand = static_cast<cAIQueueCommand*>(m->takeCommand());
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerMovementComponentForActionEnd, cAIMsgActionEnd, cAIMovementComponent)
{
    (void)m;
    c->mIsActionEnd = true;
    return true;
}

// Reaching the planner or one of its level controllers, a subgoal end ends
// the current level's command and ascends once that level has nothing
// queued.
KX_AI_INTERFACE_DEFINE(cAIListenerQueueCommandControllerForSubgoalEnd, cAIMsgSubgoalEnd, cAISubsystemComponent)
{
    cAISubsystemComponent* planner = c;
    if (!planner->isKindOf(&cAIHierarchicalPlanningController::DTI()))
        planner = c->mpParent;
    if (!planner || !planner->isKindOf(&cAIHierarchicalPlanningController::DTI()))
        return false;
    auto* p = static_cast<cAIHierarchicalPlanningController*>(planner);
    p->subgoalEnded(p->getCurrentLevelController(), m->mResult);
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerHierarchicalPlanningControllerForFlushSafe, cAIMsgFlushSafe,
                       cAIHierarchicalPlanningController)
{
    (void)m;
    c->flushSafeLevels();
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIListenerHierarchicalPlanningControllerForQueueCommand, cAIMsgQueueCommand,
                       cAIHierarchicalPlanningController)
{
    return c->enqueueAtTop(m);
}

KX_AI_INTERFACE_DEFINE(cAIReplierBehaviorControllerForBehaviorCommand, cAIMsgBehaviorCommand, cAIQueueCommandController)
{
    return replyCommand(c, m);
}

KX_AI_INTERFACE_DEFINE(cAIReplierActionControllerForActionCommand, cAIMsgActionCommand, cAIQueueCommandController)
{
    return replyCommand(c, m);
}

KX_AI_INTERFACE_DEFINE(cAIReplierMovementControllerForMovementCommand, cAIMsgMovementCommand, cAIQueueCommandController)
{
    return replyCommand(c, m);
}

KX_AI_INTERFACE_DEFINE(cAIReplierMovementPlanningControllerForMovementCommand, cAIMsgMovementCommand,
                       cAIHierarchicalPlanningController)
{
    cAIPoolObject::release(m->takeCommand());
    m->mpCommand = c->createCommandAnyLevel(m->mComponentID);
    return m->mpCommand != nullptr;
}

KX_AI_INTERFACE_DEFINE(cAIListenerFOVHandlerForFOVExclusion, cAIMsgFOVExclusion, cAIFOVHandler)
{
    c->mExclusionKey = m->mExclusionKey;
    return true;
}

KX_AI_INTERFACE_DEFINE(cAIReplierFOVHandlerForFOVMemoryDataList, cAIMsgFOVMemoryDataList, cAIFOVHandler)
{
    return c->fillMemoryDataList(m->mpList);
}

#undef KX_AI_INTERFACE_DEFINE

} // namespace nAISubsystem
