#include "engine/collision/work_pool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/collision/collision_system.h"
#include "engine/core/object/object.h"

namespace {

constexpr uint32_t kPage = 832;

class WorkPool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mPool.create(sCollision::DTI().getAllocator(), 10 * kPage, kPage)); }

    uint32_t pageOf(const cWorkPool::Holder& h) const
    {
        return uint32_t((static_cast<const uint8_t*>(h.mpBuffer) - mPool.getStorage()) / kPage);
    }
    // Takes a run of pages pages.
    cWorkPool::Holder take(uint32_t pages)
    {
        cWorkPool::Holder h;
        EXPECT_TRUE(mPool.alloc(&h, 0, pages * kPage));
        return h;
    }

    cWorkPool mPool;
};

TEST_F(WorkPool, FreeMergesWithTheFollowingRunOnly)
{
    cWorkPool::Holder a = take(2), b = take(3), c = take(1);
    ASSERT_EQ(pageOf(a), 0u);
    ASSERT_EQ(pageOf(b), 2u);
    ASSERT_EQ(pageOf(c), 5u);
    EXPECT_EQ(mPool.getRun(6).mLength, 4u);

    mPool.free(&a);
    EXPECT_EQ(a.mpBuffer, nullptr);
    EXPECT_EQ(mPool.getRun(0).mLength, 2u) << "b is in use: nothing to join";
    mPool.free(&c);
    EXPECT_EQ(mPool.getRun(5).mLength, 5u) << "c joined the free run after it";
    EXPECT_EQ(mPool.getRun(5).mFreeBytes, 5u * kPage);
    mPool.free(&b);
    EXPECT_EQ(mPool.getRun(2).mLength, 8u) << "b joined c's run";
    EXPECT_EQ(mPool.getRun(0).mLength, 2u) << "never the run before";
    EXPECT_EQ(mPool.getRun(0).mInUse, 0u);

    // A request larger than any single run still finds the joined pages.
    cWorkPool::Holder all;
    EXPECT_TRUE(mPool.alloc(&all, 0, 10 * kPage));
    EXPECT_EQ(pageOf(all), 0u);
    EXPECT_FALSE(mPool.alloc(&a, 0, 1)) << "the pool is full";
    EXPECT_EQ(a.mpBuffer, nullptr);
}

TEST_F(WorkPool, GrowsInPlaceOrMovesKeepingTheBytes)
{
    cWorkPool::Holder a = take(1);
    std::memset(a.mpBuffer, 0x5A, kPage);
    void* first = a.mpBuffer;
    // In place: the pages after it are free.
    ASSERT_TRUE(mPool.alloc(&a, kPage, kPage));
    EXPECT_EQ(a.mpBuffer, first);
    EXPECT_EQ(mPool.getRun(0).mLength, 2u);

    cWorkPool::Holder b = take(1);
    ASSERT_EQ(pageOf(b), 2u);
    // Blocked by b: the buffer moves, its bytes come along, its pages free.
    ASSERT_TRUE(mPool.alloc(&a, 2 * kPage, 1));
    EXPECT_EQ(pageOf(a), 3u);
    EXPECT_EQ(mPool.getRun(3).mLength, 3u);
    EXPECT_EQ(static_cast<uint8_t*>(a.mpBuffer)[kPage - 1], 0x5A);
    EXPECT_EQ(mPool.getRun(0).mInUse, 0u);
    EXPECT_EQ(mPool.getRun(0).mLength, 2u);

    // Too big to move anywhere: refused, the holder unchanged.
    void* before = a.mpBuffer;
    EXPECT_FALSE(mPool.alloc(&a, 3 * kPage, 6 * kPage));
    EXPECT_EQ(a.mpBuffer, before);
    EXPECT_EQ(mPool.getRun(3).mLength, 3u);
    EXPECT_EQ(mPool.getRun(6).mInUse, 0u);
}

TEST_F(WorkPool, GrowthUsesSpareBytesThenMergesOnlyBehindTheNewestRun)
{
    // 100 bytes in one page: the rest of the page is spare.
    cWorkPool::Holder a;
    ASSERT_TRUE(mPool.alloc(&a, 0, 100));
    void* first = a.mpBuffer;
    ASSERT_TRUE(mPool.alloc(&a, 100, kPage - 100));
    EXPECT_EQ(a.mpBuffer, first);
    EXPECT_EQ(mPool.getRun(0).mLength, 1u);
    EXPECT_EQ(mPool.getRun(0).mFreeBytes, 0u);

    // b is the newest run now: a cannot grow into the free pages behind b,
    // and b can grow into those behind itself.
    cWorkPool::Holder b;
    ASSERT_TRUE(mPool.alloc(&b, 0, kPage));
    ASSERT_EQ(pageOf(b), 1u);
    ASSERT_TRUE(mPool.alloc(&b, kPage, 2 * kPage));
    EXPECT_EQ(pageOf(b), 1u) << "merged in place";
    EXPECT_EQ(mPool.getRun(1).mLength, 3u);
    EXPECT_EQ(mPool.getRun(4).mInUse, 0u);
    EXPECT_EQ(mPool.getRun(4).mLength, 6u);

    // a (not the newest) with free pages right behind it moves instead.
    cWorkPool::Holder c;
    ASSERT_TRUE(mPool.alloc(&c, 0, 1));
    mPool.free(&b);
    std::memset(a.mpBuffer, 0x3C, kPage);
    ASSERT_TRUE(mPool.alloc(&a, kPage, 1));
    EXPECT_EQ(pageOf(a), 1u) << "first fit: the freed pages behind a";
    EXPECT_EQ(static_cast<uint8_t*>(a.mpBuffer)[kPage - 1], 0x3C);
    EXPECT_EQ(mPool.getRun(0).mInUse, 0u) << "the old run is free";

    // A buffer that is not the pool's neither grows nor is freed.
    uint8_t outside[16];
    cWorkPool::Holder foreign{outside, 3};
    EXPECT_FALSE(mPool.alloc(&foreign, 16, 16));
    EXPECT_EQ(foreign.mpBuffer, outside);
    mPool.free(&foreign);
    EXPECT_EQ(foreign.mpBuffer, nullptr);
    EXPECT_EQ(mPool.getRun(1).mInUse, 1u);
}

TEST_F(WorkPool, FirstFitJoinsFreeRunsItPasses)
{
    cWorkPool::Holder runs[5];
    for (cWorkPool::Holder& h : runs)
        h = take(2);
    // Freed front to back, each run stays alone: free never joins backwards
    // and its follower is still in use.
    for (int i = 0; i < 3; ++i)
        mPool.free(&runs[i]);
    EXPECT_EQ(mPool.getRun(0).mLength, 2u);
    void* block = mPool.allocBlocks(5 * kPage + 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block, mPool.getStorage()) << "the three runs joined during the search";
    EXPECT_EQ(mPool.getRun(0).mLength, 6u);
    EXPECT_EQ(mPool.getRun(0).mFreeBytes, kPage - 1);
    EXPECT_EQ(mPool.allocBlocks(1), nullptr) << "full";
}

TEST(WorkPoolSize, FreeBytesOfALongRunKeepAllBits)
{
    cWorkPool pool;
    ASSERT_TRUE(pool.create(sCollision::DTI().getAllocator(), 0x20000, kPage));
    EXPECT_EQ(pool.getPageCount(), 157u);
    EXPECT_EQ(pool.getRun(0).mFreeBytes, 157u * kPage) << "130,624 bytes do not fit 16 bits";
    cWorkPool::Holder h;
    ASSERT_TRUE(pool.alloc(&h, 0, 100 * kPage));
    pool.free(&h);
    EXPECT_EQ(pool.getRun(0).mFreeBytes, 157u * kPage);
}

TEST(WorkPoolSize, SystemFormsNeedASystem)
{
    cWorkPool::Holder h;
    h.mCount = 3;
    sCollision::freeWork(&h);
    EXPECT_EQ(h.mCount, 3u) << "nothing without a collision system";
    sCollision system;
    ASSERT_TRUE(system.allocWork(&h, 0, 16));
    h.mCount = 1;
    sCollision::freeWork(&h);
    EXPECT_EQ(h.mCount, 0u);
    EXPECT_EQ(h.mpBuffer, nullptr);
    EXPECT_EQ(system.getWorkPool().getRun(0).mLength, 157u);
}

} // namespace
