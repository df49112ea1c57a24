#include "engine/ai/subsystem/ai_behavior_controller.h"

#include <cstdlib>

#include "engine/ai/subsystem/ai_behavior_evaluate.h"
#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_subsystem.h"
#include "engine/core/property/property_list.h"

namespace nAISubsystem {

KX_DTI_DEFINE_RECORD(cAIBehaviorController, "nAISubsystem::cAIBehaviorController", cAIQueueCommandController, 0, 0,
                     KxDTIFor<cAIBehaviorController>)
KX_DTI_DEFINE_RECORD(cAIBehaviorControllerSelector, "nAISubsystem::cAIBehaviorControllerSelector",
                     cAIBehaviorController, 0, 0, KxDTIFor<cAIBehaviorControllerSelector>)
KX_DTI_DEFINE_RECORD(cAIBehaviorControllerSequence, "nAISubsystem::cAIBehaviorControllerSequence",
                     cAIBehaviorController, 0, 0, KxDTIFor<cAIBehaviorControllerSequence>)

using P = KxProperty;

cAIBehaviorController::cAIBehaviorController(uint32_t id) : cAIQueueCommandController(id)
{
    addReplier(new cAIReplierBehaviorControllerForBehaviorCommand);
}

cAIBehaviorController::~cAIBehaviorController()
{
    delete mpEndEvaluateInfo;
}

void cAIBehaviorController::registerProperties(KxPropertyList* list)
{
    cAIQueueCommandController::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mMovementControllerID", mMovementControllerID));
    list->addProperty(P::member<P::TYPE_U32>(this, "mActionControllerID", mActionControllerID));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpEndEvaluateInfo", mpEndEvaluateInfo));
}

void cAIBehaviorController::init()
{
    cAIQueueCommandController::init();
    setQueueLength(mComponentController.getComponentNum());
    mElapsedTime = 0.0f;
}

void cAIBehaviorController::reset()
{
    cAIQueueCommandController::reset();
    flushQueue();
    dropCurrentCommand();
    mElapsedTime = 0.0f;
}

void cAIBehaviorController::begin()
{
    mbCommandEnded = false;
    mbIdle = true;
    if (!mbKeepQueueOnBegin) {
        flushQueue();
        dropCurrentCommand();
    }
    if (mpEndEvaluateInfo)
        mpEndEvaluateInfo->reset(this);
    mbEnded = false;
    mEndResult = 0;
    mElapsedTime = 0.0f;
}

const KxDTI* cAIBehaviorController::getCommandType() const
{
    return &cAIQueueCommand::DTI();
}

void cAIBehaviorController::addElapsedTime()
{
    mElapsedTime += mpSubsystem ? mpSubsystem->mDeltaTime : 0.0f;
}

void cAIBehaviorController::reportEndToParent()
{
    if (mIsProtect)
        return;
    if (mpParent && mpParent->isKindOf(&cAIQueueCommandController::DTI()))
        static_cast<cAIQueueCommandController*>(mpParent)->childEnded(mEndResult);
}

void cAIBehaviorController::step()
{
    if (mCommandQueue.getStackNum() == 0 && !mpCurrentCommand)
        mbIdle = true;
    if (mUpdateRequestID != kNone) {
        cAIMsgUpdateRequest request;
        if (requestMessage(mUpdateRequestID, &request) && request.mbEnd)
            mbIdle = true;
    }
    if (!mbEnded && mpEndEvaluateInfo && mpEndEvaluateInfo->evaluate(&mEndResult, this))
        mbEnded = true;
    if (!mbEnded) {
        think();
        stepQueue();
        addElapsedTime();
    } else if (!mIsProtect) {
        reportEndToParent();
    } else {
        stepQueue();
        addElapsedTime();
    }
}

bool cAIBehaviorController::pushCommand(cAIQueueCommand* command)
{
    cAIMsgQueueCommand message(command);
    return enqueueCommand(&message);
}

cAIQueueCommand* cAIBehaviorController::requestMovementCommand(uint32_t childId)
{
    cAIMsgMovementCommand request;
    request.mComponentID = childId;
    if (!requestMessage(mMovementControllerID, &request))
        return nullptr;
    return static_cast<cAIQueueCommand*>(request.takeCommand());
}

bool cAIBehaviorController::postMovementCommand(cAIQueueCommand* command)
{
    cAIMsgQueueCommand message(command);
    return sendMessage(mMovementControllerID, &message);
}

bool cAIBehaviorController::postActionCommand(cAIQueueCommand* command)
{
    cAIMsgActionCommand message(command);
    return sendMessage(mActionControllerID, &message);
}

void cAIBehaviorController::deleteEndEvaluateInfo()
{
    delete mpEndEvaluateInfo;
    mpEndEvaluateInfo = nullptr;
}

void cAIBehaviorController::setEndEvaluateInfo(cAIBehaviorEndEvaluateInfo* evaluator)
{
    deleteEndEvaluateInfo();
    mpEndEvaluateInfo = evaluator;
}

void cAIBehaviorController::queueBehavior(cAIBehaviorEvaluateInfo* info)
{
    cAIQueueCommand* command = createCommand(info->mID);
    if (!command)
        return;
    if (info->setupCommand(command, this))
        pushCommand(command);
    else
        cAIPoolObject::release(command);
}

// ---- Selector ----

namespace {

int byPriority(const void* a, const void* b)
{
    const auto* x = static_cast<const cAIBehaviorControllerSelector::Candidate*>(a);
    const auto* y = static_cast<const cAIBehaviorControllerSelector::Candidate*>(b);
    return x->mpInfo->mPrio < y->mpInfo->mPrio ? 1 : (x->mpInfo->mPrio > y->mpInfo->mPrio ? -1 : 0);
}

int byScoreThenPriority(const void* a, const void* b)
{
    const auto* x = static_cast<const cAIBehaviorControllerSelector::Candidate*>(a);
    const auto* y = static_cast<const cAIBehaviorControllerSelector::Candidate*>(b);
    if (x->mScore != y->mScore)
        return x->mScore < y->mScore ? 1 : -1;
    return byPriority(a, b);
}

} // namespace

cAIBehaviorControllerSelector::cAIBehaviorControllerSelector(uint32_t id) : cAIBehaviorController(id) {}

cAIBehaviorControllerSelector::~cAIBehaviorControllerSelector()
{
    nAI::freeArray(DTI(), mpCandidates);
}

void cAIBehaviorControllerSelector::registerProperties(KxPropertyList* list)
{
    cAIBehaviorController::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAIBehaviorControllerSelector::getInfoObject,
                    &cAIBehaviorControllerSelector::setInfoObject, &cAIBehaviorControllerSelector::getInfoCount,
                    &cAIBehaviorControllerSelector::resizeInfoCount>(this, "mpBehaviorEvaluateInfoList",
                                                                     KX_PROP_ARRAY));
}

bool cAIBehaviorControllerSelector::resizeInfoList(uint32_t n)
{
    nAI::freeArray(DTI(), mpCandidates);
    mpCandidates = nullptr;
    if (!mInfoList.resize(n))
        return false;
    if (n == 0)
        return true;
    mpCandidates = static_cast<Candidate*>(nAI::allocArray(DTI(), std::size_t(n) * sizeof(Candidate)));
    if (!mpCandidates) {
        mInfoList.clear();
        return false;
    }
    return true;
}

void cAIBehaviorControllerSelector::think()
{
    cAISubsystemComponent* running =
        mComponentController.hasActiveCurrent() ? mComponentController.getCurrent() : nullptr;
    int32_t runningPrio = 0;
    if ((mSelectFlags & SELECT_RESPECT_RUNNING_PRIORITY) && running) {
        for (uint32_t i = 0; i < getInfoNum(); ++i) {
            if (cAIBehaviorEvaluateInfo* info = getInfo(i); info && info->mID == running->mID) {
                runningPrio = info->mPrio;
                break;
            }
        }
    }

    uint32_t count = 0;
    for (uint32_t i = 0; i < getInfoNum(); ++i) {
        cAIBehaviorEvaluateInfo* info = getInfo(i);
        if (!info || !info->mIsEnable || !(info->mIsInterruption || mbIdle))
            continue;
        if (!(mSelectFlags & SELECT_ALLOW_CURRENT) && running && info->mID == running->mID)
            continue;
        if ((mSelectFlags & SELECT_RESPECT_RUNNING_PRIORITY) && info->mIsInterruption && info->mPrio < runningPrio)
            continue;
        if (!info->isSelectable(this))
            continue;
        mpCandidates[count++] = Candidate{info, (mSelectFlags & SELECT_PRIORITY_ONLY) ? 0 : info->getScore(this)};
    }
    if (count == 0) {
        mbIdle = false;
        return;
    }
    if (count > 1)
        std::qsort(mpCandidates, count, sizeof(Candidate),
                   (mSelectFlags & SELECT_PRIORITY_ONLY) ? byPriority : byScoreThenPriority);
    cAIBehaviorEvaluateInfo* best = mpCandidates[0].mpInfo;
    if (!(running && best->mID == running->mID))
        queueBehavior(best);
    mbIdle = false;
}

// ---- Sequence ----

cAIBehaviorControllerSequence::cAIBehaviorControllerSequence(uint32_t id) : cAIBehaviorController(id) {}

void cAIBehaviorControllerSequence::registerProperties(KxPropertyList* list)
{
    cAIBehaviorController::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mNextCheckBehaviorIndex", mNextCheckBehaviorIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTraceType", mTraceType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTraceJumpID", mTraceJumpID));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mIsEnd", mIsEnd));
}

void cAIBehaviorControllerSequence::init()
{
    cAIBehaviorController::init();
    mIsEnd = false;
    if (mTraceType == TRACE_LOOP_FROM_JUMP) {
        mTraceJumpIndex = 0;
        for (uint32_t i = 0; i < getInfoNum(); ++i) {
            if (getInfo(i) && getInfo(i)->mID == mTraceJumpID) {
                mTraceJumpIndex = i;
                break;
            }
        }
    }
}

void cAIBehaviorControllerSequence::begin()
{
    cAIBehaviorController::begin();
    mNextCheckBehaviorIndex = 0;
    mIsEnd = false;
}

void cAIBehaviorControllerSequence::think()
{
    if (getInfoNum() == 0)
        return;
    if (mbIdle && !mIsEnd) {
        for (uint32_t tries = 0; tries < getInfoNum(); ++tries) {
            if (mTraceType == TRACE_ONCE && mNextCheckBehaviorIndex >= getInfoNum()) {
                mIsEnd = true;
                break;
            }
            cAIBehaviorSequenceInfo* info = getInfo(mNextCheckBehaviorIndex);
            const uint32_t next = mNextCheckBehaviorIndex + 1;
            if (mTraceType == TRACE_LOOP_FROM_JUMP)
                mNextCheckBehaviorIndex = next >= getInfoNum() ? mTraceJumpIndex : next;
            else if (mTraceType == TRACE_ONCE)
                mNextCheckBehaviorIndex = next;
            else
                mNextCheckBehaviorIndex = next % getInfoNum();
            if (info && info->mIsEnable && info->isSelectable(this)) {
                queueBehavior(info);
                break;
            }
        }
    }
    mbIdle = false;
    if (mIsEnd && !mIsProtect && mpParent)
        reportEndToParent();
}

} // namespace nAISubsystem
