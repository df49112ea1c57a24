#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/framework/main_system.h"
#include "engine/framework/registered_threads.h"
#include "engine/math/collision_util/shared_slot_guard.h"
#include "platform/event.h"
#include "platform/process.h"

namespace {

// Records the slot of every thread that runs one of its jobs.
class SlotRecorder : public KxObject {
public:
    void record(uint32_t job)
    {
        slots[job].store(sCollision::getThreadSlot());
        // Long enough that the workers share the list.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void recordDelayed(uint32_t job)
    {
        slots[job].store(sCollision::getThreadSlot());
        done.fetch_add(1);
    }

    std::atomic<int32_t> slots[64];
    std::atomic<int32_t> done{0};
};

int32_t slotOnNewThread()
{
    int32_t slot = -1;
    std::thread([&] { slot = sCollision::getThreadSlot(); }).join();
    return slot;
}

TEST(CollisionThreadSlot, EveryKindOfThread)
{
    // Without a main system every thread is foreign.
    ASSERT_EQ(sMain::mpInstance, nullptr);
    EXPECT_EQ(sCollision::getThreadSlot(), sCollision::kSharedSlot);

    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(sMain::kMaxJobThreads);
    main->updateFrameTimer();
    EXPECT_EQ(sCollision::getThreadSlot(), 0);
    EXPECT_EQ(slotOnNewThread(), sCollision::kSharedSlot);

    SlotRecorder recorder;
    constexpr uint32_t kJobs = 64;
    for (uint32_t i = 0; i < kJobs; ++i) {
        recorder.slots[i] = -1;
        main->addJob<&SlotRecorder::record>(&recorder, i);
    }
    main->runJobs();
    std::set<int32_t> jobSlots;
    for (uint32_t i = 0; i < kJobs; ++i) {
        const int32_t slot = recorder.slots[i].load();
        EXPECT_GE(slot, 0);
        EXPECT_LT(slot, int32_t(sMain::kMaxJobThreads));
        jobSlots.insert(slot);
    }
    EXPECT_GT(jobSlots.size(), 1u) << "the workers ran some jobs";

    // Delay-job threads: 17 to 23, the eighth takes 16.
    const uint32_t delayed = main->getDelayJobThreadNum() * 8;
    for (uint32_t i = 0; i < delayed; ++i)
        ASSERT_NE(main->addDelayJob<&SlotRecorder::recordDelayed>(&recorder, i), sMain::kDelayJobRefused);
    while (recorder.done.load() < int32_t(delayed))
        std::this_thread::yield();
    for (uint32_t i = 0; i < delayed; ++i) {
        const int32_t slot = recorder.slots[i].load();
        EXPECT_GE(slot, 16) << i;
        EXPECT_LE(slot, 23) << i;
    }

    // Registered threads take 24 + their entry.
    gRegisteredThreads.clear();
    std::vector<int32_t> registered(3, -1);
    std::vector<std::thread> threads;
    std::atomic<int32_t> entered{0};
    platform::Event go(true, false);
    for (size_t i = 0; i < registered.size(); ++i) {
        threads.emplace_back([&, i] {
            while (entered.load() != int32_t(i))
                std::this_thread::yield();
            ASSERT_TRUE(gRegisteredThreads.add(platform::currentThreadId()));
            entered.fetch_add(1);
            go.wait();
            registered[i] = sCollision::getThreadSlot();
        });
    }
    while (entered.load() != int32_t(registered.size()))
        std::this_thread::yield();
    go.set();
    for (std::thread& t : threads)
        t.join();
    gRegisteredThreads.clear();
    EXPECT_EQ(registered, (std::vector<int32_t>{24, 25, 26}));
    EXPECT_EQ(slotOnNewThread(), sCollision::kSharedSlot);
}

TEST(CollisionThreadSlot, RegisteredTableRefusesBeyondItsRoom)
{
    gRegisteredThreads.clear();
    for (uint32_t i = 0; i < cRegisteredThreads::kCapacity; ++i)
        ASSERT_TRUE(gRegisteredThreads.add(1000 + i));
    EXPECT_FALSE(gRegisteredThreads.add(5));
    EXPECT_EQ(gRegisteredThreads.find(1000 + 255), 255);
    EXPECT_EQ(gRegisteredThreads.find(5), -1);
    gRegisteredThreads.clear();
}

#ifndef NDEBUG
TEST(CollisionThreadSlotDeathTest, TwoForeignThreadsInTheSharedSlotStop)
{
    EXPECT_DEATH(
        {
            platform::Event inside(true, false);
            platform::Event release(true, false);
            std::thread first([&] {
                cSharedSlotGuard guard(sCollision::kSharedSlot);
                inside.set();
                release.wait();
            });
            inside.wait();
            std::thread second([] { cSharedSlotGuard guard(sCollision::kSharedSlot); });
            second.join();
            release.set();
            first.join();
        },
        "shared thread slot");
}
#endif

TEST(CollisionThreadSlot, SharedSlotTakenInTurnsOrNestedIsFine)
{
    for (int i = 0; i < 3; ++i) {
        std::thread([] {
            cSharedSlotGuard outer(sCollision::kSharedSlot);
            cSharedSlotGuard inner(sCollision::kSharedSlot);
            cSharedSlotGuard other(3);
        }).join();
    }
    SUCCEED();
}

} // namespace
