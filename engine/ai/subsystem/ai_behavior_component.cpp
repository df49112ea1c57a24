#include "engine/ai/subsystem/ai_behavior_component.h"

#include "engine/ai/subsystem/ai_behavior_controller.h"
#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/core/property/property_list.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(cAIBehaviorComponent, "nAISubsystem::cAIBehaviorComponent", cAISubsystemComponent, 0, 0,
                     KxDTIFor<cAIBehaviorComponent>)

using P = KxProperty;

cAIBehaviorComponent::cAIBehaviorComponent(uint32_t id) : cAISubsystemComponent(id)
{
    addListener(new cAIListenerComponentForQueueCommand);
    addListener(new cAIListenerComponentForCallback);
}

void cAIBehaviorComponent::registerProperties(KxPropertyList* list)
{
    cAISubsystemComponent::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpCommand", mpCommand));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsBehaviorEnd", mIsBehaviorEnd));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsMovementEnd", mIsMovementEnd));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsActionEnd", mIsActionEnd));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBehaviorResult", mBehaviorResult));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMovementResult", mMovementResult));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActionResult", mActionResult));
}

void cAIBehaviorComponent::reset()
{
    mRno = 0;
    mIsBehaviorEnd = mIsMovementEnd = mIsActionEnd = false;
}

void cAIBehaviorComponent::begin()
{
    reset();
}

const KxDTI* cAIBehaviorComponent::getCommandClass() const
{
    return &cAIQueueCommand::DTI();
}

void cAIBehaviorComponent::setCommand(cAIPoolObject* command)
{
    mpCommand = static_cast<cAIQueueCommand*>(command);
}

cAIBehaviorController* cAIBehaviorComponent::getController() const
{
    return static_cast<cAIBehaviorController*>(mpParent);
}

cAIQueueCommand* cAIBehaviorComponent::requestMovementCommand(uint32_t childId)
{
    return mpParent ? getController()->requestMovementCommand(childId) : nullptr;
}

void cAIBehaviorComponent::issue(cAIQueueCommand* command, uint32_t options, bool movement)
{
    cAIBehaviorController* controller = getController();
    if (!controller)
        return;
    (movement ? mIsMovementEnd : mIsActionEnd) = false;
    if ((options & ISSUE_WANT_END) && command) {
        command->mRequesterID = mID;
        command->mpEndFunction = static_cast<EndFunction>(movement ? &cAIBehaviorComponent::onMovementEnd
                                                                   : &cAIBehaviorComponent::onActionEnd);
        command->mEndArgument = 0;
    }
    if (options & ISSUE_FLUSH_MOVEMENT) {
        cAIMsgFlushSafe flush;
        controller->sendMessage(controller->mMovementControllerID, &flush);
    }
    if (options & ISSUE_FLUSH_ACTION) {
        cAIMsgFlushSafe flush;
        controller->sendMessage(controller->mActionControllerID, &flush);
    }
    if (movement)
        controller->postMovementCommand(command);
    else
        controller->postActionCommand(command);
}

void cAIBehaviorComponent::issueMovementCommand(cAIQueueCommand* command, uint32_t options)
{
    issue(command, options, true);
}

void cAIBehaviorComponent::issueActionCommand(cAIQueueCommand* command, uint32_t options)
{
    issue(command, options, false);
}

void cAIBehaviorComponent::reportEnd(uint32_t result)
{
    if (cAIBehaviorController* controller = getController())
        controller->childEnded(result);
}

void cAIBehaviorComponent::onMovementEnd(uint32_t /*argument*/, uint32_t /*senderId*/, uint32_t result)
{
    mIsMovementEnd = true;
    mMovementResult = result;
}

void cAIBehaviorComponent::onActionEnd(uint32_t /*argument*/, uint32_t /*senderId*/, uint32_t result)
{
    mIsActionEnd = true;
    mActionResult = result;
}

} // namespace nAISubsystem
