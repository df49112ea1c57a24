#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/framework/sync_point.h"
#include "tests/engine/core/base/test_allocator.h"

namespace {

// Records the calls made on it; valid until killed.
class Target : public KxObject {
public:
    bool isValid() override { return mbAlive; }
    void record(int32_t value) { mCalls.push_back(value); }

    bool mbAlive = true;
    std::vector<int32_t> mCalls;
};

std::vector<int32_t> gPlainCalls;
void recordPlain(int32_t value)
{
    gPlainCalls.push_back(value);
}

TEST(SyncPoint, PoolTakesAPowerOfTwoSplitBetweenTheSixPoints)
{
    const struct {
        uint32_t bytes;
        bool created;
        uint32_t poolSize;
        uint32_t perPoint;
    } cases[] = {
        {0, false, 0, 0},  {15, true, 0, 0},     {100, true, 4, 0},
        {128, true, 8, 1}, {1600, true, 64, 10}, {24576, true, 1024, 170},
    };
    for (const auto& c : cases) {
        sSyncPoint points;
        EXPECT_EQ(points.createPool(c.bytes), c.created) << c.bytes;
        EXPECT_EQ(points.getPoolSize(), c.poolSize) << c.bytes;
        EXPECT_EQ(points.getEntriesPerPoint(), c.perPoint) << c.bytes;
        EXPECT_EQ(points.getCurrentPoint(), -1);
    }
}

TEST(SyncPoint, PoolThatCannotBeAllocatedLeavesNoPool)
{
    TestAllocator failing;
    failing.failing = true;
    ScopedRecordAllocator scope(sSyncPoint::DTI(), &failing);
    sSyncPoint points;
    EXPECT_FALSE(points.createPool(1600));
    EXPECT_EQ(points.getEntriesPerPoint(), 0u);
    EXPECT_FALSE(points.queue<&recordPlain>(0, int32_t(1)));
    points.run(0); // nothing to run, nothing to touch
}

TEST(SyncPoint, QueuedCallsRunInOrderAtTheirPointOnly)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    Target target;
    gPlainCalls.clear();
    EXPECT_TRUE(points.queue<&Target::record>(2, &target, int32_t(1)));
    EXPECT_TRUE(points.queue<&recordPlain>(2, int32_t(2)));
    EXPECT_TRUE(points.queue<&Target::record>(2, &target, int32_t(3)));
    EXPECT_TRUE(points.queue<&Target::record>(4, &target, int32_t(9)));

    points.run(1);
    EXPECT_TRUE(target.mCalls.empty());
    points.run(2);
    EXPECT_EQ(target.mCalls, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(gPlainCalls, (std::vector<int32_t>{2}));
    EXPECT_EQ(points.getCurrentPoint(), 2);
    // A ring runs once: nothing is left for its next turn.
    points.run(2);
    EXPECT_EQ(target.mCalls.size(), 2u);
    points.run(4);
    EXPECT_EQ(target.mCalls.back(), 9);
}

TEST(SyncPoint, CallOnAnObjectNoLongerValidIsDropped)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    Target killed, alive;
    ASSERT_TRUE(points.queue<&Target::record>(1, &killed, int32_t(1)));
    ASSERT_TRUE(points.queue<&Target::record>(1, &alive, int32_t(2)));
    killed.mbAlive = false;
    points.run(1);
    EXPECT_TRUE(killed.mCalls.empty());
    EXPECT_EQ(alive.mCalls, (std::vector<int32_t>{2}));
    // The dropped entry is gone, not retried.
    killed.mbAlive = true;
    points.run(1);
    EXPECT_TRUE(killed.mCalls.empty());
}

TEST(SyncPoint, FullRingRefusesAndKeepsEveryWaitingCall)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600)); // 10 per point
    Target target;
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_TRUE(points.queue<&Target::record>(3, &target, i));
    EXPECT_FALSE(points.queue<&Target::record>(3, &target, int32_t(10)));
    points.run(3);
    ASSERT_EQ(target.mCalls.size(), 10u);
    EXPECT_EQ(target.mCalls.front(), 0);
    EXPECT_EQ(target.mCalls.back(), 9);
}

TEST(SyncPoint, RingWrapsAroundItsEnd)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    Target target;
    for (int32_t round = 0; round < 5; ++round) {
        for (int32_t i = 0; i < 7; ++i)
            ASSERT_TRUE(points.queue<&Target::record>(5, &target, round * 10 + i));
        points.run(5);
    }
    ASSERT_EQ(target.mCalls.size(), 35u);
    for (int32_t round = 0; round < 5; ++round)
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_EQ(target.mCalls[round * 7 + i], round * 10 + i);
}

class Requeuer : public KxObject {
public:
    void again(int32_t value)
    {
        calls.push_back(value);
        if (value < 3)
            points->queue<&Requeuer::again>(0, this, value + 1);
    }
    sSyncPoint* points = nullptr;
    std::vector<int32_t> calls;
};

TEST(SyncPoint, CallQueuedWhileItsPointRunsWaitsForTheNextTurn)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    Requeuer requeuer;
    requeuer.points = &points;
    ASSERT_TRUE(points.queue<&Requeuer::again>(0, &requeuer, int32_t(0)));
    points.run(0);
    EXPECT_EQ(requeuer.calls, (std::vector<int32_t>{0}));
    points.run(0);
    points.run(0);
    points.run(0);
    EXPECT_EQ(requeuer.calls, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(SyncPoint, PointOutsideTheSixIsRefused)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    EXPECT_FALSE(points.queue<&recordPlain>(-1, int32_t(0)));
    EXPECT_FALSE(points.queue<&recordPlain>(6, int32_t(0)));
    points.run(6);
    EXPECT_EQ(points.getCurrentPoint(), -1);
}

TEST(SyncPoint, ScopeRunsThePointOnlyWhenTheSystemExists)
{
    gPlainCalls.clear();
    ASSERT_EQ(sSyncPoint::mpInstance, nullptr);
    {
        cSyncPointScope scope(1);
    }

    sSyncPoint* points = new sSyncPoint;
    ASSERT_TRUE(points->createPool(24576));
    ASSERT_TRUE(points->queue<&recordPlain>(1, int32_t(7)));
    sSyncPoint::mpInstance = points;
    {
        cSyncPointScope scope(1);
    }
    EXPECT_EQ(gPlainCalls, (std::vector<int32_t>{7}));
    delete points;
    EXPECT_EQ(sSyncPoint::mpInstance, nullptr);
}

TEST(SyncPoint, RegistersThePoolSizeAndTheSixRings)
{
    sSyncPoint points;
    ASSERT_TRUE(points.createPool(1600));
    Target target;
    ASSERT_TRUE(points.queue<&Target::record>(2, &target, int32_t(0)));
    KxPropertyList list;
    points.registerProperties(&list);
    ASSERT_NE(list.find("Pool size"), nullptr);
    EXPECT_EQ(list.find("Pool size")->getU32(), 64u);
    KxProperty* rings = list.find("mCallbackInfo");
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->getCount(), 6u);
    rings->mIndex = 2;
    KxPropertyList ring;
    rings->getData()->registerProperties(&ring);
    EXPECT_EQ(ring.find("mCallbackWPtr")->getU32(), 1u);
    EXPECT_EQ(ring.find("mCallbackRPtr")->getU32(), 0u);
}

} // namespace
