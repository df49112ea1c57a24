#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> gRuns{0};

uint32_t returnArgument(void* argument)
{
    gRuns.fetch_add(1);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument));
}

TEST(PlatformThread, StartsOnlyWhenResumed)
{
    gRuns.store(0);
    {
        platform::Thread thread(&returnArgument, reinterpret_cast<void*>(uintptr_t(42)), 0, "idle");
        platform::Thread::sleep(5);
        EXPECT_EQ(gRuns.load(), 0);
        EXPECT_EQ(thread.exitCode(), platform::Thread::kStillActive);
        EXPECT_FALSE(thread.isCurrent());
    }
    // Destroying a thread never resumed neither runs nor waits for it.
    EXPECT_EQ(gRuns.load(), 0);
}

TEST(PlatformThread, WaitGivesTheExitCode)
{
    gRuns.store(0);
    platform::Thread thread(&returnArgument, reinterpret_cast<void*>(uintptr_t(42)), 4096, "answer");
    ASSERT_TRUE(thread.resume());
    EXPECT_EQ(thread.wait(), 42u);
    EXPECT_EQ(thread.exitCode(), 42u);
    EXPECT_EQ(thread.wait(), 42u); // waiting again returns at once
    EXPECT_EQ(gRuns.load(), 1);
    EXPECT_TRUE(thread.resume()); // no second start
    EXPECT_EQ(gRuns.load(), 1);
}

struct Probe {
    platform::Thread* thread = nullptr;
    std::atomic<bool> sawItself{false};
};

uint32_t checkCurrent(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    probe->sawItself.store(probe->thread->isCurrent());
    return 0;
}

TEST(PlatformThread, KnowsItsOwnThread)
{
    Probe probe;
    platform::Thread thread(&checkCurrent, &probe, 0, nullptr);
    probe.thread = &thread;
    thread.resume();
    thread.wait();
    EXPECT_TRUE(probe.sawItself.load());
    EXPECT_FALSE(thread.isCurrent());
}

} // namespace
