#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/semaphore.h"

namespace {

constexpr uint32_t kPatience = 10000; // ms

TEST(PlatformEventConcurrency, PingPongLosesNoSignal)
{
    platform::Event ping, pong;
    constexpr int kRounds = 5000;
    std::atomic<int> missed{0};
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!ping.wait(kPatience))
                missed.fetch_add(1);
            pong.set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.set();
        if (!pong.wait(kPatience))
            missed.fetch_add(1);
    }
    other.join();
    EXPECT_EQ(missed.load(), 0);
}

TEST(PlatformEventConcurrency, WaiterMayDestroyTheEventOnceItsWaitReturns)
{
    for (int round = 0; round < 500; ++round) {
        auto event = std::make_unique<platform::Event>();
        auto semaphore = std::make_unique<platform::Semaphore>(0, 1);
        std::thread setter([e = event.get(), s = semaphore.get()] {
            e->set();
            s->release(1);
        });
        ASSERT_TRUE(event->wait(kPatience));
        event.reset();
        ASSERT_TRUE(semaphore->wait(kPatience));
        semaphore.reset();
        setter.join();
    }
}

TEST(PlatformEventConcurrency, WaitAllReturnsOnceEveryThreadHasSignalled)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        platform::Event done[kThreads];
        platform::Event* all[kThreads];
        std::vector<std::thread> threads;
        std::atomic<int> finished{0};
        for (int i = 0; i < kThreads; ++i) {
            all[i] = &done[i];
            threads.emplace_back([&, i] {
                finished.fetch_add(1);
                done[i].set();
            });
        }
        EXPECT_TRUE(platform::Event::waitAll(all, kPatience));
        EXPECT_EQ(finished.load(), kThreads);
        for (std::thread& t : threads)
            t.join();
    }
}

TEST(PlatformEventConcurrency, WaitAllLeavesAPartialSetToOtherWaiters)
{
    platform::Event shared, second;
    platform::Event* both[] = {&shared, &second};
    std::atomic<bool> allTaken{false};
    std::thread waiter([&] { allTaken.store(platform::Event::waitAll(both, kPatience)); });

    // Only one of its two events: the wait for all must not take it.
    shared.set();
    EXPECT_TRUE(shared.wait(kPatience));
    EXPECT_FALSE(allTaken.load());

    shared.set();
    second.set();
    waiter.join();
    EXPECT_TRUE(allTaken.load());
    EXPECT_FALSE(shared.wait(0));
    EXPECT_FALSE(second.wait(0));
}

TEST(PlatformSemaphoreConcurrency, EveryReleaseIsTakenOnce)
{
    constexpr int kProducers = 4, kConsumers = 4, kEach = 1000;
    platform::Semaphore semaphore(0, kProducers * kEach);
    std::atomic<int> taken{0};
    std::atomic<bool> producing{true};
    std::vector<std::thread> threads;
    for (int i = 0; i < kConsumers; ++i)
        threads.emplace_back([&] {
            while (producing.load() || semaphore.getCount() > 0)
                if (semaphore.wait(5))
                    taken.fetch_add(1);
        });
    std::vector<std::thread> producers;
    for (int i = 0; i < kProducers; ++i)
        producers.emplace_back([&] {
            for (int n = 0; n < kEach; ++n)
                semaphore.release(1);
        });
    for (std::thread& t : producers)
        t.join();
    producing.store(false);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(taken.load(), kProducers * kEach);
    EXPECT_FALSE(semaphore.wait(0));
}

} // namespace
