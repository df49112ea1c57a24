#include "engine/core/io/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Loops until the end request, one short sleep per turn.
class PollingThread : public KxThread {
public:
    static constexpr uint32_t kPeriod = 5;

    ~PollingThread() override { join(); }
    void run(uint32_t) override
    {
        started.store(true);
        while (!isEnding()) {
            turns.fetch_add(1);
            sleep(kPeriod);
        }
    }

    std::atomic<bool> started{false};
    std::atomic<int> turns{0};
};

TEST(KxThreadConcurrency, JoinEndsAPollingBodyWithinItsPeriod)
{
    PollingThread thread;
    thread.resume();
    while (!thread.started.load())
        KxThread::sleep(1);
    EXPECT_EQ(thread.getState(), KxThread::RUNNING);

    const auto before = std::chrono::steady_clock::now();
    thread.join();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(thread.getState(), KxThread::FINISHED);
    EXPECT_GE(thread.turns.load(), 1);
    // One period and a little; generous for loaded machines and sanitizers.
    EXPECT_LT(took, std::chrono::milliseconds(PollingThread::kPeriod + 500));
}

TEST(KxThreadConcurrency, SecondJoinReturnsAtOnce)
{
    PollingThread thread;
    thread.resume();
    thread.join();
    const auto before = std::chrono::steady_clock::now();
    thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
}

// Joins itself from its body, then keeps working until told to stop.
class SelfJoiningThread : public KxThread {
public:
    ~SelfJoiningThread() override { join(); }
    void run(uint32_t) override
    {
        join();
        returned.store(true);
        while (!release.load())
            sleep(1);
        finished.store(true);
    }

    std::atomic<bool> returned{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

TEST(KxThreadConcurrency, JoinFromTheThreadItselfReturnsAndOwnerStillWaits)
{
    SelfJoiningThread thread;
    thread.resume();
    while (!thread.returned.load())
        KxThread::sleep(1);
    EXPECT_TRUE(thread.isEnding());

    // The end is already requested, yet the owner's join must wait for the
    // body, which another thread lets go a little later.
    std::thread releaser([&thread] {
        KxThread::sleep(20);
        thread.release.store(true);
    });
    thread.join();
    EXPECT_TRUE(thread.finished.load());
    EXPECT_EQ(thread.getState(), KxThread::FINISHED);
    releaser.join();
}

} // namespace
