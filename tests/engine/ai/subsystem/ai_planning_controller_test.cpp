#include "engine/ai/subsystem/ai_planning_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ai/subsystem/ai_message_interfaces.h"
#include "engine/ai/subsystem/ai_messages.h"
#include "engine/ai/subsystem/ai_movement_controller.h"
#include "engine/ai/subsystem/ai_queue_command.h"
#include "engine/ai/subsystem/ai_subsystem.h"

using namespace nAISubsystem;

namespace {

// A subgoal with a fixed availability and priority that, when applied,
// queues a command for its child on the level below.
class TestSubgoal : public cAISubgoalInfo {
public:
    TestSubgoal(int32_t prio, uint32_t childBelow, bool available = true)
        : mChildBelow(childBelow), mbAvailable(available)
    {
        mSubgoalPriority = prio;
    }
    bool isAvailable(cAIHierarchicalPlanningController*) override { return mbAvailable; }
    bool apply(cAIHierarchicalPlanningController* planner) override
    {
        ++mApplied;
        cAIQueueCommand* command = planner->createCommandBelow(mChildBelow);
        if (!command)
            return false;
        if (!planner->enqueueBelow(command)) {
            cAIPoolObject::release(command);
            return false;
        }
        return true;
    }
    uint32_t mChildBelow;
    bool mbAvailable;
    int mApplied = 0;
};

// A filter that passes or fails.
class FixedFilter : public cAISubsystemFilter {
public:
    explicit FixedFilter(bool pass) : mbPass(pass) {}
    bool filter(cAIObject*, cAIObject*) override { return mbPass; }
    bool mbPass;
};

// A movement planner (id 500) over three movement levels (501-503), each
// with one movement child (11-13).
struct PlannerRig {
    PlannerRig()
    {
        planner = new cAIMovementPlanningController(500);
        planner->setActive(true);
        brain.registerComponent(planner);
        planner->setLevelNum(3);
        for (uint32_t i = 0; i < 3; ++i) {
            levels[i] = new cAIMovementController(501 + i);
            planner->setLevelController(i, levels[i]);
            children[i] = new cAIMovementComponent(11 + i);
            levels[i]->adoptChild(children[i]);
        }
        asker = new cAISubsystemComponent(1);
        brain.addComponent(asker);
        brain.start();
    }
    // Level i's subgoals (owned by the level).
    void setSubgoals(uint32_t level, std::vector<cAISubgoalInfo*> subgoals)
    {
        auto* record = planner->getLevel(level);
        record->resizeSubgoalInfoList(uint32_t(subgoals.size()));
        for (uint32_t j = 0; j < subgoals.size(); ++j)
            record->setSubgoalInfo(j, subgoals[j]);
    }
    bool queueAt(uint32_t level, uint32_t child)
    {
        cAIMsgQueueCommand message(levels[level]->createCommand(child));
        return levels[level]->enqueueCommand(&message);
    }
    void frame()
    {
        brain.update();
        brain.step();
    }
    uint32_t level() const { return planner->mQueueController.getLevel(); }

    cAISubsystem brain;
    cAIMovementPlanningController* planner;
    cAIMovementController* levels[3];
    cAIMovementComponent* children[3];
    cAISubsystemComponent* asker;
};

} // namespace

TEST(AIPlanningController, SubgoalFilterChoosesByPriority)
{
    const struct Case {
        const char* name;
        std::vector<int32_t> prios;
        std::vector<bool> available;
        int applied; // index of the subgoal applied, -1 none
    } cases[] = {
        {"priorities 1, 7, 3", {1, 7, 3}, {true, true, true}, 1},
        {"the best is not available", {1, 7, 3}, {true, false, true}, 2},
        {"none available", {1, 7}, {false, false}, -1},
        {"only the first eight in list order compete",
         {1, 2, 3, 4, 5, 6, 7, 8, 99},
         {true, true, true, true, true, true, true, true, true},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerRig rig;
        rig.frame();
        std::vector<TestSubgoal*> subgoals;
        for (uint32_t i = 0; i < c.prios.size(); ++i)
            subgoals.push_back(new TestSubgoal(c.prios[i], 12, c.available[i]));
        rig.setSubgoals(0, {subgoals.begin(), subgoals.end()});
        rig.frame();
        for (uint32_t i = 0; i < subgoals.size(); ++i)
            EXPECT_EQ(subgoals[i]->mApplied, int(i) == c.applied ? 1 : 0) << i;
        EXPECT_EQ(rig.level(), c.applied >= 0 ? 1u : 0u);
    }
}

TEST(AIPlanningController, ApplicationDescendsOnlyWhenTheSubgoalApplies)
{
    PlannerRig rig;
    rig.frame();
    // A child id that no lower level has: apply fails and repeats.
    auto* failing = new TestSubgoal(1, 99);
    rig.setSubgoals(0, {failing});
    rig.frame();
    rig.frame();
    EXPECT_EQ(failing->mApplied, 2);
    EXPECT_EQ(rig.level(), 0u);

    // A chain whose second filter fails applies nothing.
    failing->mChildBelow = 12;
    auto* first = new FixedFilter(true);
    first->mpNext = new FixedFilter(false);
    rig.planner->setSubgoalEvaluatePipeline(first);
    rig.frame();
    EXPECT_EQ(failing->mApplied, 2);

    // Back to the priority filter: level 1 gets the command and runs.
    rig.planner->setSubgoalEvaluatePipeline(new cAIMovementPlanningController::SubgoalFilter);
    rig.frame();
    EXPECT_EQ(rig.level(), 1u);
    EXPECT_EQ(rig.planner->getCurrentLevelController(), rig.levels[1]);
    rig.frame();
    EXPECT_TRUE(rig.children[1]->isActive());
    EXPECT_TRUE(rig.levels[0]->isActive());

    // At the last level there is nothing below.
    rig.setSubgoals(1, {new TestSubgoal(1, 13)});
    rig.frame();
    EXPECT_EQ(rig.level(), 2u);
    cAIQueueCommand* command = rig.levels[2]->createCommand(13);
    EXPECT_EQ(rig.planner->createCommandBelow(13), nullptr);
    EXPECT_FALSE(rig.planner->enqueueBelow(command));
    EXPECT_EQ(rig.levels[2]->getQueue().getStackNum(), 0);
    cAIPoolObject::release(command);
}

TEST(AIPlanningController, SubgoalEndAscendsWhenTheLevelQueueIsEmpty)
{
    const struct Case {
        const char* name;
        bool toLevelController;
        bool moreQueued;
        uint32_t levelAfter;
    } cases[] = {
        {"sent to the planner", false, false, 0},
        {"sent to the level controller by its movement", true, false, 0},
        {"sent to the planner, more queued on the level", false, true, 1},
        {"sent to the level controller, more queued", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerRig rig;
        rig.frame();
        rig.setSubgoals(0, {new TestSubgoal(1, 12)});
        rig.frame();
        rig.setSubgoals(0, {});
        rig.frame();
        ASSERT_EQ(rig.level(), 1u);
        ASSERT_NE(rig.levels[1]->getCurrentCommand(), nullptr);
        if (c.moreQueued) {
            ASSERT_TRUE(rig.queueAt(1, 12));
        }
        cAIMsgSubgoalEnd end;
        end.mResult = 3;
        // A level's movement reaches its level controller as its parent.
        EXPECT_TRUE(c.toLevelController ? rig.children[1]->sendToParent(&end) : rig.asker->sendMessage(500, &end));
        EXPECT_EQ(rig.levels[1]->getCurrentCommand(), nullptr);
        EXPECT_EQ(rig.planner->mbSkipPlanning, !c.moreQueued);
        rig.frame();
        EXPECT_EQ(rig.level(), c.levelAfter);
        EXPECT_EQ(rig.children[1]->isActive(), c.moreQueued);
    }
}

TEST(AIPlanningController, SafeFlushSparesTheLevelsUnderAProtectedOne)
{
    for (bool protectTop : {true, false}) {
        SCOPED_TRACE(protectTop ? "level 0 protected" : "nothing protected");
        PlannerRig rig;
        rig.frame();
        rig.setSubgoals(0, {new TestSubgoal(1, 12)});
        rig.frame();
        rig.setSubgoals(0, {});
        rig.frame();
        ASSERT_EQ(rig.level(), 1u);
        for (uint32_t level = 0; level < 3; ++level)
            ASSERT_TRUE(rig.queueAt(level, 11 + level));
        if (protectTop)
            rig.levels[0]->protect(-1.0f);
        cAIMsgFlushSafe flush;
        EXPECT_TRUE(rig.asker->sendMessage(500, &flush));
        EXPECT_EQ(rig.levels[0]->getQueue().getStackNum(), 0);
        EXPECT_EQ(rig.levels[1]->getQueue().getStackNum(), protectTop ? 1 : 0);
        EXPECT_EQ(rig.levels[2]->getQueue().getStackNum(), 1);
        EXPECT_EQ(rig.levels[1]->getCurrentCommand() != nullptr, protectTop);
    }
}

TEST(AIPlanningController, CommandsReachTheRightLevel)
{
    PlannerRig rig;
    // The replier makes movement commands of any level.
    for (uint32_t child : {11u, 13u}) {
        cAIMsgMovementCommand request;
        request.mComponentID = child;
        EXPECT_TRUE(rig.asker->requestMessage(500, &request));
        ASSERT_NE(request.mpCommand, nullptr);
        EXPECT_EQ(static_cast<cAIQueueCommand*>(request.mpCommand)->mTargetID, child);
    }
    cAIMsgMovementCommand unknown;
    unknown.mComponentID = 42;
    EXPECT_FALSE(rig.asker->requestMessage(500, &unknown));

    // A queued command goes to level 0.
    cAIMsgQueueCommand message(rig.levels[0]->createCommand(11));
    EXPECT_TRUE(rig.asker->sendMessage(500, &message));
    EXPECT_EQ(rig.levels[0]->getQueue().getStackNum(), 1);

    // init hands the planner's controller ids to every level.
    rig.planner->mActionControllerID = 77;
    rig.planner->init();
    for (cAIMovementController* level : rig.levels)
        EXPECT_EQ(level->mActionControllerID, 77u);
}
