#include "engine/ai/subsystem/ai_component_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/ai/subsystem/recording_component.h"

namespace {

using Journal = std::vector<std::string>;

// n recording components named by their ids 1..n, owned by the fixture.
struct Components {
    Components(uint32_t n, Journal* journal)
    {
        for (uint32_t i = 1; i <= n; ++i)
            owned.push_back(std::make_unique<RecordingComponent>(i, journal));
    }
    RecordingComponent* operator[](uint32_t id) { return owned[id - 1].get(); }
    std::vector<std::unique_ptr<RecordingComponent>> owned;
};

} // namespace

TEST(AIComponentController, SelectOneSwitchesAtTheNextStep)
{
    const struct Case {
        const char* name;
        // Selection after component 1 runs: id (0 = none) and options;
        // selectable bit of component 2.
        uint32_t id;
        uint32_t options;
        bool selectable;
        Journal next;
        uint32_t currentId;
    } cases[] = {
        {"the running one again: end, begin, step", 1, 0, true, {"1:end", "1:begin", "1:step"}, 1},
        {"the running one with keep-running: end, step", 1, 1, true, {"1:end", "1:step"}, 1},
        {"another one", 2, 0, true, {"1:end", "2:begin", "2:step"}, 2},
        {"not selectable: to nothing", 2, 0, false, {"1:end"}, 0},
        {"unknown id: to nothing", 9, 0, true, {"1:end"}, 0},
        {"not selectable, no-clear: nobody active, nothing runs", 2, 2, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Components parts(2, &journal);
        cAISubsystemComponentControllerSelectOne controller;
        controller.add(parts[1]);
        controller.add(parts[2]);
        parts[2]->setSelectable(c.selectable);
        controller.selectById(1, 0);
        EXPECT_TRUE(parts[1]->isActive());
        EXPECT_TRUE(controller.isPendingActive());
        controller.stepAll();
        EXPECT_EQ(journal, (Journal{"1:begin", "1:step"}));
        EXPECT_TRUE(controller.isCurrent(1));

        journal.clear();
        controller.selectById(c.id, c.options);
        controller.stepAll();
        EXPECT_EQ(journal, c.next);
        EXPECT_EQ(controller.getCurrentID(), c.currentId);
    }
}

TEST(AIComponentController, SelectOneStopNowAndReset)
{
    Journal journal;
    Components parts(2, &journal);
    cAISubsystemComponentControllerSelectOne controller;
    controller.add(parts[1]);
    controller.add(parts[2]);
    parts[2]->mFlags2 = cAISubsystemComponent::FLAG2_EXCLUDED;
    controller.selectById(2, 0);
    controller.stepAll();
    EXPECT_TRUE(journal.empty());

    controller.selectById(1, 0);
    controller.stepAll();
    journal.clear();
    controller.stopNow();
    EXPECT_EQ(journal, (Journal{"1:end"}));
    EXPECT_FALSE(controller.hasActiveCurrent());
    controller.stepAll();
    EXPECT_EQ(journal, (Journal{"1:end"}));

    parts[1]->setActive(true);
    journal.clear();
    controller.resetAll();
    EXPECT_EQ(journal, (Journal{"1:reset", "2:reset"}));
    EXPECT_FALSE(parts[1]->isActive());
    EXPECT_EQ(controller.getCurrent(), nullptr);
}

TEST(AIComponentController, HierarchyDescendsThreeLevelsAndAscends)
{
    Journal journal;
    Components parts(3, &journal);
    cAISubsystemComponentControllerHierarchy controller;
    for (uint32_t i = 1; i <= 3; ++i)
        controller.add(parts[i]);

    const struct {
        void (cAISubsystemComponentControllerHierarchy::*move)();
        Journal journal;
        uint32_t level;
    } steps[] = {
        {&cAISubsystemComponentControllerHierarchy::descend, {"1:begin", "1:step"}, 0},
        {&cAISubsystemComponentControllerHierarchy::descend, {"1:suspend", "2:begin", "2:step"}, 1},
        {&cAISubsystemComponentControllerHierarchy::descend, {"2:suspend", "3:begin", "3:step"}, 2},
        {&cAISubsystemComponentControllerHierarchy::descend, {"3:step"}, 2},
        {&cAISubsystemComponentControllerHierarchy::ascend, {"3:end", "2:resume", "2:step"}, 1},
        {&cAISubsystemComponentControllerHierarchy::ascend, {"2:end", "1:resume", "1:step"}, 0},
        {&cAISubsystemComponentControllerHierarchy::ascend, {"1:end"}, 0},
    };
    for (const auto& s : steps) {
        journal.clear();
        (controller.*s.move)();
        controller.stepAll();
        EXPECT_EQ(journal, s.journal);
        EXPECT_EQ(controller.getLevel(), s.level);
        // Levels above the current one stay active while suspended.
        for (uint32_t id = 1; id <= s.level; ++id)
            EXPECT_TRUE(parts[id]->isActive()) << id;
    }
}

TEST(AIComponentController, MultiProcessRunsEligibleComponentsAndRestartsOnReset)
{
    Journal journal;
    Components parts(3, &journal);
    cAISubsystemComponentControllerMultiProcess controller;
    for (uint32_t i = 1; i <= 3; ++i)
        controller.add(parts[i]);
    parts[1]->setActive(true);
    parts[1]->setFlag(cAISubsystemComponent::FLAG_BEGIN, true);
    parts[2]->setActive(true);
    parts[2]->mFlags2 = cAISubsystemComponent::FLAG2_EXCLUDED;
    controller.stepAll();
    controller.postStepAll();
    controller.auxStepAll();
    EXPECT_EQ(journal, (Journal{"1:begin", "1:step", "1:postStep", "1:auxStep"}));

    journal.clear();
    controller.resetAll();
    controller.stepAll();
    EXPECT_EQ(journal, (Journal{"1:end", "1:reset", "2:end", "2:reset", "3:reset", "1:begin", "1:step"}));

    // A step callback replaces the step.
    static int callbackRuns;
    callbackRuns = 0;
    parts[1]->setStepCallback([](cAISubsystemComponent*) { ++callbackRuns; });
    journal.clear();
    controller.stepAll();
    EXPECT_EQ(callbackRuns, 1);
    EXPECT_TRUE(journal.empty());
    parts[1]->clearStepCallback();
    controller.stepAll();
    EXPECT_EQ(journal, (Journal{"1:step"}));
}

TEST(AIComponentController, ListGrowsBySixteen)
{
    cAISubsystemComponentControllerMultiProcess controller;
    Components parts(17, nullptr);
    for (uint32_t i = 1; i <= 16; ++i)
        controller.add(parts[i]);
    EXPECT_EQ(controller.getCapacity(), 16u);
    controller.add(parts[17]);
    EXPECT_EQ(controller.getCapacity(), 32u);
    EXPECT_EQ(controller.getComponentNum(), 17u);
    EXPECT_EQ(controller.getComponent(16), parts[17]);
}
