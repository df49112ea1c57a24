#include "engine/network/session/net_block_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/network/session/net_block_pool.h"

namespace {

using nNetwork::BlockBuffer;
using nNetwork::BlockPool;
using nNetwork::BlockQueue;

// 16-byte aligned memory for a pool.
struct Region {
    explicit Region(uint32_t size) : bytes(new (std::align_val_t(16)) uint8_t[size]), size(size) {}
    ~Region() { operator delete[](bytes, std::align_val_t(16)); }
    uint8_t* bytes;
    uint32_t size;
};

TEST(BlockPool, OneMebibyteGivesItsRingAndUsableBlocks)
{
    Region region(1 << 20);
    BlockPool pool;
    pool.setup(region.bytes, region.size);
    EXPECT_EQ(pool.getRingLength(), 1024u);
    EXPECT_EQ(pool.getBlockCount(), 1020u);
    EXPECT_EQ(pool.getFreeCount(), 1020u);
    // Blocks start after the ring, each its own, until none is left.
    std::vector<void*> taken;
    while (void* b = pool.getBlock())
        taken.push_back(b);
    ASSERT_EQ(taken.size(), 1020u);
    EXPECT_EQ(taken.front(), region.bytes + 4096);
    EXPECT_EQ(taken.back(), region.bytes + 4096 + 1019 * 1024);
    pool.putBlock(region.bytes + 5);         // not a block
    pool.putBlock(region.bytes + (1 << 20)); // past the end
    EXPECT_EQ(pool.getFreeCount(), 0u);
    for (void* b : taken)
        pool.putBlock(b);
    EXPECT_EQ(pool.getFreeCount(), 1020u);
    // The ring wraps: blocks keep coming back.
    for (int round = 0; round < 3000; ++round) {
        void* b = pool.getBlock();
        ASSERT_NE(b, nullptr);
        pool.putBlock(b);
    }
    EXPECT_EQ(pool.getFreeCount(), 1020u);
}

TEST(BlockPool, SetUpOnceAndNeverOnTooLittle)
{
    Region region(8192);
    BlockPool pool;
    pool.setup(region.bytes, 1000);
    EXPECT_FALSE(pool.isSetUp());
    pool.setup(region.bytes, 8192);
    const uint32_t blocks = pool.getBlockCount();
    pool.setup(region.bytes, 4096);
    EXPECT_EQ(pool.getBlockCount(), blocks);
    EXPECT_EQ(blocks, 7u);
}

struct BlockQueueTest : ::testing::Test {
    BlockQueueTest() : region(64 * 1024) { pool.setup(region.bytes, region.size); }
    std::vector<uint8_t> pattern(uint32_t n, uint8_t seed)
    {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i)
            v[i] = uint8_t(seed + i * 7);
        return v;
    }
    Region region;
    BlockPool pool;
};

TEST_F(BlockQueueTest, FourPositionBufferHoldsAtMost2047Bytes)
{
    uint32_t table[4];
    BlockBuffer buffer;
    ASSERT_TRUE(buffer.attach(&pool, 4, table));
    EXPECT_TRUE(buffer.reserve(2047));
    EXPECT_FALSE(buffer.reserve(2048));
    const auto bytes = pattern(2047, 3);
    buffer.write(bytes.data(), 2047, buffer.getWriteOffset());
    buffer.advanceWrite(2047);
    EXPECT_FALSE(buffer.reserve(1));
    // Read most of it: room comes back, across the ring's end.
    std::vector<uint8_t> out(2000);
    ASSERT_TRUE(buffer.consume(out.data(), 2000));
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), 2000), 0);
    EXPECT_FALSE(buffer.consume(nullptr, 48));
    for (int round = 0; round < 20; ++round) {
        const auto more = pattern(1500, uint8_t(round));
        ASSERT_TRUE(buffer.reserve(1500)) << round;
        buffer.write(more.data(), 1500, buffer.getWriteOffset());
        buffer.advanceWrite(1500);
        std::vector<uint8_t> back(1547);
        ASSERT_TRUE(buffer.consume(back.data(), 1500)) << round;
        ASSERT_TRUE(buffer.consume(nullptr, 0));
        EXPECT_EQ(buffer.getLength(), 47u);
        std::vector<uint8_t> tail(47);
        buffer.read(tail.data(), 47, buffer.getReadOffset());
        EXPECT_EQ(std::memcmp(tail.data(), more.data() + 1500 - 47, 47), 0) << round;
        // Keep 47 bytes of this round's data for the next.
    }
    buffer.detach();
    EXPECT_EQ(pool.getFreeCount(), pool.getBlockCount());
}

TEST_F(BlockQueueTest, BufferWithoutTableUsesABlockOf256Positions)
{
    const uint32_t before = pool.getFreeCount();
    BlockQueue queue;
    ASSERT_TRUE(queue.attach(&pool, 0, nullptr));
    EXPECT_EQ(queue.getBlockMax(), 256u);
    EXPECT_EQ(pool.getFreeCount(), before - 1);
    queue.detach();
    EXPECT_EQ(pool.getFreeCount(), before);
}

// A table taken from the pool is one block: its 256 positions must fit in
// it, or a long queue writes into the blocks next to its table.
TEST(BlockQueueLong, QueueOf250BlocksLeavesEveryOtherBlockAlone)
{
    Region region(1 << 20);
    BlockPool pool;
    pool.setup(region.bytes, region.size);
    BlockQueue first, second;
    ASSERT_TRUE(first.attach(&pool, 0, nullptr));
    ASSERT_TRUE(second.attach(&pool, 0, nullptr));
    std::vector<uint8_t> record(1000);
    for (int32_t n = 0; n < 250; ++n) {
        std::iota(record.begin(), record.end(), uint8_t(n));
        ASSERT_TRUE(second.push(record.data(), uint32_t(record.size()))) << n;
    }
    for (int32_t n = 0; n < 250; ++n) {
        std::fill(record.begin(), record.end(), uint8_t(0xEE));
        ASSERT_TRUE(first.push(record.data(), uint32_t(record.size()))) << n;
    }
    for (int32_t n = 0; n < 250; ++n) {
        std::vector<uint8_t> out(1000), expected(1000);
        std::iota(expected.begin(), expected.end(), uint8_t(n));
        ASSERT_EQ(second.popInto(out.data(), uint32_t(out.size())), 1000) << n;
        ASSERT_EQ(out, expected) << n;
    }
    first.detach();
    second.detach();
    EXPECT_EQ(pool.getFreeCount(), pool.getBlockCount());
}

TEST_F(BlockQueueTest, RecordsComeBackInOrderAndPoppingReturnsEveryBlock)
{
    const uint32_t before = pool.getFreeCount();
    BlockQueue queue;
    ASSERT_TRUE(queue.attach(&pool, 0, nullptr));
    const uint32_t sizes[] = {0, 1, 1020, 1021, 3000, 17, 1024};
    for (uint32_t i = 0; i < std::size(sizes); ++i)
        ASSERT_TRUE(queue.push(pattern(sizes[i], uint8_t(i)).data(), sizes[i]));
    EXPECT_EQ(queue.getCount(), int32_t(std::size(sizes)));
    EXPECT_GT(queue.getBlockCount(), 5u);
    // The cursor walks forward and back.
    EXPECT_EQ(queue.seek(4), 3000);
    EXPECT_EQ(queue.seek(6), 1024);
    EXPECT_EQ(queue.seek(2), 1020);
    EXPECT_EQ(queue.seek(7), -1);
    ASSERT_EQ(queue.seek(3), 1021);
    const uint8_t patch[3] = {9, 9, 9};
    EXPECT_TRUE(queue.rewriteCurrent(patch, 3));
    EXPECT_EQ(queue.seek(1), 1);
    EXPECT_FALSE(queue.rewriteCurrent(patch, 3));
    for (uint32_t i = 0; i < std::size(sizes); ++i) {
        std::vector<uint8_t> out(4096);
        ASSERT_EQ(queue.popInto(out.data(), uint32_t(out.size())), int32_t(sizes[i]));
        auto expected = pattern(sizes[i], uint8_t(i));
        if (i == 3)
            std::memcpy(expected.data(), patch, 3);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << i;
    }
    EXPECT_FALSE(queue.pop());
    EXPECT_EQ(queue.popInto(nullptr, 0), -1);
    EXPECT_EQ(queue.getBlockCount(), 0u);
    EXPECT_EQ(pool.getFreeCount(), before - 1); // the table's block
    queue.detach();
    EXPECT_EQ(pool.getFreeCount(), before);
}

// A route removed and opened again detaches and re-attaches its queue: the
// old records and cursor must not outlive the blocks they lay in.
TEST_F(BlockQueueTest, QueueAttachedAgainHoldsNoRecordsOfItsLastUse)
{
    const uint32_t before = pool.getFreeCount();
    BlockQueue queue;
    ASSERT_TRUE(queue.attach(&pool, 0, nullptr));
    const auto record = pattern(1500, 4);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.push(record.data(), 1500));
    ASSERT_TRUE(queue.pop());
    ASSERT_EQ(queue.seek(0), 1500); // a cursor away from offset 0
    queue.detach();
    EXPECT_EQ(queue.getCount(), 0);
    EXPECT_EQ(pool.getFreeCount(), before);
    ASSERT_TRUE(queue.attach(&pool, 0, nullptr));
    EXPECT_EQ(queue.getCount(), 0);
    EXPECT_EQ(queue.seek(0), -1);
    EXPECT_EQ(queue.frontLength(), -1);
    const auto fresh = pattern(10, 9);
    ASSERT_TRUE(queue.push(fresh.data(), 10));
    EXPECT_EQ(queue.getCount(), 1);
    ASSERT_EQ(queue.seek(0), 10);
    uint8_t out[10];
    uint32_t n = sizeof(out);
    ASSERT_TRUE(queue.readCurrent(out, &n));
    EXPECT_EQ(std::memcmp(out, fresh.data(), 10), 0);
    EXPECT_EQ(queue.seek(1), -1);
}

TEST_F(BlockQueueTest, PushFailsWhenThePoolOrRingRunsOut)
{
    BlockQueue queue;
    ASSERT_TRUE(queue.attach(&pool, 0, nullptr));
    const auto record = pattern(1000, 1);
    int32_t pushed = 0;
    while (queue.push(record.data(), 1000))
        ++pushed;
    // 63 blocks in the pool, one is the table.
    EXPECT_EQ(pool.getFreeCount(), 0u);
    EXPECT_GT(pushed, 55);
    queue.reset();
    EXPECT_EQ(queue.getCount(), 0);
    EXPECT_EQ(pool.getFreeCount(), pool.getBlockCount() - 1);
    // Four positions hold 2047 bytes: 1004 held, then a record of 1039
    // bytes and its length word fit, one of 1040 does not.
    uint32_t table[4];
    BlockQueue small;
    ASSERT_TRUE(small.attach(&pool, 4, table));
    const auto big = pattern(1040, 2);
    EXPECT_TRUE(small.push(big.data(), 1000));
    EXPECT_FALSE(small.push(big.data(), 1040));
    EXPECT_TRUE(small.push(big.data(), 1039));
}

} // namespace
