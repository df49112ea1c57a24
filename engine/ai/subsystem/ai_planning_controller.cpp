#include "engine/ai/subsystem/ai_planning_controller.h"

#include <cstdlib>

#include "engine/ai/subsystem/ai_behavior_controller.h"
#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_movement_controller.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_queue_command_controller.h"
#include "engine/core/property/property_list.h"

namespace nAISubsystem {

using Planner = cAIHierarchicalPlanningController;

KX_DTI_DEFINE_RECORD(cAISubgoalInfo, "nAISubsystem::cAISubgoalInfo", cAIObject, 0, 0, KxDTIFor<cAISubgoalInfo>)
KX_DTI_DEFINE_RECORD(Planner, "nAISubsystem::cAIHierarchicalPlanningController", cAISubsystemComponent, 0, 0,
                     KxDTIFor<Planner>)
KX_DTI_DEFINE_RECORD(Planner::HierarchyInfo, "nAISubsystem::cAIHierarchicalPlanningController::HierarchyInfo",
                     cAIObject, 0, 0, KxDTIFor<Planner::HierarchyInfo>)
KX_DTI_DEFINE_RECORD(Planner::SubgoalEvaluateInfo,
                     "nAISubsystem::cAIHierarchicalPlanningController::SubgoalEvaluateInfo", cAIObject, 0, 0,
                     KxDTIFor<Planner::SubgoalEvaluateInfo>)
KX_DTI_DEFINE_RECORD(cAIMovementPlanningController, "nAISubsystem::cAIMovementPlanningController", Planner, 0, 0,
                     KxDTIFor<cAIMovementPlanningController>)
KX_DTI_DEFINE_RECORD(cAIMovementPlanningController::SubgoalFilter,
                     "nAISubsystem::cAIMovementPlanningController::SubgoalFilter", cAISubsystemFilter, 0, 0,
                     KxDTIFor<cAIMovementPlanningController::SubgoalFilter>)

using P = KxProperty;

// ---- Level records ----

Planner::HierarchyInfo::~HierarchyInfo()
{
    delete mpController;
}

void Planner::HierarchyInfo::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &HierarchyInfo::getControllerObject, &HierarchyInfo::setControllerObject>(
            this, "mpController"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &HierarchyInfo::getSubgoalObject, &HierarchyInfo::setSubgoalObject,
                                  &HierarchyInfo::getSubgoalCount, &HierarchyInfo::resizeSubgoals>(
        this, "mpSubgoalInfoList", KX_PROP_ARRAY));
}

KxObject* Planner::HierarchyInfo::getControllerObject()
{
    return mpController;
}

void Planner::HierarchyInfo::setController(cAIQueueCommandController* controller)
{
    if (controller != mpController)
        delete mpController;
    mpController = controller;
}

// ---- Planning controller ----

Planner::cAIHierarchicalPlanningController(uint32_t id) : cAISubsystemComponent(id)
{
    addListener(new cAIListenerComponentForActivation);
    addListener(new cAIListenerQueueCommandControllerForSubgoalEnd);
    addListener(new cAIListenerHierarchicalPlanningControllerForFlushSafe);
    addListener(new cAIListenerHierarchicalPlanningControllerForQueueCommand);
}

Planner::~cAIHierarchicalPlanningController()
{
    mQueueHierarchy.clear();
    delete mpSubgoalEvaluatePipeline;
}

void Planner::registerProperties(KxPropertyList* list)
{
    cAISubsystemComponent::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpSubgoalEvaluatePipeline", mpSubgoalEvaluatePipeline));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &Planner::getLevelObject, nullptr, &Planner::getLevelCount>(
        this, "mQueueHierarchy", KX_PROP_ARRAY));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mQueueController", mQueueController));
}

bool Planner::setLevelNum(uint32_t n)
{
    if (!mQueueHierarchy.resize(n))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        mQueueHierarchy.set(i, new HierarchyInfo);
    return true;
}

void Planner::setLevelController(uint32_t i, cAIQueueCommandController* controller)
{
    HierarchyInfo* level = getLevel(i);
    if (!level || !controller)
        return;
    level->setController(controller);
    // The level belongs to the planner, not to the subsystem's list, but
    // reaches the subsystem for its children, time and messages.
    controller->mpParent = this;
    controller->mpSubsystem = mpSubsystem;
    controller->addListener(new cAIListenerQueueCommandControllerForSubgoalEnd);
    mQueueController.add(controller);
}

void Planner::setSubgoalEvaluatePipeline(cAISubsystemFilter* pipeline)
{
    if (pipeline != mpSubgoalEvaluatePipeline)
        delete mpSubgoalEvaluatePipeline;
    mpSubgoalEvaluatePipeline = pipeline;
}

void Planner::init()
{
    for (uint32_t i = 0; i < getLevelNum(); ++i)
        if (cAIQueueCommandController* controller = getLevel(i)->mpController)
            controller->mpSubsystem = mpSubsystem;
    mQueueController.initAll();
}

void Planner::reset()
{
    mQueueController.resetAll();
    mQueueController.descend();
}

void Planner::postStep()
{
    mQueueController.postStepAll();
}

void Planner::auxStep()
{
    mQueueController.auxStepAll();
}

void Planner::step()
{
    if (!mbSkipPlanning && mpSubgoalEvaluatePipeline && mQueueController.hasCurrent()) {
        SubgoalEvaluateInfo info;
        if (mpSubgoalEvaluatePipeline->evaluateChain(&info, this) && info.mpChosenSubgoal &&
            info.mpChosenSubgoal->apply(this))
            mQueueController.descend();
    }
    mbSkipPlanning = false;
    mQueueController.stepAll();
}

cAIQueueCommandController* Planner::getCurrentLevelController() const
{
    HierarchyInfo* level = getLevel(mQueueController.getLevel());
    return level ? level->mpController : nullptr;
}

uint32_t Planner::getSubgoalInfoNum() const
{
    HierarchyInfo* level = getLevel(mQueueController.getLevel());
    return level ? level->getSubgoalInfoNum() : 0;
}

cAISubgoalInfo* Planner::getSubgoalInfo(uint32_t j) const
{
    HierarchyInfo* level = getLevel(mQueueController.getLevel());
    return level ? level->getSubgoalInfo(j) : nullptr;
}

cAIQueueCommand* Planner::createCommandBelow(uint32_t childId)
{
    HierarchyInfo* below = getLevel(mQueueController.getLevel() + 1);
    return below && below->mpController ? below->mpController->createCommand(childId) : nullptr;
}

bool Planner::enqueueBelow(cAIQueueCommand* command)
{
    HierarchyInfo* below = getLevel(mQueueController.getLevel() + 1);
    if (!below || !below->mpController)
        return false;
    cAIMsgQueueCommand message(command);
    return below->mpController->enqueueCommand(&message);
}

cAIQueueCommand* Planner::createCommandAnyLevel(uint32_t childId)
{
    for (uint32_t i = 0; i < getLevelNum(); ++i)
        if (cAIQueueCommandController* controller = getLevel(i)->mpController)
            if (cAIQueueCommand* command = controller->createCommand(childId))
                return command;
    return nullptr;
}

bool Planner::enqueueAtTop(cAIMsgQueueCommand* message)
{
    if (getLevelNum() && getLevel(0)->mpController)
        getLevel(0)->mpController->enqueueCommand(message);
    return true;
}

void Planner::flushSafeLevels()
{
    if (getLevelNum() == 0)
        return;
    const uint32_t current = mQueueController.getLevel();
    bool anyProtected = false;
    for (uint32_t i = 0; i <= current && i < getLevelNum(); ++i)
        if (getLevel(i)->mpController && getLevel(i)->mpController->mIsProtect)
            anyProtected = true;
    if (anyProtected) {
        if (getLevel(0)->mpController)
            getLevel(0)->mpController->flushQueue();
        return;
    }
    for (uint32_t i = 0; i <= current && i < getLevelNum(); ++i)
        if (getLevel(i)->mpController)
            getLevel(i)->mpController->flushSafe();
}

int32_t Planner::findLevelOf(const cAIQueueCommandController* controller) const
{
    for (uint32_t i = 0; i < getLevelNum(); ++i)
        if (getLevel(i)->mpController == controller)
            return int32_t(i);
    return -1;
}

void Planner::subgoalEnded(cAIQueueCommandController* controller, uint32_t result)
{
    if (!controller)
        return;
    controller->childEnded(result);
    if (controller->mCommandQueue.getStackNum() == 0) {
        mQueueController.ascend();
        mbSkipPlanning = true;
    }
}

// ---- Movement planning ----

cAIMovementPlanningController::cAIMovementPlanningController(uint32_t id) : cAIHierarchicalPlanningController(id)
{
    addReplier(new cAIReplierMovementPlanningControllerForMovementCommand);
    setSubgoalEvaluatePipeline(new SubgoalFilter);
}

void cAIMovementPlanningController::init()
{
    cAIHierarchicalPlanningController::init();
    for (uint32_t i = 0; i < getLevelNum(); ++i) {
        cAIQueueCommandController* controller = getLevel(i)->mpController;
        if (!controller)
            continue;
        if (controller->isKindOf(&cAIMovementController::DTI())) {
            static_cast<cAIMovementController*>(controller)->mMovementControllerID = mMovementControllerID;
            static_cast<cAIMovementController*>(controller)->mActionControllerID = mActionControllerID;
        } else if (controller->isKindOf(&cAIBehaviorController::DTI())) {
            static_cast<cAIBehaviorController*>(controller)->mMovementControllerID = mMovementControllerID;
            static_cast<cAIBehaviorController*>(controller)->mActionControllerID = mActionControllerID;
        }
    }
}

namespace {

int byPriorityDescending(const void* a, const void* b)
{
    const int32_t x = (*static_cast<cAISubgoalInfo* const*>(a))->mSubgoalPriority;
    const int32_t y = (*static_cast<cAISubgoalInfo* const*>(b))->mSubgoalPriority;
    return x < y ? 1 : (x > y ? -1 : 0);
}

} // namespace

bool cAIMovementPlanningController::SubgoalFilter::filter(cAIObject* info, cAIObject* context)
{
    auto* planner = static_cast<cAIHierarchicalPlanningController*>(context);
    const uint32_t n = planner->getSubgoalInfoNum();
    if (n == 0)
        return false;
    uint32_t count = 0;
    for (uint32_t j = 0; j < n && count < kCandidateNum; ++j) {
        cAISubgoalInfo* subgoal = planner->getSubgoalInfo(j);
        if (subgoal && subgoal->mbSubgoalEnable && subgoal->isAvailable(planner))
            mpCandidates[count++] = subgoal;
    }
    if (count == 0)
        return false;
    if (count > 1)
        std::qsort(mpCandidates, count, sizeof(cAISubgoalInfo*), byPriorityDescending);
    static_cast<SubgoalEvaluateInfo*>(info)->mpChosenSubgoal = mpCandidates[0];
    return true;
}

} // namespace nAISubsystem
