#include "engine/core/memory/ex_heap_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kHeader = KxExHeapAllocator::kHeaderSize;
constexpr uint32_t kRegion = 64 * 1024;

class ExHeapAllocatorTest : public ::testing::Test {
protected:
    void TearDown() override { delete mAllocator; }

    KxExHeapAllocator& make(uint32_t size = kRegion, uint16_t attr = 0)
    {
        delete mAllocator;
        mAllocator = new KxExHeapAllocator;
        EXPECT_TRUE(mAllocator->initialize("ExHeap", 0, size, attr));
        return *mAllocator;
    }

    KxExHeapAllocator::BlockInfo info(void* p)
    {
        KxExHeapAllocator::BlockInfo result{};
        EXPECT_TRUE(mAllocator->getBlockInfo(p, result));
        return result;
    }

    KxExHeapAllocator::ListStats stats(uint16_t group, uint16_t list)
    {
        KxExHeapAllocator::ListStats result{};
        EXPECT_TRUE(mAllocator->getListStats(group, list, result));
        return result;
    }

    KxExHeapAllocator* mAllocator = nullptr;
};

// Without a size it is only registered and serves nothing.
TEST_F(ExHeapAllocatorTest, WithoutASizeItServesNothing)
{
    KxExHeapAllocator& a = make(0);
    EXPECT_EQ(a.allocate(16, 16), nullptr);
    EXPECT_EQ(a.allocateTop(16, 16), nullptr);
}

TEST_F(ExHeapAllocatorTest, HeadersTake56BytesAndSizesRoundUpTo4)
{
    const struct {
        uint32_t size;
        uint32_t rounded;
    } cases[] = {{0, 0}, {1, 4}, {10, 12}, {12, 12}, {13, 16}};
    for (const auto& c : cases) {
        KxExHeapAllocator& a = make();
        auto* first = static_cast<std::byte*>(a.allocate(c.size, 4));
        auto* second = static_cast<std::byte*>(a.allocate(c.size, 4));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(a.sizeOf(first), c.rounded) << c.size;
        EXPECT_EQ(second - first, std::ptrdiff_t(c.rounded + kHeader)) << c.size;
        EXPECT_EQ(a.getUsedSize(), 2 * (c.rounded + kHeader)) << c.size;
    }
}

TEST_F(ExHeapAllocatorTest, LowAndHighEndAllocationsLieAtTheTwoEndsOfAFreshBlock)
{
    for (uint32_t align : {4u, 16u, 64u, 256u}) {
        KxExHeapAllocator& a = make();
        auto* low = static_cast<std::byte*>(a.allocate(100, align));
        auto* high = static_cast<std::byte*>(a.allocateTop(100, align));
        ASSERT_NE(high, nullptr);
        // The region comes from system pages: its start is page-aligned.
        std::byte* start = low - reinterpret_cast<uintptr_t>(low) % 4096;
        std::byte* end = start + kRegion;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(low) % align, 0u) << align;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(high) % align, 0u) << align;
        // Each lies as close to its end as its header and alignment allow.
        EXPECT_GE(low - start, std::ptrdiff_t(kHeader)) << align;
        EXPECT_LT(low - start, std::ptrdiff_t(kHeader + align)) << align;
        EXPECT_LE(high + 100, end) << align;
        EXPECT_GT(high + 100 + align, end) << align;
        EXPECT_TRUE(info(low).fromLowEnd);
        EXPECT_FALSE(info(high).fromLowEnd);
    }
}

TEST_F(ExHeapAllocatorTest, LowEndSplitsOnlyRemaindersOfAtLeast112Bytes)
{
    // A fresh 4,096-byte region is one free block of 4,040 bytes.
    const struct {
        uint32_t remainder;
        bool split;
    } cases[] = {{0, false}, {56, false}, {108, false}, {112, true}, {200, true}};
    for (const auto& c : cases) {
        KxExHeapAllocator& a = make(4096);
        const uint32_t size = 4096 - kHeader - c.remainder;
        ASSERT_NE(a.allocate(size, 4), nullptr) << c.remainder;
        EXPECT_EQ(a.getUsedSize(), kHeader + size) << c.remainder;
        if (c.split) {
            // A free block of the remainder less its header.
            EXPECT_EQ(a.allocate(c.remainder - kHeader + 4, 4), nullptr) << c.remainder;
            EXPECT_NE(a.allocate(c.remainder - kHeader, 4), nullptr) << c.remainder;
        } else {
            // The remainder stayed with the block: no free space at all.
            EXPECT_EQ(a.allocate(0, 4), nullptr) << c.remainder;
            EXPECT_EQ(a.allocateTop(0, 4), nullptr) << c.remainder;
        }
    }
}

TEST_F(ExHeapAllocatorTest, HighEndKeepsTheLowerPartOnlyFrom112Bytes)
{
    const struct {
        uint32_t lowerPart;
        bool kept;
    } cases[] = {{0, false}, {56, false}, {108, false}, {112, true}, {400, true}};
    for (const auto& c : cases) {
        KxExHeapAllocator& a = make(4096);
        // Below the new block: the free block's header and its lower part.
        const uint32_t size = 4096 - 2 * kHeader - c.lowerPart;
        ASSERT_NE(a.allocateTop(size, 4), nullptr) << c.lowerPart;
        if (c.kept) {
            EXPECT_EQ(a.getUsedSize(), kHeader + size) << c.lowerPart;
            EXPECT_EQ(a.allocate(c.lowerPart + 4, 4), nullptr) << c.lowerPart;
            EXPECT_NE(a.allocate(c.lowerPart, 4), nullptr) << c.lowerPart;
        } else {
            // The whole free block went to the new one, its gap included.
            EXPECT_EQ(a.getUsedSize(), 4096u) << c.lowerPart;
            EXPECT_EQ(a.allocate(0, 4), nullptr) << c.lowerPart;
        }
    }
}

TEST_F(ExHeapAllocatorTest, FreesInAnyOrderMergeBackIntoOneBlock)
{
    KxExHeapAllocator& a = make();
    std::mt19937 random(3);
    std::uniform_int_distribution<uint32_t> size(0, 1500);
    const uint32_t aligns[] = {4, 16, 64, 256};
    for (int round = 0; round < 6; ++round) {
        std::vector<void*> blocks;
        for (;;) {
            const uint32_t align = aligns[random() % 4];
            void* p = random() % 2 ? a.allocate(size(random), align) : a.allocateTop(size(random), align);
            if (!p)
                break;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            blocks.push_back(p);
        }
        ASSERT_GT(blocks.size(), 10u);
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (void* p : blocks)
            a.free(p);
        EXPECT_EQ(a.getUsedSize(), 0u);
        // One free block over the whole region again.
        EXPECT_EQ(a.allocate(kRegion - kHeader + 4, 4), nullptr);
        void* all = a.allocate(kRegion - kHeader, 4);
        ASSERT_NE(all, nullptr);
        a.free(all);
    }
    EXPECT_EQ(a.getMaxUsedSize(), kRegion);
}

TEST_F(ExHeapAllocatorTest, HeadersRecordTheCallersValuesAndTheGeneration)
{
    KxExHeapAllocator& a = make();
    a.setGeneration(7);
    void* first = a.allocate(10, 4, 0x1234, 0x7FFFF);
    a.setGeneration(0xFFFF);
    void* second = a.allocateTop(20, 16, 99, 5);
    const KxExHeapAllocator::BlockInfo one = info(first);
    const KxExHeapAllocator::BlockInfo two = info(second);
    EXPECT_EQ(one.size, 12u);
    EXPECT_EQ(one.tag, 0x1234u);
    EXPECT_EQ(one.extra, 0x3FFF); // 14 bits kept
    EXPECT_EQ(one.generation, 7);
    EXPECT_EQ(one.group, KxExHeapAllocator::kNoGroup);
    EXPECT_TRUE(one.fromLowEnd);
    EXPECT_EQ(two.size, 20u);
    EXPECT_EQ(two.tag, 99u);
    EXPECT_EQ(two.extra, 5);
    EXPECT_EQ(two.generation, 0xFFFF);
    EXPECT_FALSE(two.fromLowEnd);
    EXPECT_EQ(two.serial, one.serial + 1);
}

class ExHeapGroupTest : public ExHeapAllocatorTest {
protected:
    void SetUp() override
    {
        make();
        ASSERT_TRUE(mAllocator->createGroupTable(3));
        ASSERT_TRUE(mAllocator->setUpGroup(0, 2, 1024));
        ASSERT_TRUE(mAllocator->setUpGroup(2, 1, 512));
        mSetUpUsed = mAllocator->getUsedSize();
    }

    uint32_t mSetUpUsed = 0;
};

TEST_F(ExHeapGroupTest, SelectedListServesFromItsOwnSpace)
{
    KxExHeapAllocator& a = *mAllocator;
    EXPECT_EQ(a.getGroupCount(), 3u);
    const struct {
        uint16_t group;
        uint16_t list;
        bool ok;
    } selections[] = {{0, 0, true},
                      {0, 1, true},
                      {0, 2, false},
                      {1, 0, false},
                      {2, 0, true},
                      {3, 0, false},
                      {KxExHeapAllocator::kNoGroup, 0, false}};
    for (const auto& s : selections)
        EXPECT_EQ(a.selectList(s.group, s.list), s.ok) << s.group << " " << s.list;

    ASSERT_TRUE(a.selectList(0, 1));
    auto* low = static_cast<std::byte*>(a.allocate(100, 4));
    auto* high = static_cast<std::byte*>(a.allocateTop(100, 4));
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(info(low).group, 0);
    EXPECT_EQ(info(low).list, 1);
    // The list's space is 1,024 bytes: the two ends of it.
    EXPECT_EQ(high + 100, low - kHeader + 1024);
    // Between them, one free block: three headers and 200 bytes are taken.
    EXPECT_EQ(a.allocate(1024 - 3 * kHeader - 200 + 4, 4), nullptr);
    EXPECT_EQ(stats(0, 1).usedBytes, 2 * (kHeader + 100));
    EXPECT_EQ(stats(0, 0).usedBytes, 0u);
    // Only the default list counts in the allocator's own figures.
    EXPECT_EQ(a.getUsedSize(), mSetUpUsed);
    a.free(low);
    a.free(high);
    EXPECT_EQ(stats(0, 1).usedBytes, 0u);
    EXPECT_EQ(stats(0, 1).maxUsedBytes, 2 * (kHeader + 100));

    a.selectDefaultList();
    EXPECT_EQ(a.getCurrentGroup(), KxExHeapAllocator::kNoGroup);
    a.free(a.allocate(100, 4));
    EXPECT_EQ(stats(KxExHeapAllocator::kNoGroup, 0).maxUsedBytes, mSetUpUsed + kHeader + 100);
}

TEST_F(ExHeapGroupTest, ReleaseGroupRules)
{
    KxExHeapAllocator& a = *mAllocator;
    EXPECT_FALSE(a.releaseGroup(3));

    // While any group is selected nothing is released, not even a group
    // without lists.
    ASSERT_TRUE(a.selectList(2, 0));
    EXPECT_FALSE(a.releaseGroup(1));
    EXPECT_FALSE(a.releaseGroup(0));
    EXPECT_EQ(a.getUsedSize(), mSetUpUsed);
    EXPECT_TRUE(a.selectList(0, 0));

    void* p = a.allocate(10, 4);
    a.selectDefaultList();
    EXPECT_TRUE(a.releaseGroup(1));
    EXPECT_FALSE(a.releaseGroup(0)); // a list holds a block
    EXPECT_TRUE(a.selectList(0, 0));
    a.free(p);
    a.selectDefaultList();
    EXPECT_TRUE(a.releaseGroup(0));
    EXPECT_FALSE(a.selectList(0, 0));
    EXPECT_LT(a.getUsedSize(), mSetUpUsed);
    EXPECT_TRUE(a.releaseGroup(0)); // now without lists
}

TEST_F(ExHeapGroupTest, ReleaseAllStopsAtTheFirstGroupThatCannotGo)
{
    KxExHeapAllocator& a = *mAllocator;
    ASSERT_TRUE(a.setUpGroup(1, 1, 256));
    ASSERT_TRUE(a.selectList(1, 0));
    void* p = a.allocate(10, 4);
    a.selectDefaultList();
    EXPECT_FALSE(a.releaseAllGroups());
    EXPECT_FALSE(a.selectList(0, 0)); // released
    EXPECT_TRUE(a.selectList(2, 0));  // left alone
    a.selectList(1, 0);
    a.free(p);
    a.selectDefaultList();
    EXPECT_TRUE(a.releaseAllGroups());
}

TEST_F(ExHeapGroupTest, SetUpRefusals)
{
    KxExHeapAllocator& a = *mAllocator;
    EXPECT_FALSE(a.createGroupTable(4));   // once only
    EXPECT_FALSE(a.setUpGroup(0, 1, 256)); // already has lists
    EXPECT_FALSE(a.setUpGroup(3, 1, 256)); // beyond the table
    EXPECT_FALSE(a.setUpGroup(1, 0, 256));
    EXPECT_FALSE(a.setUpGroup(1, 1, kHeader));
    EXPECT_FALSE(a.setUpGroup(1, 1000, 1024)); // no room
    EXPECT_EQ(a.getUsedSize(), mSetUpUsed);
    EXPECT_TRUE(a.setUpGroup(1, 1, kHeader + 4));
}

TEST_F(ExHeapAllocatorTest, ZeroFillFollowsTheAttribute)
{
    for (uint16_t attr : {uint16_t(0), uint16_t(KxAllocator::ATTR_ZERO_FILL)}) {
        for (bool top : {false, true}) {
            KxExHeapAllocator& a = make(kRegion, attr);
            auto* p = static_cast<unsigned char*>(top ? a.allocateTop(300, 4) : a.allocate(300, 4));
            std::memset(p, 0xAB, 300);
            a.free(p);
            auto* q = static_cast<unsigned char*>(top ? a.allocateTop(300, 4) : a.allocate(200, 4));
            ASSERT_EQ(q, p);
            EXPECT_EQ(std::all_of(q, q + 200, [](unsigned char b) { return b == 0; }), attr != 0);
        }
    }
}

TEST_F(ExHeapAllocatorTest, RegionMustHoldAHeaderAndFourBytes)
{
    mAllocator = new KxExHeapAllocator;
    EXPECT_FALSE(mAllocator->initialize("Tiny", 0, kHeader + 3, 0));
    EXPECT_TRUE(mAllocator->initialize("Once", 0, kHeader + 4, 0));
}

using ExHeapAllocatorDeathTest = ExHeapAllocatorTest;

// The pointers every allocator refuses are in the allocator contract test.
TEST_F(ExHeapAllocatorDeathTest, PointersIntoItsOwnLayoutAreRefusedBeforeAnythingChanges)
{
    KxExHeapAllocator& a = make();
    auto* first = static_cast<std::byte*>(a.allocate(100, 4));
    std::byte* region = first - kHeader;
    void* middle = a.allocate(100, 4);
    auto* live = static_cast<std::byte*>(a.allocate(100, 4));
    // Between two live blocks, the freed one stays a free block of its own.
    a.free(middle);
    const struct {
        const char* what;
        void* p;
    } cases[] = {
        {"the region start", region},
        {"freed between two live blocks", middle},
        {"the free space after the blocks", live + 100 + kHeader},
    };
    const uint32_t used = a.getUsedSize();
    for (const auto& c : cases) {
        EXPECT_EQ(a.sizeOf(c.p), 0u) << c.what;
        EXPECT_DEBUG_DEATH(a.free(c.p), "does not own") << c.what;
        EXPECT_EQ(a.getUsedSize(), used) << c.what;
    }
    a.free(first);
    a.free(live);
    EXPECT_EQ(a.getUsedSize(), 0u);
    EXPECT_NE(a.allocate(kRegion - kHeader, 4), nullptr);
}

} // namespace
