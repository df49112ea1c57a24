// A whole brain: a selector's behaviour issues movement commands whose
// movement issues action commands, run frame by frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/subsystem/ai_behavior_component.h"
#include "engine/ai/subsystem/ai_behavior_controller.h"
#include "engine/ai/subsystem/ai_behavior_evaluate.h"
#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_movement_controller.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_subsystem.h"

using namespace nAISubsystem;

namespace {

using Journal = std::vector<std::string>;

enum : uint32_t { kPatrol = 1, kWalk = 11, kStep = 21, kSelector = 100, kMovement = 200, kAction = 300 };

// Asks for one walk and ends (result 9) once the walk has ended.
class Patrol : public cAIBehaviorComponent {
public:
    explicit Patrol(Journal* journal) : cAIBehaviorComponent(kPatrol), mpJournal(journal) {}
    void begin() override
    {
        cAIBehaviorComponent::begin();
        mpJournal->push_back("Patrol:begin");
    }
    void end() override { mpJournal->push_back("Patrol:end"); }
    void step() override
    {
        if (mRno == 0) {
            cAIQueueCommand* walk = requestMovementCommand(kWalk);
            issueMovementCommand(walk, ISSUE_WANT_END | ISSUE_FLUSH_MOVEMENT);
            mRno = 1;
        } else if (mIsMovementEnd) {
            reportEnd(9);
        }
    }
    Journal* mpJournal;
};

// Runs two action steps one after the other, then ends (result 7).
class Walk : public cAIMovementComponent {
public:
    explicit Walk(Journal* journal) : cAIMovementComponent(kWalk), mpJournal(journal) {}
    void begin() override
    {
        cAIMovementComponent::begin();
        mActions = 0;
        mpJournal->push_back("Walk:begin");
    }
    void end() override { mpJournal->push_back("Walk:end"); }
    void step() override
    {
        if (mRno == 0 || (mIsActionEnd && mActions < 2)) {
            mIsActionEnd = false;
            setGoalPosition(KxVector3(float(mActions), 0.0f, 1.0f));
            issueActionCommand(requestActionCommand(kStep), true);
            ++mActions;
            mRno = 1;
        } else if (mIsActionEnd) {
            reportEnd(7);
        }
    }
    Journal* mpJournal;
    uint32_t mActions = 0;
};

// An action that takes two steps and ends (result 5).
class StepAction : public cAISubsystemComponent {
public:
    explicit StepAction(Journal* journal) : cAISubsystemComponent(kStep), mpJournal(journal)
    {
        addListener(new cAIListenerComponentForQueueCommand);
    }
    const KxDTI* getCommandType() const override { return &cAIActionCommandMoveBase::DTI(); }
    void setCommand(cAIPoolObject* command) override { mpCommand = static_cast<cAIActionCommandMoveBase*>(command); }
    void begin() override
    {
        mSteps = 0;
        mpJournal->push_back("Step:begin");
    }
    void end() override { mpJournal->push_back("Step:end"); }
    void step() override
    {
        if (++mSteps == 2)
            static_cast<cAIQueueCommandController*>(mpParent)->childEnded(5);
    }
    Journal* mpJournal;
    cAIActionCommandMoveBase* mpCommand = nullptr;
    uint32_t mSteps = 0;
};

} // namespace

TEST(AIBrain, BehaviourMovementAndActionLayersOverTwentyFrames)
{
    Journal journal;
    cAISubsystem brain;
    auto* selector = new cAIBehaviorControllerSelector(kSelector);
    selector->mMovementControllerID = kMovement;
    selector->mActionControllerID = kAction;
    auto* movement = new cAIMovementController(kMovement);
    movement->mActionControllerID = kAction;
    auto* action = new cAIActionController(kAction);
    for (cAISubsystemComponent* c :
         {static_cast<cAISubsystemComponent*>(selector), static_cast<cAISubsystemComponent*>(movement),
          static_cast<cAISubsystemComponent*>(action)}) {
        c->setActive(true);
        brain.registerComponent(c);
    }
    auto* patrol = new Patrol(&journal);
    auto* walk = new Walk(&journal);
    auto* stepAction = new StepAction(&journal);
    selector->adoptChild(patrol);
    movement->adoptChild(walk);
    action->adoptChild(stepAction);
    ASSERT_TRUE(selector->resizeInfoList(1));
    selector->setInfo(0, new cAIBehaviorEvaluateInfo);
    selector->getInfo(0)->mID = kPatrol;
    brain.start();

    // One cycle is six frames; frame 7 starts the next one.
    const struct Frame {
        Journal events;
        bool movementEnd; // the behaviour heard its walk end
        bool actionEnd;   // the walk heard its action step end
    } cycle[] = {
        {{"Patrol:begin", "Walk:begin", "Step:begin"}, false, false},
        {{}, false, true},
        {{"Step:end", "Step:begin"}, false, false},
        {{}, false, true},
        {{"Step:end"}, true, true},
        {{"Walk:end"}, true, true},
        {{"Patrol:end", "Patrol:begin", "Walk:begin", "Step:begin"}, false, false},
    };
    for (int frame = 1; frame <= 20; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        journal.clear();
        brain.update();
        brain.step();
        int index = (frame - 1) % 6;
        if (frame > 1 && index == 0)
            index = 6; // a later cycle starts with the previous patrol's end
        const Frame& expected = cycle[index];
        EXPECT_EQ(journal, expected.events);
        EXPECT_EQ(patrol->mIsMovementEnd, expected.movementEnd);
        EXPECT_EQ(walk->mIsActionEnd, expected.actionEnd);
        if (expected.movementEnd) {
            EXPECT_EQ(patrol->mMovementResult, 7u);
        }
        if (expected.actionEnd) {
            EXPECT_EQ(walk->mActionResult, 5u);
        }
        // The walk sets its goal for each action it issues.
        EXPECT_EQ(movement->mGoal.mValue.x, index >= 2 && index <= 5 ? 1.0f : 0.0f);
    }
    // Commands went back to their pools as they ended.
    EXPECT_LE(movement->getCommandPools().findPool(&cAIMovementCommand::DTI())->getUseSize(), 1u);
    EXPECT_LE(action->getCommandPools().findPool(&cAIActionCommandMoveBase::DTI())->getUseSize(), 1u);
    EXPECT_EQ(stepAction->mpCommand->mRate.mValue, 1.0f);
}

TEST(AIBrain, ComponentsWithoutAParentIssueNothing)
{
    cAISubsystem brain;
    auto* action = new cAIActionController(kAction);
    brain.registerComponent(action);
    Journal journal;
    action->adoptChild(new StepAction(&journal));
    auto* orphanMovement = new cAIMovementComponent(kWalk);
    auto* orphanBehavior = new cAIBehaviorComponent(kPatrol);
    brain.addComponent(orphanMovement);
    brain.addComponent(orphanBehavior);
    brain.start();

    cAIPoolObjectServer pools;
    pools.reserve(&cAIActionCommand::DTI(), 1, cAIPoolObjectServer::RESERVE_REBUILD);
    auto* command = static_cast<cAIQueueCommand*>(pools.take(&cAIActionCommand::DTI()));
    orphanMovement->issueActionCommand(command, true);
    orphanBehavior->issueActionCommand(command, cAIBehaviorComponent::ISSUE_WANT_END);
    // The caller still holds the command, untouched.
    EXPECT_EQ(command->mRequesterID, cAIQueueCommand::kNobody);
    EXPECT_EQ(pools.findPool(&cAIActionCommand::DTI())->getUseSize(), 1u);
    EXPECT_EQ(action->getQueue().getStackNum(), 0);
    EXPECT_EQ(orphanMovement->requestActionCommand(kStep), nullptr);
    EXPECT_EQ(orphanBehavior->requestMovementCommand(kWalk), nullptr);
    cAIPoolObject::release(command);

    // A movement under a controller asks only for its action controller's
    // children.
    auto* movement = new cAIMovementController(kMovement);
    movement->mActionControllerID = kAction;
    brain.registerComponent(movement);
    auto* walk = new cAIMovementComponent(12);
    movement->adoptChild(walk);
    EXPECT_EQ(walk->requestActionCommand(99), nullptr);
    cAIQueueCommand* step = walk->requestActionCommand(kStep);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->mTargetID, uint32_t(kStep));
    cAIPoolObject::release(step);
}
