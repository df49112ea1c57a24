#include "engine/ai/subsystem/ai_movement_controller.h"

#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/core/property/property_list.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(cAIMovementController, "nAISubsystem::cAIMovementController", cAIQueueCommandController, 0, 0,
                     KxDTIFor<cAIMovementController>)
KX_DTI_DEFINE_RECORD(cAIActionController, "nAISubsystem::cAIActionController", cAIQueueCommandController, 0, 0,
                     KxDTIFor<cAIActionController>)
KX_DTI_DEFINE_RECORD(cAIMovementComponent, "nAISubsystem::cAIMovementComponent", cAISubsystemComponent, 0, 0,
                     KxDTIFor<cAIMovementComponent>)

using P = KxProperty;

cAIMovementController::cAIMovementController(uint32_t id) : cAIQueueCommandController(id)
{
    addReplier(new cAIReplierMovementControllerForMovementCommand);
    addListener(new cAIListenerMovementControllerForMovementCommand);
    setQueueLength(kQueueLength);
}

bool cAIMovementController::postActionCommand(cAIQueueCommand* command)
{
    cAIMsgActionCommand message(command);
    return sendMessage(mActionControllerID, &message);
}

cAIActionController::cAIActionController(uint32_t id) : cAIQueueCommandController(id)
{
    setQueueLength(kQueueLength);
    addReplier(new cAIReplierActionControllerForActionCommand);
    addListener(new cAIListenerActionControllerForActionCommand);
}

cAIMovementComponent::cAIMovementComponent(uint32_t id) : cAISubsystemComponent(id)
{
    addListener(new cAIListenerComponentForQueueCommand);
    addListener(new cAIListenerComponentForCallback);
}

void cAIMovementComponent::registerProperties(KxPropertyList* list)
{
    cAISubsystemComponent::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpCommand", mpCommand));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsActionEnd", mIsActionEnd));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActionResult", mActionResult));
}

void cAIMovementComponent::reset()
{
    mRno = 0;
    mIsActionEnd = false;
}

void cAIMovementComponent::begin()
{
    reset();
}

const KxDTI* cAIMovementComponent::getCommandClass() const
{
    return &cAIMovementCommand::DTI();
}

void cAIMovementComponent::setCommand(cAIPoolObject* command)
{
    mpCommand = static_cast<cAIQueueCommand*>(command);
}

cAIQueueCommand* cAIMovementComponent::requestActionCommand(uint32_t childId)
{
    cAIMovementController* controller = getController();
    if (!controller)
        return nullptr;
    cAIMsgActionCommand request;
    request.mComponentID = childId;
    if (!controller->requestMessage(controller->mActionControllerID, &request))
        return nullptr;
    return static_cast<cAIQueueCommand*>(request.takeCommand());
}

void cAIMovementComponent::issueActionCommand(cAIQueueCommand* command, bool withEnd)
{
    cAIMovementController* controller = getController();
    if (!controller)
        return;
    if (withEnd && command) {
        command->mRequesterID = mID;
        command->mpEndFunction = static_cast<EndFunction>(&cAIMovementComponent::onActionEnd);
        command->mEndArgument = 0;
    }
    controller->postActionCommand(command);
}

void cAIMovementComponent::setGoalPosition(const KxVector3& position)
{
    if (cAIMovementController* controller = getController())
        controller->mGoal.set(position);
}

void cAIMovementComponent::reportEnd(uint32_t result)
{
    if (cAIMovementController* controller = getController())
        controller->childEnded(result);
}

void cAIMovementComponent::onActionEnd(uint32_t /*argument*/, uint32_t /*senderId*/, uint32_t result)
{
    mIsActionEnd = true;
    mActionResult = result;
}

} // namespace nAISubsystem
