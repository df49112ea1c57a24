#include "engine/core/memory/block_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kMiB = 1u << 20;

class BlockAllocatorTest : public ::testing::Test {
protected:
    void TearDown() override { delete mAllocator; }

    KxBlockAllocator& make(uint32_t size, uint16_t attr = 0)
    {
        mAllocator = new KxBlockAllocator;
        EXPECT_TRUE(mAllocator->initialize("Blocks", 0, size, attr));
        return *mAllocator;
    }

    // Every block, in the order handed out.
    std::vector<std::byte*> takeAll()
    {
        std::vector<std::byte*> blocks;
        while (void* p = mAllocator->allocate(mAllocator->getBlockSize(), 16))
            blocks.push_back(static_cast<std::byte*>(p));
        return blocks;
    }

    KxBlockAllocator* mAllocator = nullptr;
};

TEST_F(BlockAllocatorTest, OneMebibyteRegionHolds1020BlocksClearOfTheFreeStack)
{
    KxBlockAllocator& a = make(kMiB);
    EXPECT_EQ(a.getBlockSize(), 1024u);
    EXPECT_EQ(a.getBlockNum(), 1020u);
    EXPECT_EQ(a.getEmptyPt(), 1020u);
    // 4,096 stack slots' worth of bytes come off the end (4,080 in use).
    EXPECT_EQ(a.getTotalSize(), kMiB - 4096);
    EXPECT_EQ(a.getUsedSize(), 0u);

    std::vector<std::byte*> blocks = takeAll();
    ASSERT_EQ(blocks.size(), 1020u);
    EXPECT_EQ(a.getEmptyPt(), 0u);
    EXPECT_EQ(a.getUsedSize(), 1020u * 1024);
    const std::byte* low = *std::min_element(blocks.begin(), blocks.end());
    for (std::byte* block : blocks) {
        EXPECT_EQ((block - low) % 1024, 0);
        EXPECT_LT(block - low, 1020 * 1024);
    }
    EXPECT_EQ(std::set<std::byte*>(blocks.begin(), blocks.end()).size(), 1020u);

    // Filling every block whole must leave the free stack intact.
    for (std::byte* block : blocks)
        std::memset(block, 0xEE, 1024);
    for (std::byte* block : blocks)
        a.free(block);
    std::vector<std::byte*> again = takeAll();
    std::sort(blocks.begin(), blocks.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, blocks);
}

TEST_F(BlockAllocatorTest, RequestsUpToTheBlockSizeAreServed)
{
    KxBlockAllocator& a = make(64 * 1024);
    const struct {
        uint32_t size;
        bool served;
    } cases[] = {{0, true}, {1, true}, {1024, true}, {1025, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        void* p = a.allocate(c.size, 16);
        EXPECT_EQ(p != nullptr, c.served) << c.size;
        if (p) {
            EXPECT_EQ(a.sizeOf(p), 1024u);
            a.free(p);
        }
    }
    EXPECT_EQ(a.getUsedSize(), 0u);
    EXPECT_EQ(a.getMaxUsedSize(), 1024u);
}

TEST_F(BlockAllocatorTest, FreesInAnyOrderReturnToTheInitialState)
{
    KxBlockAllocator& a = make(256 * 1024);
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::byte*> blocks = takeAll();
        ASSERT_EQ(blocks.size(), a.getBlockNum());
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (std::byte* block : blocks)
            a.free(block);
        EXPECT_EQ(a.getEmptyPt(), a.getBlockNum());
        EXPECT_EQ(a.getUsedSize(), 0u);
        EXPECT_EQ(a.getMaxUsedSize(), a.getBlockNum() * 1024);
    }
}

TEST_F(BlockAllocatorTest, AlignmentIsHonouredOrRefused)
{
    // A caller's region at a 64-byte boundary with 96-byte blocks: every
    // block is 32-aligned, none is known to be 64-aligned.
    alignas(1024) static std::byte region[8192];
    const struct {
        uint32_t blockSize;
        uint32_t align;
        bool served;
    } cases[] = {{1024, 64, true}, {1024, 1024, true}, {1024, 0, true}, {96, 32, true},
                 {96, 64, false},  {1024, 48, false},  {96, 3, false}};
    for (const auto& c : cases) {
        auto* a = new KxBlockAllocator;
        ASSERT_TRUE(a->initializeWithBlockSize("Aligned", 0, sizeof(region), c.blockSize, region, 0));
        for (int i = 0; i < 3; ++i) {
            void* p = a->allocate(16, c.align);
            EXPECT_EQ(p != nullptr, c.served) << c.blockSize << " " << c.align;
            if (p && c.align) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
            }
        }
        delete a;
    }
}

TEST_F(BlockAllocatorTest, GivenRegionIsUsedAndLeftToTheCaller)
{
    alignas(16) static std::byte region[4096];
    auto* a = new KxBlockAllocator;
    ASSERT_TRUE(a->initializeWithBlockSize("Given", 0, sizeof(region), 100, region, 0x80));
    EXPECT_EQ(a->getAttr(), 0x84);
    // 4096 - 40 slots * 4 = 3936 usable bytes: 39 blocks of 100.
    EXPECT_EQ(a->getBlockNum(), 39u);
    std::vector<void*> blocks;
    while (void* p = a->allocate(100, 4))
        blocks.push_back(p);
    ASSERT_EQ(blocks.size(), 39u);
    for (void* p : blocks) {
        EXPECT_GE(static_cast<std::byte*>(p), region);
        EXPECT_LE(static_cast<std::byte*>(p) + 100, region + 3936);
    }
    delete a;
    // Still the caller's memory: writing it is fine.
    std::memset(region, 1, sizeof(region));

    // The slot-5 form keeps the attributes it is given.
    make(4096, 0x02);
    EXPECT_EQ(mAllocator->getAttr(), 0x02);
}

TEST_F(BlockAllocatorTest, ZeroBlockSizeIsRefused)
{
    mAllocator = new KxBlockAllocator;
    EXPECT_FALSE(mAllocator->initializeWithBlockSize("Zero", 0, 4096, 0, nullptr, 0));
    EXPECT_TRUE(mAllocator->initialize("Once", 0, 4096, 0));
}

using BlockAllocatorDeathTest = BlockAllocatorTest;

// The pointers every allocator refuses are in the allocator contract test.
TEST_F(BlockAllocatorDeathTest, PointersPastTheBlocksAreRefusedBeforeAnythingChanges)
{
    KxBlockAllocator& a = make(64 * 1024);
    // The first block handed out is the highest.
    auto* live = static_cast<std::byte*>(a.allocate(16, 16));
    std::byte* region = live - (a.getBlockNum() - 1) * 1024;
    const struct {
        const char* what;
        void* p;
    } cases[] = {
        {"past the last block", live + 1024},
        {"the free stack", region + a.getTotalSize()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.sizeOf(c.p), 0u) << c.what;
        EXPECT_DEBUG_DEATH(a.free(c.p), "does not own") << c.what;
        EXPECT_EQ(a.getEmptyPt(), a.getBlockNum() - 1) << c.what;
        EXPECT_EQ(a.getUsedSize(), 1024u) << c.what;
    }
    // With every block back, one more free would overflow the stack.
    a.free(live);
    EXPECT_DEBUG_DEATH(a.free(live), "does not own");
    EXPECT_EQ(a.getEmptyPt(), a.getBlockNum());
    EXPECT_EQ(a.getUsedSize(), 0u);
}

} // namespace
