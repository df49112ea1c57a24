#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/framework/main_system.h"
#include "platform/event.h"

namespace {

constexpr uint32_t kPatience = 10000; // ms; a test that waits this long has failed

// Delayed work: counts runs; optionally holds its thread until released.
struct DelayProbe {
    void count(uint32_t slot)
    {
        runs[slot].fetch_add(1);
        total.fetch_add(1);
    }
    void hold(uint32_t)
    {
        holding.fetch_add(1);
        release.wait(kPatience);
    }
    bool waitForTotal(int n)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
        while (total.load() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return total.load() == n;
    }
    std::atomic<int> runs[sMain::kDelayJobCapacity] = {};
    std::atomic<int> total{0};
    std::atomic<uint32_t> holding{0};
    platform::Event release{true};
};

// A main system with a given number of job threads in use, and the
// target of delayed jobs, which outlives it.
class JobPool : public ::testing::Test {
protected:
    void SetUp() override { main = new sMain; }
    void TearDown() override
    {
        probe->release.set();
        delete main;
    }

    void useThreads(uint32_t count)
    {
        main->setJobThreadNum(count);
        main->updateFrameTimer();
        ASSERT_EQ(main->getJobThreadNum(), count);
    }

    std::unique_ptr<DelayProbe> probe = std::make_unique<DelayProbe>();
    sMain* main = nullptr;
};

// One job: counts its runs and the job-thread indexes that ran it.
struct Cell {
    void run()
    {
        runs.fetch_add(1);
        threads.fetch_or(1u << sMain::mpInstance->getJobThreadIndex());
        if (cSystem::isMultiThread())
            sawSwitch.store(true);
    }
    std::atomic<int> runs{0};
    static std::atomic<uint32_t> threads;
    static std::atomic<bool> sawSwitch;
};
std::atomic<uint32_t> Cell::threads{0};
std::atomic<bool> Cell::sawSwitch{false};

TEST_F(JobPool, ThousandJobsWithFourThreadsRunExactlyOnce)
{
    // Four threads in use (three workers), then four workers besides the
    // caller.
    for (const uint32_t inUse : {4u, 5u}) {
        useThreads(inUse);
        auto cells = std::make_unique<Cell[]>(1000);
        Cell::threads.store(0);
        for (int round = 1; round <= 20; ++round) {
            for (int i = 0; i < 1000; ++i)
                main->addJob<&Cell::run>(&cells[i]);
            main->runJobs();
            EXPECT_EQ(main->getJobCount(), 0);
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ(cells[i].runs.load(), round) << "job " << i << ", " << inUse << " threads";
        }
        // No thread beyond the caller and the workers in use took part.
        EXPECT_EQ(Cell::threads.load() >> inUse, 0u);
        EXPECT_FALSE(cSystem::isMultiThread());
    }
}

// Each job holds its thread until every participant has one: proves that
// exactly the threads in use take part.
struct Meeting {
    void arrive()
    {
        seen.fetch_or(1u << sMain::mpInstance->getJobThreadIndex());
        arrived.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
        while (arrived.load() < expected && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    int expected = 0;
    std::atomic<int> arrived{0};
    std::atomic<uint32_t> seen{0};
};

TEST_F(JobPool, EveryThreadInUseTakesPart)
{
    useThreads(4);
    Meeting meeting;
    meeting.expected = 4;
    for (int i = 0; i < 4; ++i)
        main->addJob<&Meeting::arrive>(&meeting);
    main->runJobs();
    EXPECT_EQ(meeting.arrived.load(), 4);
    EXPECT_EQ(meeting.seen.load(), 0xFu);
}

TEST_F(JobPool, SingleJobRunsOnTheCallingThread)
{
    useThreads(8);
    Cell cell;
    Cell::threads.store(0);
    Cell::sawSwitch.store(false);
    main->addJob<&Cell::run>(&cell);
    main->runJobs();
    EXPECT_EQ(cell.runs.load(), 1);
    EXPECT_EQ(Cell::threads.load(), 1u);
    EXPECT_FALSE(Cell::sawSwitch.load());
}

TEST_F(JobPool, OneThreadInUseRunsEveryListOnTheCallingThread)
{
    useThreads(1);
    auto cells = std::make_unique<Cell[]>(100);
    Cell::threads.store(0);
    Cell::sawSwitch.store(false);
    for (int i = 0; i < 100; ++i)
        main->addJob<&Cell::run>(&cells[i]);
    main->runJobs();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(cells[i].runs.load(), 1);
    EXPECT_EQ(Cell::threads.load(), 1u);
    EXPECT_FALSE(Cell::sawSwitch.load());
}

TEST_F(JobPool, MultiThreadSwitchIsOnWhileWorkersRun)
{
    useThreads(2);
    Meeting meeting;
    meeting.expected = 2;
    Cell::sawSwitch.store(false);
    Cell cell;
    main->addJob<&Meeting::arrive>(&meeting);
    main->addJob<&Meeting::arrive>(&meeting);
    main->addJob<&Cell::run>(&cell);
    main->runJobs();
    EXPECT_TRUE(Cell::sawSwitch.load());
    EXPECT_FALSE(cSystem::isMultiThread());
}

TEST_F(JobPool, FullListRunsEarlyAndTakesTheNextEntry)
{
    useThreads(4);
    const int total = cJobList::kCapacity + 10;
    auto cells = std::make_unique<Cell[]>(total);
    for (int i = 0; i < total; ++i)
        main->addJob<&Cell::run>(&cells[i]);
    EXPECT_EQ(main->getJobCount(), 10);
    EXPECT_EQ(cells[0].runs.load(), 1);
    main->runJobs();
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(cells[i].runs.load(), 1) << "job " << i;
}

// Context jobs: the word each thread hands over, and the argument.
struct ContextProbe {
    void check(uintptr_t context, int32_t tag)
    {
        const int32_t index = sMain::mpInstance->getJobThreadIndex();
        if (context != 1000u + static_cast<uintptr_t>(index) || tag != 5)
            mismatches.fetch_add(1);
        runs.fetch_add(1);
    }
    std::atomic<int> mismatches{0};
    std::atomic<int> runs{0};
};

TEST_F(JobPool, ContextJobsGetTheWordOfTheThreadRunningThem)
{
    useThreads(4);
    for (uint32_t i = 0; i < sMain::kMaxJobThreads; ++i)
        main->setJobThreadContext(i, 1000 + i);
    ContextProbe contexts;
    for (int i = 0; i < 500; ++i)
        main->addContextJob<&ContextProbe::check>(&contexts, int32_t(5));
    main->runJobs();
    EXPECT_EQ(contexts.runs.load(), 500);
    EXPECT_EQ(contexts.mismatches.load(), 0);
}

// What each kind of thread answers for its two indexes.
struct IndexProbe {
    void record(int32_t)
    {
        jobIndex.store(sMain::mpInstance->getJobThreadIndex());
        delayIndex.store(sMain::mpInstance->getDelayJobThreadIndex());
        done.set();
    }
    // Two of these meet, so one of them runs on a worker.
    void fromJob()
    {
        const int32_t job = sMain::mpInstance->getJobThreadIndex();
        const int32_t delay = sMain::mpInstance->getDelayJobThreadIndex();
        if (job != 0) {
            workerJobIndex.store(job);
            workerDelayIndex.store(delay);
        }
        meeting.arrive();
    }
    Meeting meeting;
    std::atomic<int32_t> jobIndex{99}, delayIndex{99};
    std::atomic<int32_t> workerJobIndex{99}, workerDelayIndex{99};
    platform::Event done;
};

TEST_F(JobPool, ThreadIndexesTellTheKindOfThread)
{
    EXPECT_EQ(main->getJobThreadIndex(), 0);
    EXPECT_EQ(main->getDelayJobThreadIndex(), 0);

    useThreads(2);
    IndexProbe indexes;
    indexes.meeting.expected = 2;
    main->addJob<&IndexProbe::fromJob>(&indexes);
    main->addJob<&IndexProbe::fromJob>(&indexes);
    main->runJobs();
    EXPECT_EQ(indexes.workerJobIndex.load(), 1);
    EXPECT_EQ(indexes.workerDelayIndex.load(), -1);

    ASSERT_NE(main->addDelayJob<&IndexProbe::record>(&indexes, int32_t(0)), sMain::kDelayJobRefused);
    ASSERT_TRUE(indexes.done.wait(kPatience));
    EXPECT_EQ(indexes.jobIndex.load(), -1);
    EXPECT_GE(indexes.delayIndex.load(), 1);
    EXPECT_LE(indexes.delayIndex.load(), static_cast<int32_t>(main->getDelayJobThreadNum()));

    int32_t otherJob = 99, otherDelay = 99;
    std::thread other([&] {
        otherJob = main->getJobThreadIndex();
        otherDelay = main->getDelayJobThreadIndex();
    });
    other.join();
    EXPECT_EQ(otherJob, -1);
    EXPECT_EQ(otherDelay, -1);
}

TEST_F(JobPool, DelayedJobsAreNumberedFromZeroAndRunOnce)
{
    for (uint32_t i = 0; i < 200; ++i)
        EXPECT_EQ(main->addDelayJob<&DelayProbe::count>(probe.get(), i), uint64_t(i));
    ASSERT_TRUE(probe->waitForTotal(200));
    for (uint32_t i = 0; i < 200; ++i)
        EXPECT_EQ(probe->runs[i].load(), 1) << "job " << i;
}

TEST_F(JobPool, FullDelayRingRefusesWithoutOverwritingAWaitingJob)
{
    const uint32_t threads = main->getDelayJobThreadNum();
    for (uint32_t i = 0; i < threads; ++i)
        ASSERT_EQ(main->addDelayJob<&DelayProbe::hold>(probe.get(), i), uint64_t(i));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatience);
    while (probe->holding.load() < threads && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(probe->holding.load(), threads);

    // Every thread is held: the ring fills up and then refuses.
    for (uint32_t i = 0; i < sMain::kDelayJobCapacity; ++i)
        ASSERT_EQ(main->addDelayJob<&DelayProbe::count>(probe.get(), i), uint64_t(threads + i));
    EXPECT_EQ(main->addDelayJob<&DelayProbe::count>(probe.get(), 0u), sMain::kDelayJobRefused);

    probe->release.set();
    ASSERT_TRUE(probe->waitForTotal(sMain::kDelayJobCapacity));
    for (uint32_t i = 0; i < sMain::kDelayJobCapacity; ++i)
        ASSERT_EQ(probe->runs[i].load(), 1) << "job " << i;
    // Room again, and the refused job took no number.
    EXPECT_EQ(main->addDelayJob<&DelayProbe::count>(probe.get(), 0u), uint64_t(threads + sMain::kDelayJobCapacity));
    EXPECT_TRUE(probe->waitForTotal(sMain::kDelayJobCapacity + 1));
}

TEST_F(JobPool, DeletingWithDelayedJobsWaitingEnds)
{
    for (uint32_t i = 0; i < 1000; ++i)
        main->addDelayJob<&DelayProbe::count>(probe.get(), i);
    useThreads(4);
    Cell cell;
    main->addJob<&Cell::run>(&cell);
    main->addJob<&Cell::run>(&cell);
    main->runJobs();
    delete main;
    main = nullptr;
    // Whatever ran, ran once; the rest was dropped.
    for (uint32_t i = 0; i < 1000; ++i)
        EXPECT_LE(probe->runs[i].load(), 1);
    EXPECT_EQ(cell.runs.load(), 2);
}

} // namespace
