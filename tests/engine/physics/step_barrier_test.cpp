#include "engine/physics/step_barrier.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/step_callbacks.h"

namespace {

using nPhysics::StepBarrier;
using nPhysics::StepCallbacks;

TEST(PhysicsStepBarrier, ReleasesOnlyWhenTheLastArrivesAndRunsAgainAtOnce)
{
    StepBarrier barrier;
    barrier.setParticipants(3);
    std::atomic<int> passed{0};
    std::vector<std::thread> early;
    for (int i = 0; i < 2; ++i) {
        early.emplace_back([&] {
            barrier.wait();
            ++passed;
            barrier.wait();
            ++passed;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(passed.load(), 0);
    barrier.wait();
    barrier.wait();
    for (std::thread& t : early)
        t.join();
    EXPECT_EQ(passed.load(), 4);
}

TEST(PhysicsStepBarrier, OneParticipantNeverBlocks)
{
    StepBarrier barrier;
    barrier.setParticipants(1);
    for (int i = 0; i < 5; ++i)
        barrier.wait();
    SUCCEED();
}

void countCall(void* data)
{
    ++*static_cast<int*>(data);
}

void otherCall(void*) {}

TEST(PhysicsStepCallbacks, GrowsByDoublingAndRemovesTheFirstEqualPairByMovingTheLast)
{
    StepCallbacks callbacks;
    int data[25] = {};
    for (int& d : data)
        callbacks.add(&d, &countCall);
    EXPECT_EQ(callbacks.getCount(), 25u);
    EXPECT_EQ(callbacks.getCapacity(), 40u);

    // Both words must match.
    EXPECT_FALSE(callbacks.remove(&data[3], &otherCall));
    EXPECT_FALSE(callbacks.remove(nullptr, &countCall));
    EXPECT_TRUE(callbacks.remove(&data[3], &countCall));
    EXPECT_EQ(callbacks.getCount(), 24u);
    EXPECT_EQ(callbacks.get(3).mpUserData, &data[24]);

    // A pair added twice is removed one at a time.
    callbacks.add(&data[0], &countCall);
    EXPECT_TRUE(callbacks.remove(&data[0], &countCall));
    EXPECT_TRUE(callbacks.remove(&data[0], &countCall));
    EXPECT_FALSE(callbacks.remove(&data[0], &countCall));
    for (uint32_t i = 0; i < callbacks.getCount(); ++i)
        callbacks.get(i).mpFunction(callbacks.get(i).mpUserData);
    EXPECT_EQ(data[0] + data[3], 0);
    EXPECT_EQ(data[1] + data[24], 2);
}

} // namespace
