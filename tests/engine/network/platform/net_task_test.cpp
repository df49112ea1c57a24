#include "engine/network/platform/net_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/network/platform/net_fixture.h"

namespace {

// A worker that scripts admission, refusals and step counts, and logs the
// hooks it hears as "kind:event".
struct ScriptWorker : KxNetTaskWorker {
    // Kinds from blockedKind on wait.
    bool admitTask(KxNetTask& task) override { return blockedKind < 0 || task.kind() < blockedKind; }
    int32_t beginTask(KxNetTask& task) override
    {
        log.push_back(std::to_string(task.kind()) + ":begin");
        return task.kind() == refusedKind ? -1 : 0;
    }
    int32_t runTask(KxNetTask& task) override
    {
        log.push_back(std::to_string(task.kind()) + ":run" + std::to_string(task.phase()));
        task.setPhase(task.phase() + 1);
        return task.phase() >= steps ? 1 : 0;
    }
    void finishedTask(KxNetTask& task) override { log.push_back(std::to_string(task.kind()) + ":finished"); }
    void refusedTask(KxNetTask& task) override { log.push_back(std::to_string(task.kind()) + ":refused"); }

    int32_t blockedKind = -1;
    int32_t refusedKind = -1;
    int32_t steps = 1;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST(KxNetTaskQueue, PassRules)
{
    struct Task {
        int32_t kind;
        uint32_t flags;
    };
    struct Case {
        const char* what;
        std::vector<Task> tasks;
        int32_t steps;
        int32_t refused;
        int32_t blocked;
        Log firstPass;
    };
    const uint32_t reentrant = KxNetTask::FLAG_REENTRANT;
    const Case cases[] = {
        {"one kind runs one at a time", {{5, 0}, {5, 0}}, 2, -1, -1, {"5:run0"}},
        {"a re-entrant task runs beside it", {{5, 0}, {5, reentrant}}, 2, -1, -1, {"5:run0", "5:run0"}},
        {"other kinds run in the same pass", {{5, 0}, {6, 0}}, 2, -1, -1, {"5:run0", "6:run0"}},
        {"a refused task is reported and finished",
         {{7, 0}, {6, 0}},
         1,
         7,
         -1,
         {"7:refused", "7:finished", "6:run0", "6:finished"}},
        {"a waiting task still blocks its kind", {{5, 0}, {5, reentrant}}, 1, -1, 5, {}},
        {"admitted runs at once and finishes", {{5, 0}}, 1, -1, -1, {"5:run0", "5:finished"}},
    };
    for (const Case& c : cases) {
        ScriptWorker worker;
        worker.steps = c.steps;
        worker.refusedKind = c.refused;
        worker.blockedKind = c.blocked;
        KxNetTaskQueue queue(&worker);
        for (const Task& t : c.tasks) {
            uint32_t sequence = 0;
            queue.addTask(&sequence, t.kind, t.flags, 0, nullptr);
            EXPECT_NE(sequence, 0u);
        }
        worker.log.clear();
        queue.step();
        EXPECT_EQ(worker.log, c.firstPass) << c.what;
    }
}

TEST(KxNetTaskQueue, SecondTaskOfAKindWaitsForTheFirst)
{
    ScriptWorker worker;
    worker.steps = 2;
    KxNetTaskQueue queue(&worker);
    uint32_t a = 0, b = 0;
    queue.addTask(&a, 5, 0, 0, nullptr);
    queue.addTask(&b, 5, 0, 0, nullptr);
    EXPECT_GT(b, a);
    worker.log.clear();
    for (int i = 0; i < 4; ++i)
        queue.step();
    EXPECT_EQ(worker.log, (Log{"5:run0", "5:run1", "5:finished", "5:run0", "5:run1", "5:finished"}));
    EXPECT_FALSE(queue.hasTasks());
    EXPECT_TRUE(queue.lastFinish());
}

TEST(KxNetTaskQueue, EightSlotsAndOrderAfterFinishing)
{
    ScriptWorker worker;
    worker.blockedKind = 100; // kinds 100+ wait
    KxNetTaskQueue queue(&worker);
    const int32_t kinds[] = {1, 100, 2, 101, 3};
    for (int32_t kind : kinds) {
        uint32_t sequence = 0;
        queue.addTask(&sequence, kind, 0, 0, nullptr);
    }
    queue.step(); // 1, 2 and 3 finish
    ASSERT_NE(queue.at(0), nullptr);
    EXPECT_EQ(queue.at(0)->kind(), 100);
    EXPECT_EQ(queue.at(1)->kind(), 101);
    EXPECT_EQ(queue.at(2), nullptr);

    for (int32_t i = 0; i < 6; ++i) {
        uint32_t sequence = 0;
        queue.addTask(&sequence, 200 + i, 0, 0, nullptr);
        EXPECT_NE(sequence, 0u);
    }
    uint32_t ninth = 99;
    queue.addTask(&ninth, 300, 0, 0, nullptr);
    EXPECT_EQ(ninth, 0u);
    for (int32_t i = 0; i < KxNetTaskQueue::kSlots; ++i)
        EXPECT_NE(queue.at(i)->kind(), 300);
}

TEST(KxNetTaskQueue, ArgumentsFlagsAndDestruction)
{
    ScriptWorker worker;
    worker.blockedKind = 9;
    {
        KxNetTaskQueue queue(&worker);
        uintptr_t args[10];
        for (uintptr_t i = 0; i < 10; ++i)
            args[i] = ~i; // full-width words
        uint32_t sequence = 0;
        queue.addTask(&sequence, 9, KxNetTask::FLAG_NEED_ANSWER | KxNetTask::FLAG_FINALIZE, 10, args);
        KxNetTask* task = queue.at(0);
        EXPECT_EQ(task->argumentCount(), 8);
        EXPECT_EQ(task->argument(7), ~uintptr_t(7));
        EXPECT_EQ(task->argument(8), 0u);
        EXPECT_TRUE(task->needAnswer());
        EXPECT_TRUE(task->isFinalize());
        EXPECT_FALSE(task->isReentrant());
        EXPECT_EQ(task->status(), KxNetTask::STATUS_WAITING);
        EXPECT_TRUE(queue.hasTasks());
        EXPECT_FALSE(queue.isRunning(9));
        worker.log.clear();
    }
    // The queue's end finishes what is left.
    EXPECT_EQ(worker.log, Log{"9:finished"});
}

TEST(KxNetTaskQueue, LastFinishFollowsSteppedTasksOnly)
{
    ScriptWorker worker;
    worker.refusedKind = 4;
    KxNetTaskQueue queue(&worker);
    uint32_t sequence = 0;
    queue.addTask(&sequence, 3, KxNetTask::FLAG_FINALIZE, 0, nullptr);
    queue.step();
    EXPECT_FALSE(queue.lastFinish()); // a finalize task was stepped
    queue.addTask(&sequence, 3, 0, 0, nullptr);
    queue.step();
    EXPECT_TRUE(queue.lastFinish());
    queue.addTask(&sequence, 4, KxNetTask::FLAG_FINALIZE, 0, nullptr); // refused, never stepped
    queue.step();
    EXPECT_TRUE(queue.lastFinish());
}

struct KxNetTaskTime : kxtest::NetFixture {};

TEST_F(KxNetTaskTime, TimesOutOnlyPastTheLimit)
{
    KxNetTask task(1, 1, 0);
    EXPECT_FALSE(task.isTimedOut()); // no limit
    task.setLimit(10000);
    advance(10000);
    EXPECT_FALSE(task.isTimedOut());
    advance(1);
    EXPECT_TRUE(task.isTimedOut());
}

TEST(KxNetTaskQueue, SequenceNumbersSkipZero)
{
    const uint32_t a = KxNetTaskQueue::nextSequence();
    const uint32_t b = KxNetTaskQueue::nextSequence();
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, a + 1);
}

} // namespace
