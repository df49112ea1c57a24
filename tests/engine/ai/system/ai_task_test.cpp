#include "engine/ai/system/ai_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/ai/system/ai_system.h"
#include "engine/ai/system/task_performance_info.h"
#include "engine/framework/main_system.h"
#include "tests/engine/framework/manual_clock.h"

// A task of mJobs jobs; each job needs mCallsPerJob calls before it moves
// on. With mWithFinish a finishing job (kind 1) ends the chain.
class cCountingTask : public cAITask {
    KX_DTI_DECLARE(cCountingTask)

public:
    void addJobs(cAITaskJobPrimList* list) override
    {
        ++mBuilds;
        for (uint32_t i = 0; i < mJobs; ++i)
            list->append(cAITaskJobPrim::create<&cCountingTask::work>(this, cAITaskJobPrim::KIND_NORMAL, i));
        if (mWithFinish)
            list->append(cAITaskJobPrim::create<&cCountingTask::finishWork>(this, cAITaskJobPrim::KIND_FINISH));
    }
    void work()
    {
        // A gate the test holds shut keeps other threads inside.
        while (mGate.load(std::memory_order_acquire) && std::this_thread::get_id() != mOwnerThread)
            std::this_thread::yield();
        mCalls.fetch_add(1, std::memory_order_relaxed);
        if (++mCallsInJob >= mCallsPerJob) {
            mCallsInJob = 0;
            nextJob();
        }
    }
    void finishWork()
    {
        ++mFinishCalls;
        nextJob();
    }
    void done() { mCallbacks.fetch_add(1, std::memory_order_relaxed); }

    uint32_t mJobs = 3;
    uint32_t mCallsPerJob = 1;
    bool mWithFinish = false;
    uint32_t mCallsInJob = 0;
    uint32_t mBuilds = 0;
    uint32_t mFinishCalls = 0;
    std::atomic<uint32_t> mCalls{0};
    std::atomic<uint32_t> mCallbacks{0};
    std::atomic<bool> mGate{false};
    std::thread::id mOwnerThread = std::this_thread::get_id();
};

KX_DTI_DEFINE(cCountingTask, cAITask, 0, 0)

namespace {

// A clock whose frequency reads 0: every budget is 0 ticks.
class ZeroFrequencyClock : public ManualClock {
public:
    int64_t frequency() override { return 0; }
};

// An AI system on a manual clock that moves 100 ticks (microseconds) at
// every reading, with the counting task's record set to the given type and
// a budget of 150 ticks: two job calls per budgeted slice.
class TaskFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mClock.mStepPerRead = 100;
        mAI.setClock(mClock);
        mRecord = mAI.findTaskPerformanceInfo(&cCountingTask::DTI());
        ASSERT_NE(mRecord, nullptr);
        mRecord->mAllowTime = 150e-6f;
        mTask.setCallback<&cCountingTask::done>(&mTask);
    }

    sAI mAI;
    ManualClock mClock;
    nAI::TaskPerformanceInfo* mRecord = nullptr;
    cCountingTask mTask;
};

TEST_F(TaskFixture, UnmanagedTaskRunsEveryJobInOneRun)
{
    mTask.mCallsPerJob = 2;
    EXPECT_TRUE(mTask.run());
    EXPECT_EQ(mTask.mCalls, 6u);
    EXPECT_EQ(mTask.getTaskStatus(), cAITask::STATUS_DONE);
    EXPECT_EQ(mTask.mCallbacks, 1u);
    // A second run starts at the first job and keeps the built list.
    EXPECT_TRUE(mTask.run());
    EXPECT_EQ(mTask.mCalls, 12u);
    EXPECT_EQ(mTask.mBuilds, 1u);

    mTask.mEnablePerformanceManage = true;
    mRecord->mAllowTime = 0.0f;
    mTask.runAll();
    EXPECT_EQ(mTask.mCalls, 18u);
    EXPECT_EQ(mTask.mCallbacks, 3u);
}

TEST_F(TaskFixture, TaskWithoutJobsIsDoneAtOnce)
{
    mTask.mJobs = 0;
    mTask.mEnablePerformanceManage = true;
    EXPECT_TRUE(mTask.run());
    EXPECT_EQ(mTask.mCallbacks, 1u);
    EXPECT_EQ(mTask.getTaskStatus(), cAITask::STATUS_DONE);
}

TEST_F(TaskFixture, OverloadTypesHandleAnExhaustedBudget)
{
    // Six job calls and the finishing job at two per slice: four budgets.
    mTask.mCallsPerJob = 2;
    mTask.mEnablePerformanceManage = true;
    mTask.mWithFinish = true;
    mTask.mJobs = 3;

    // Type 0: nothing resumes the task.
    mRecord->mOverloadManageType = 0;
    EXPECT_FALSE(mTask.run());
    EXPECT_EQ(mTask.mCalls, 2u);
    EXPECT_FALSE(mTask.isPending());
    mAI.update();
    EXPECT_EQ(mTask.mCalls, 2u);
    EXPECT_EQ(mTask.getTaskStatus(), cAITask::STATUS_RUNNING);

    // Type 3 (the task's own type wins over the record's): the finishing
    // job once, then done, and run still reports false.
    mTask.mOverloadManageType = cAITask::OVERLOAD_FINISH;
    EXPECT_FALSE(mTask.run());
    EXPECT_EQ(mTask.mCalls, 4u);
    EXPECT_EQ(mTask.mFinishCalls, 1u);
    EXPECT_EQ(mTask.getTaskStatus(), cAITask::STATUS_DONE);
    EXPECT_EQ(mTask.mCallbacks, 1u);

    // Type 1: each AI step gives one more slice; the callback comes once,
    // with the last slice, and the task leaves the pending list.
    mTask.mOverloadManageType = cAITask::OVERLOAD_RESUME;
    mTask.mCalls = 0;
    EXPECT_FALSE(mTask.run());
    EXPECT_TRUE(mTask.isPending());
    EXPECT_EQ(mAI.getFirstPendingTask(), &mTask);
    EXPECT_EQ(mTask.mCalls, 2u);
    mAI.update();
    EXPECT_EQ(mTask.mCalls, 4u);
    EXPECT_EQ(mTask.mCallbacks, 1u);
    mAI.update();
    EXPECT_EQ(mTask.mCalls, 6u);
    EXPECT_EQ(mTask.mCallbacks, 1u);
    EXPECT_TRUE(mTask.isPending());
    mAI.update(); // the finishing job ends the chain
    EXPECT_EQ(mTask.mFinishCalls, 2u);
    EXPECT_EQ(mTask.mCallbacks, 2u);
    EXPECT_EQ(mTask.getTaskStatus(), cAITask::STATUS_DONE);
    EXPECT_FALSE(mTask.isPending());
    EXPECT_EQ(mAI.getFirstPendingTask(), nullptr);
    mAI.update();
    EXPECT_EQ(mTask.mCalls, 6u);
}

TEST_F(TaskFixture, ZeroClockFrequencyRunsOneJobCallPerRunOrResume)
{
    ZeroFrequencyClock zero;
    zero.mStepPerRead = 0;
    mAI.setClock(zero);
    EXPECT_EQ(mAI.mCpuClock, 0u);
    mTask.mEnablePerformanceManage = true;
    mTask.mOverloadManageType = cAITask::OVERLOAD_RESUME;
    EXPECT_FALSE(mTask.run());
    EXPECT_EQ(mTask.mCalls, 1u);
    mAI.update();
    EXPECT_EQ(mTask.mCalls, 2u);
    EXPECT_EQ(mTask.mCallbacks, 0u);
    mAI.update();
    EXPECT_EQ(mTask.mCalls, 3u);
    EXPECT_EQ(mTask.mCallbacks, 1u);
    EXPECT_FALSE(mTask.isPending());
}

TEST_F(TaskFixture, LevelOfDetailRecordOverridesTheTaskSettings)
{
    ASSERT_TRUE(mRecord->setLODNum(2));
    mRecord->getLOD(1)->mEnablePerformanceManage = false;
    mTask.mEnablePerformanceManage = true;
    mTask.mpPerformanceInfo = mRecord;
    mTask.mLODLevel = 1;
    mTask.mCallsPerJob = 5;
    EXPECT_TRUE(mTask.run());
    EXPECT_EQ(mTask.mCalls, 15u);
    EXPECT_FALSE(mTask.mEnablePerformanceManage);

    // A level past the array leaves the task's own settings.
    mTask.mEnablePerformanceManage = true;
    mTask.mOverloadManageType = cAITask::OVERLOAD_RESUME;
    mTask.mLODLevel = 2;
    EXPECT_FALSE(mTask.run());
    EXPECT_TRUE(mTask.isPending());
}

TEST_F(TaskFixture, BudgetIsTheProductOfTheThreeFactorsAndTheRecord)
{
    mRecord->mPerformanceIndicator = 2.0f;
    mAI.mPerformanceIndicator = 0.5f;
    mTask.mPerformanceIndicator = 3.0f;
    mTask.mEnablePerformanceManage = true;
    mTask.mCallsPerJob = 10;
    mTask.mOverloadManageType = cAITask::OVERLOAD_RESUME;
    EXPECT_FALSE(mTask.run());
    EXPECT_FLOAT_EQ(mTask.mTaskAllowTime, 450e-6f);
    // 450 ticks at 100 per reading: five calls.
    EXPECT_EQ(mTask.mCalls, 5u);
}

TEST_F(TaskFixture, DelayJobFallsBackToAiStepsWithoutAMainSystem)
{
    ASSERT_EQ(sMain::mpInstance, nullptr);
    mTask.mEnablePerformanceManage = true;
    mTask.mCallsPerJob = 2;
    mTask.mOverloadManageType = cAITask::OVERLOAD_DELAY_JOB;
    EXPECT_FALSE(mTask.run());
    EXPECT_TRUE(mTask.isPending());
    mAI.update();
    mAI.update();
    EXPECT_EQ(mTask.mCalls, 6u);
    EXPECT_EQ(mTask.mCallbacks, 1u);
    EXPECT_FALSE(mTask.isPending());
}

TEST(AITaskDelayJob, DelayJobThreadsContinueAndTheAiStepCompletes)
{
    ManualClock mainClock;
    auto main = std::make_unique<sMain>();
    main->setClock(mainClock);
    if (main->getDelayJobThreadNum() == 0)
        GTEST_SKIP() << "no delay-job thread";
    ManualClock clock;
    clock.mStepPerRead = 100;
    sAI ai;
    ai.setClock(clock);
    ai.findTaskPerformanceInfo(&cCountingTask::DTI())->mAllowTime = 150e-6f;
    cCountingTask task;
    task.setCallback<&cCountingTask::done>(&task);
    task.mEnablePerformanceManage = true;
    task.mOverloadManageType = cAITask::OVERLOAD_DELAY_JOB;
    task.mJobs = 4;

    // The delay-job thread waits inside its first job call.
    task.mGate = true;
    EXPECT_FALSE(task.run());
    EXPECT_TRUE(task.isPending());
    EXPECT_EQ(task.mCalls, 2u);

    // While the delay job owns the task, run calls nothing.
    EXPECT_FALSE(task.run());
    ai.update();
    EXPECT_EQ(task.mCalls, 2u);
    EXPECT_EQ(task.getTaskStatus(), cAITask::STATUS_RUNNING);
    task.mGate = false;

    // Delay-job threads run at low priority: a busy machine may keep them
    // waiting for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (task.getTaskStatus() != cAITask::STATUS_DONE && std::chrono::steady_clock::now() < deadline) {
        ai.update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(task.getTaskStatus(), cAITask::STATUS_DONE);
    EXPECT_EQ(task.mCalls, 4u);
    EXPECT_EQ(task.mCallbacks, 1u);
    EXPECT_FALSE(task.isPending());
}

// Delay jobs that hold their thread until the gate opens.
struct DelayBlocker {
    void wait(uint32_t)
    {
        mInside.fetch_add(1, std::memory_order_acq_rel);
        while (mGate.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
    std::atomic<bool> mGate{true};
    std::atomic<uint32_t> mInside{0};
};

TEST(AITaskDelayJob, ARefusedDelayJobFallsBackToAiSteps)
{
    ManualClock mainClock;
    auto main = std::make_unique<sMain>();
    main->setClock(mainClock);
    ManualClock clock;
    clock.mStepPerRead = 100;
    sAI ai;
    ai.setClock(clock);
    ai.findTaskPerformanceInfo(&cCountingTask::DTI())->mAllowTime = 150e-6f;

    // Fill the ring: every delay-job thread held, then every slot waiting.
    const uint32_t threads = main->getDelayJobThreadNum();
    if (threads == 0)
        GTEST_SKIP() << "no delay-job thread";
    DelayBlocker blocker;
    for (uint32_t i = 0; i < threads; ++i)
        ASSERT_NE(main->addDelayJob<&DelayBlocker::wait>(&blocker, 0u), sMain::kDelayJobRefused);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (blocker.mInside.load() < threads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(blocker.mInside.load(), threads);
    uint32_t queued = 0;
    while (main->addDelayJob<&DelayBlocker::wait>(&blocker, 0u) != sMain::kDelayJobRefused)
        ASSERT_LE(++queued, sMain::kDelayJobCapacity + sMain::kMaxDelayJobThreads);

    cCountingTask task;
    task.setCallback<&cCountingTask::done>(&task);
    task.mEnablePerformanceManage = true;
    task.mOverloadManageType = cAITask::OVERLOAD_DELAY_JOB;
    task.mCallsPerJob = 2;
    EXPECT_FALSE(task.run());
    EXPECT_TRUE(task.isPending());
    EXPECT_EQ(task.mCalls, 2u);
    ai.update();
    ai.update();
    EXPECT_EQ(task.mCalls, 6u);
    EXPECT_EQ(task.mCallbacks, 1u);
    EXPECT_FALSE(task.isPending());
    blocker.mGate = false;
    main.reset();
}

TEST(AITaskPending, MorePendingTasksThanTheJobListHoldsAllResume)
{
    ManualClock mainClock;
    auto main = std::make_unique<sMain>();
    main->setClock(mainClock);
    ZeroFrequencyClock zero;
    zero.mStepPerRead = 0;
    sAI ai;
    ai.setClock(zero);
    ai.setMultiThreadFlag(true);
    std::vector<std::unique_ptr<cCountingTask>> tasks(cJobList::kCapacity + 4);
    for (auto& task : tasks) {
        task = std::make_unique<cCountingTask>();
        task->mJobs = 2;
        task->mEnablePerformanceManage = true;
        task->mOverloadManageType = cAITask::OVERLOAD_RESUME;
        ASSERT_FALSE(task->run());
    }
    // Jobs that finish their task take the system's lock.
    ai.update();
    for (const auto& task : tasks) {
        ASSERT_EQ(task->mCalls, 2u);
        ASSERT_EQ(task->getTaskStatus(), cAITask::STATUS_DONE);
        ASSERT_FALSE(task->isPending());
    }
}

TEST(AITaskPending, TasksLeaveThePendingListWhateverDiesFirst)
{
    auto ai = std::make_unique<sAI>();
    cCountingTask* first = new cCountingTask;
    cCountingTask second;
    ai->addPendingTask(first);
    ai->addPendingTask(first);
    ai->addPendingTask(&second);
    EXPECT_EQ(ai->getFirstPendingTask(), first);
    delete first; // unlinks itself
    EXPECT_EQ(ai->getFirstPendingTask(), &second);
    ai->removePendingTask(&second);
    ai->removePendingTask(&second);
    EXPECT_EQ(ai->getFirstPendingTask(), nullptr);

    auto late = std::make_unique<cCountingTask>();
    ai->addPendingTask(late.get());
    ai.reset(); // unlinks the task
    EXPECT_FALSE(late->isPending());
    late.reset(); // touches no system
}

TEST(AITaskBudget, SecondsBecomeTicksSaturated)
{
    const struct {
        uint64_t frequency;
        float seconds;
        uint64_t ticks;
    } cases[] = {
        {1000000, 1.0f, 1000000},
        {1000000000, 0.5f, 500000000},
        {0, 1.0f, 0},
        {1000000, 0.0f, 0},
        {1000000, -1.0f, 0},
        {1000000, std::nanf(""), 0},
        {1000000000, FLT_MAX, UINT64_MAX},
        {1, 18446744073709551616.0f, UINT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nAI::secondsToTicks(c.frequency, c.seconds), c.ticks) << c.frequency << " x " << c.seconds;
}

TEST(AITaskJobList, AppendIgnoresNullAndLinkedJobs)
{
    cCountingTask owner;
    cAITaskJobPrimList list;
    auto* a = cAITaskJobPrim::create<&cCountingTask::work>(&owner);
    auto* b = cAITaskJobPrim::create<&cCountingTask::work>(&owner);
    auto* c = cAITaskJobPrim::create<&cCountingTask::work>(&owner);
    list.append(nullptr);
    EXPECT_TRUE(list.isEmpty());
    list.append(a);
    list.append(b);
    list.append(a); // has a successor
    list.append(b); // the last job again
    list.append(c);
    EXPECT_EQ(list.getFirst(), a);
    EXPECT_EQ(a->mpNext, b);
    EXPECT_EQ(b->mpNext, c);
    EXPECT_EQ(c->mpNext, nullptr);
    EXPECT_EQ(list.getLast(), c);
}

} // namespace
