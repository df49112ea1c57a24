#include "engine/ai/subsystem/ai_queue_command_controller.h"

#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_subsystem.h"
#include "engine/core/property/property_list.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(cAIQueueCommandController, "nAISubsystem::cAIQueueCommandController", cAISubsystemComponent, 0, 0,
                     KxDTIFor<cAIQueueCommandController>)

using P = KxProperty;

cAIQueueCommandController::cAIQueueCommandController(uint32_t id) : cAISubsystemComponent(id)
{
    addListener(new cAIListenerComponentForActivation);
    addListener(new cAIListenerComponentForCallback);
    addListener(new cAIListenerQueueCommandControllerForFlushSafe);
    addListener(new cAIListenerQueueCommandControllerForQueueCommand);
}

cAIQueueCommandController::~cAIQueueCommandController()
{
    mCommandQueue.clear();
    cAIPoolObject::release(mpCurrentCommand);
    mpCurrentCommand = nullptr;
}

void cAIQueueCommandController::registerProperties(KxPropertyList* list)
{
    cAISubsystemComponent::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mComponentController", mComponentController));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEntryCommand", mEntryCommand));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFetchCommand", mFetchCommand));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsProtect", mIsProtect));
    list->addProperty(P::member<P::TYPE_F32>(this, "mProtectTime", mProtectTime));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mCommandQueue", mCommandQueue));
}

void cAIQueueCommandController::init()
{
    for (uint32_t i = 0; i < mComponentController.getComponentNum(); ++i)
        if (cAISubsystemComponent* child = mComponentController.getComponent(i))
            mCommandPools.reserve(child->getCommandType(), kPoolPerClass, cAIPoolObjectServer::RESERVE_KEEP);
    mComponentController.initAll();
    mbCommandEnded = false;
}

void cAIQueueCommandController::reset()
{
    mComponentController.resetAll();
    mCommandQueue.clear();
    mIsProtect = false;
    cAIPoolObject::release(mpCurrentCommand);
    mpCurrentCommand = nullptr;
}

void cAIQueueCommandController::begin()
{
    mbCommandEnded = false;
}

void cAIQueueCommandController::end()
{
    mComponentController.stopNow();
    mIsProtect = false;
    cAIPoolObject::release(mpCurrentCommand);
    mpCurrentCommand = nullptr;
    mCommandQueue.clear();
}

void cAIQueueCommandController::suspend()
{
    if (cAISubsystemComponent* c = mComponentController.getCurrent())
        c->suspend();
}

void cAIQueueCommandController::resume()
{
    if (cAISubsystemComponent* c = mComponentController.getCurrent())
        c->resume();
}

void cAIQueueCommandController::postStep()
{
    mComponentController.postStepAll();
}

void cAIQueueCommandController::auxStep()
{
    mComponentController.auxStepAll();
}

void cAIQueueCommandController::adoptChild(cAISubsystemComponent* child)
{
    if (!child || child->isExcluded())
        return;
    child->setActive(false);
    child->mpParent = this;
    if (mpSubsystem)
        mpSubsystem->addComponentUnique(child);
    mComponentController.add(child);
}

bool cAIQueueCommandController::findChild(uint32_t id) const
{
    for (uint32_t i = 0; i < mComponentController.getComponentNum(); ++i)
        if (cAISubsystemComponent* c = mComponentController.getComponent(i); c && c->mID == id)
            return true;
    return false;
}

cAIQueueCommand* cAIQueueCommandController::createCommand(uint32_t childId)
{
    for (uint32_t i = 0; i < mComponentController.getComponentNum(); ++i) {
        cAISubsystemComponent* child = mComponentController.getComponent(i);
        if (!child || child->mID != childId)
            continue;
        const KxDTI* type = child->getCommandType();
        if (!type || !type->isKindOf(&cAIQueueCommand::DTI()))
            return nullptr;
        auto* command = static_cast<cAIQueueCommand*>(mCommandPools.take(type));
        if (command)
            command->mTargetID = childId;
        return command;
    }
    return nullptr;
}

bool cAIQueueCommandController::enqueueCommand(cAIMsgQueueCommand* message)
{
    cAIPoolObject* taken = message ? message->takeCommand() : nullptr;
    if (!taken)
        return false;
    auto* command = static_cast<cAIQueueCommand*>(taken);
    if (!mCommandQueue.push(command, mpSubsystem ? mpSubsystem->mTimeStep : 0)) {
        cAIPoolObject::release(command);
        return false;
    }
    mEntryCommand = true;
    return true;
}

void cAIQueueCommandController::dropCurrentCommand()
{
    mIsProtect = false;
    cAIPoolObject::release(mpCurrentCommand);
    mpCurrentCommand = nullptr;
}

void cAIQueueCommandController::flushSafe()
{
    mCommandQueue.clear();
    if (!mIsProtect) {
        cAIPoolObject::release(mpCurrentCommand);
        mpCurrentCommand = nullptr;
    }
}

void cAIQueueCommandController::fetch()
{
    while (auto* command = static_cast<cAIQueueCommand*>(mCommandQueue.pop())) {
        const auto* next = static_cast<const cAIQueueCommand*>(mCommandQueue.front());
        if (command->mbSupersede && next && next->mTimeStamp == command->mTimeStamp) {
            cAIPoolObject::release(command);
            continue;
        }
        cAIPoolObject::release(mpCurrentCommand);
        mEntryCommand = false;
        mIsProtect = false;
        mpCurrentCommand = command;
        mComponentController.selectById(command->mTargetID, 0);
        if (mComponentController.isPendingActive()) {
            cAIMsgQueueCommand handOver(command, true);
            mComponentController.getPending()->handleListener(&handOver);
        }
        break;
    }
    mFetchCommand = false;
}

void cAIQueueCommandController::stepQueue()
{
    mbCommandEnded = false;
    if (mIsProtect) {
        if (mProtectTime >= 0.0f) {
            mProtectTime -= mpSubsystem ? mpSubsystem->mDeltaTime : 1.0f;
            if (mProtectTime <= 0.0f)
                mIsProtect = false;
        }
    } else if (mEntryCommand || mFetchCommand) {
        fetch();
    }
    mComponentController.stepAll();
}

void cAIQueueCommandController::step()
{
    stepQueue();
}

void cAIQueueCommandController::childEnded(uint32_t result)
{
    if (mpCurrentCommand && mpCurrentCommand->mRequesterID != cAIQueueCommand::kNobody && mpSubsystem) {
        cAIMsgCallback callback;
        callback.mSenderID = 0xFFFFFFFFu;
        callback.mpFunction = mpCurrentCommand->mpEndFunction;
        callback.mArgument = mpCurrentCommand->mEndArgument;
        callback.mResult = result;
        mpSubsystem->postMessage(mpCurrentCommand->mRequesterID, &callback, 0xFFFFFFFFu);
    }
    mIsProtect = false;
    cAIPoolObject::release(mpCurrentCommand);
    mpCurrentCommand = nullptr;
    mFetchCommand = true;
    mComponentController.deselectAll();
    mbCommandEnded = true;
}

} // namespace nAISubsystem
