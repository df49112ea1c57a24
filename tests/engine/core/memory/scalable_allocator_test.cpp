#include "engine/core/memory/scalable_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kUnit = 16;

class ScalableAllocatorTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (KxScalableAllocator* allocator : mAllocators)
            delete allocator;
    }

    KxScalableAllocator* make(uint32_t size, uint32_t spanIndex, uint32_t subManagers, uint16_t attr = 0x06)
    {
        auto* allocator = new KxScalableAllocator;
        mAllocators.push_back(allocator);
        EXPECT_TRUE(allocator->initialize("Test", 0, size, attr, spanIndex, subManagers));
        return allocator;
    }

    // The state of a fresh allocator: one top-level node over the region.
    static void expectPristine(KxScalableAllocator& allocator)
    {
        const KxScalableAllocator::TopLevelStats stats = allocator.getTopLevelStats();
        EXPECT_EQ(allocator.getUsedSize(), 0u);
        EXPECT_EQ(stats.nodeCount, 1u);
        EXPECT_EQ(stats.largestUnits, allocator.getRegionUnits());
    }

    std::vector<KxScalableAllocator*> mAllocators;
};

TEST_F(ScalableAllocatorTest, DefaultInitialisationUsesEightSubManagersAnd4096UnitSpans)
{
    auto* allocator = new KxScalableAllocator;
    mAllocators.push_back(allocator);
    ASSERT_TRUE(allocator->initialize("Heap", 0, 1 << 20, 0x06));
    EXPECT_STREQ(allocator->getName(), "Heap");
    EXPECT_EQ(allocator->getSubManagerCount(), 8u);
    EXPECT_EQ(allocator->getSpanUnits(), 4096u);
    EXPECT_EQ(allocator->getTotalSize(), 1u << 20);
    EXPECT_EQ(allocator->getRegionUnits(), (1u << 20) / kUnit);
    expectPristine(*allocator);
}

TEST_F(ScalableAllocatorTest, InitialisationRefusesBadArguments)
{
    struct Case {
        const char* what;
        uint32_t size;
        uint32_t spanIndex;
        uint32_t subManagers;
    };
    const Case cases[] = {
        {"span index past the table", 1 << 16, 9, 6},
        {"no sub-manager", 1 << 16, 4, 0},
        {"nine sub-managers", 1 << 16, 4, 9},
        {"region smaller than a header", 32, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* allocator = new KxScalableAllocator;
        mAllocators.push_back(allocator);
        EXPECT_FALSE(allocator->initialize("Bad", 0, c.size, 0x06, c.spanIndex, c.subManagers));
        EXPECT_EQ(allocator->allocate(16, 16), nullptr);
    }
}

TEST_F(ScalableAllocatorTest, WithoutRegionAllocationFailsAndFreeIsIgnored)
{
    KxScalableAllocator* allocator = make(0, 4, 6);
    EXPECT_EQ(allocator->allocate(16, 16), nullptr);
    int foreign = 0;
    allocator->free(&foreign);
    allocator->free(nullptr);
    EXPECT_EQ(allocator->sizeOf(&foreign), 0u);
    EXPECT_EQ(foreign, 0);
}

TEST_F(ScalableAllocatorTest, CallerRegionIsAlignedAndNeverLeft)
{
    std::vector<std::byte> buffer(64 * 1024 + 7);
    auto* allocator = new KxScalableAllocator;
    mAllocators.push_back(allocator);
    // An odd start: the allocator aligns inside the bytes it is given.
    const std::span<std::byte> region = std::span<std::byte>(buffer).subspan(3);
    ASSERT_TRUE(allocator->initialize("Caller", region, 0x06, 1, 3));
    const size_t skip = (kUnit - reinterpret_cast<uintptr_t>(region.data()) % kUnit) % kUnit;
    EXPECT_EQ(allocator->getRegionUnits(), (region.size() - skip) / kUnit);
    std::vector<void*> blocks;
    while (void* p = allocator->allocate(700, 16)) {
        EXPECT_GE(static_cast<std::byte*>(p), buffer.data() + 3);
        EXPECT_LE(static_cast<std::byte*>(p) + 700, buffer.data() + buffer.size());
        blocks.push_back(p);
    }
    EXPECT_GT(blocks.size(), 60u);
    for (void* p : blocks)
        allocator->free(p);
    expectPristine(*allocator);
    EXPECT_FALSE(KxScalableAllocator().initialize("Tiny", std::span<std::byte>(buffer).first(40), 0x06, 1, 3));
}

TEST_F(ScalableAllocatorTest, SingleSubManagerTakesEveryRequest)
{
    KxScalableAllocator* allocator = make(1 << 20, 4, 1);
    for (uint32_t size : {0u, 1u, 63u, 64u, 100u, 2048u, 70000u}) {
        void* p = allocator->allocate(size, 16);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(allocator->getSubManagerOf(p), 1u) << size;
    }
}

TEST_F(ScalableAllocatorTest, SmallRequestsGoToTheLastSubManagerAndOthersAreSpread)
{
    KxScalableAllocator* allocator = make(1 << 20, 4, 6);
    for (uint32_t size : {0u, 1u, 63u}) {
        void* p = allocator->allocate(size, 16);
        EXPECT_EQ(allocator->getSubManagerOf(p), 6u) << size;
    }
    // Requests of one size of 64 bytes and more visit sub-managers 1-5 in turn.
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(allocator->getSubManagerOf(allocator->allocate(64, 16)));
    std::vector<uint32_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

// The first spread request of a fresh allocator sees the counter at 1; the
// hash of the size comes from the single-precision golden-ratio multiplier
// 2,654,435,840 (sizes 6119 and 6765 tell it from the exact 2,654,435,769).
TEST_F(ScalableAllocatorTest, SpreadChoiceFollowsTheSizeHash)
{
    struct Case {
        uint32_t size;
        uint32_t subManagers;
        uint32_t expected;
    };
    const Case cases[] = {
        {64, 6, 4},   {100, 6, 5}, {1000, 6, 2}, {2048, 6, 4}, {4096, 6, 3}, {6119, 6, 5},
        {6765, 6, 2}, {64, 4, 1},  {100, 4, 2},  {4096, 4, 3}, {64, 2, 1},
    };
    for (const Case& c : cases) {
        KxScalableAllocator* allocator = make(1 << 20, 4, c.subManagers);
        EXPECT_EQ(allocator->getSubManagerOf(allocator->allocate(c.size, 16)), c.expected)
            << c.size << " bytes over " << c.subManagers;
    }
}

TEST_F(ScalableAllocatorTest, PreferredSubManagerIsTriedFirst)
{
    KxScalableAllocator* allocator = make(1 << 20, 4, 6);
    EXPECT_EQ(allocator->getSubManagerOf(allocator->allocatePreferred(100, 2, 16, 0, 0)), 3u);
    EXPECT_EQ(allocator->getSubManagerOf(allocator->allocatePreferred(10, 0, 16, 0, 0)), 1u);
    // An index past the configured sub-managers falls back to trying each in turn.
    EXPECT_EQ(allocator->getSubManagerOf(allocator->allocatePreferred(100, 6, 16, 0, 0)), 1u);
}

// Each block counts its units with the header: (2a - 1 + size + extra)
// rounded down to a, plus three header units; extra is 8 with 0x400, else 4.
TEST_F(ScalableAllocatorTest, UsedSizeCountsUnitsWithHeader)
{
    struct Case {
        uint32_t size;
        uint32_t align;
        uint16_t attr;
        uint32_t used;
    };
    const Case cases[] = {
        {0, 16, 0x06, 80},  {12, 16, 0x06, 80},   {13, 16, 0x06, 96}, {8, 16, 0x406, 80},
        {9, 16, 0x406, 96}, {100, 64, 0x06, 240}, {10, 0, 0x06, 80},  {1000, 16, 0x06, 1072},
    };
    for (const Case& c : cases) {
        KxScalableAllocator* allocator = make(1 << 20, 4, 6, c.attr);
        void* p = allocator->allocate(c.size, c.align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(allocator->getUsedSize(), c.used) << c.size << " bytes, attr " << c.attr;
        allocator->free(p);
        EXPECT_EQ(allocator->getUsedSize(), 0u);
    }
}

TEST_F(ScalableAllocatorTest, AlignmentIsHonouredAndSizeOfIsTheRequest)
{
    KxScalableAllocator* allocator = make(1 << 20, 4, 6);
    void* keep = allocator->allocate(40, 16);
    const uint32_t before = allocator->getUsedSize();
    for (uint32_t align : {0u, 16u, 32u, 64u, 128u, 4096u}) {
        for (uint32_t size : {1u, 63u, 64u, 1000u, 5000u}) {
            auto* p = static_cast<unsigned char*>(allocator->allocate(size, align));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % std::max(align, 16u), 0u) << align;
            EXPECT_EQ(allocator->sizeOf(p), size);
            std::memset(p, 0xA5, size);
            allocator->free(p);
            EXPECT_EQ(allocator->getUsedSize(), before) << size << " aligned " << align;
        }
    }
    // Alignment must be a power of two.
    EXPECT_EQ(allocator->allocate(64, 48), nullptr);
    EXPECT_EQ(allocator->getUsedSize(), before);
    allocator->free(keep);
    expectPristine(*allocator);
}

// A 100-byte request needs 14 units with its span header; the span is that
// rounded up to a multiple of the granule by division (3072 and 6144 are not
// powers of two, and a mask would give 1024 and 4096).
TEST_F(ScalableAllocatorTest, SpansAreMultiplesOfTheGranule)
{
    struct Case {
        uint32_t spanIndex;
        uint32_t size;
        uint32_t spanUnits;
    };
    const Case cases[] = {
        {0, 100, 14},   {1, 100, 256},  {2, 100, 512},  {3, 100, 1024},   {4, 100, 2048},    {5, 100, 3072},
        {6, 100, 4096}, {7, 100, 6144}, {8, 100, 8192}, {5, 49600, 6144}, {7, 98400, 12288}, {1, 4000, 512},
    };
    for (const Case& c : cases) {
        KxScalableAllocator* allocator = make(8 << 20, c.spanIndex, 6);
        ASSERT_NE(allocator->allocate(c.size, 16), nullptr);
        const KxScalableAllocator::TopLevelStats stats = allocator->getTopLevelStats();
        EXPECT_EQ(stats.nodeCount, 1u);
        EXPECT_EQ(stats.largestUnits, allocator->getRegionUnits() - c.spanUnits)
            << "span index " << c.spanIndex << ", " << c.size << " bytes";
    }
}

TEST_F(ScalableAllocatorTest, EmptiedSpanReturnsAndMergesWithFreeNeighbours)
{
    // 3000 bytes take 192 units: each request fills its own 256-unit span.
    KxScalableAllocator* allocator = make(1 << 20, 1, 1);
    const uint32_t region = allocator->getRegionUnits();
    void* a = allocator->allocate(3000, 16);
    void* b = allocator->allocate(3000, 16);
    void* c = allocator->allocate(3000, 16);
    ASSERT_TRUE(a && b && c);
    auto stats = allocator->getTopLevelStats();
    EXPECT_EQ(stats.nodeCount, 1u);
    EXPECT_EQ(stats.totalUnits, region - 768);

    allocator->free(b);
    stats = allocator->getTopLevelStats();
    EXPECT_EQ(stats.nodeCount, 2u);
    EXPECT_EQ(stats.totalUnits, region - 512);

    allocator->free(a);
    stats = allocator->getTopLevelStats();
    EXPECT_EQ(stats.nodeCount, 2u);
    EXPECT_EQ(stats.totalUnits, region - 256);

    allocator->free(c);
    expectPristine(*allocator);
}

TEST_F(ScalableAllocatorTest, SpanStaysWhileAnyBlockIsInUse)
{
    KxScalableAllocator* allocator = make(1 << 20, 3, 1);
    std::vector<void*> blocks;
    for (int i = 0; i < 30; ++i)
        blocks.push_back(allocator->allocate(200, 16));
    const auto full = allocator->getTopLevelStats();
    EXPECT_EQ(full.totalUnits, allocator->getRegionUnits() - 1024);
    std::mt19937 random(7);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        allocator->free(blocks[i]);
        EXPECT_EQ(allocator->getTopLevelStats().totalUnits, full.totalUnits);
    }
    allocator->free(blocks.back());
    expectPristine(*allocator);
}

TEST_F(ScalableAllocatorTest, MaxUsedSizeNeverDecreases)
{
    KxScalableAllocator* allocator = make(1 << 20, 4, 6);
    std::mt19937 random(11);
    std::vector<void*> live;
    uint32_t lastMax = 0;
    for (int step = 0; step < 2000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            if (void* p = allocator->allocate(16 + random() % 3000, 16))
                live.push_back(p);
        } else {
            const size_t at = random() % live.size();
            allocator->free(live[at]);
            live[at] = live.back();
            live.pop_back();
        }
        EXPECT_GE(allocator->getMaxUsedSize(), lastMax);
        EXPECT_GE(allocator->getMaxUsedSize(), allocator->getUsedSize());
        lastMax = allocator->getMaxUsedSize();
    }
    for (void* p : live)
        allocator->free(p);
    EXPECT_EQ(allocator->getMaxUsedSize(), lastMax);
}

TEST_F(ScalableAllocatorTest, FreesInAnyOrderRestoreTheInitialState)
{
    enum class Order { Forward, Reverse, OddsThenEvens, Shuffled1, Shuffled2, Shuffled3 };
    for (Order order :
         {Order::Forward, Order::Reverse, Order::OddsThenEvens, Order::Shuffled1, Order::Shuffled2, Order::Shuffled3}) {
        SCOPED_TRACE(static_cast<int>(order));
        KxScalableAllocator* allocator = make(2 << 20, 1, 6);
        std::mt19937 random(static_cast<uint32_t>(order) + 100);
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) {
            const uint32_t size = i % 5 == 0 ? random() % 64 : 16 + random() % 6000;
            const uint32_t align = 16u << (random() % 3);
            void* p = allocator->allocate(size, align);
            ASSERT_NE(p, nullptr);
            blocks.push_back(p);
        }
        switch (order) {
            case Order::Forward:
                break;
            case Order::Reverse:
                std::reverse(blocks.begin(), blocks.end());
                break;
            case Order::OddsThenEvens: {
                std::vector<void*> reordered;
                for (size_t first : {1, 0})
                    for (size_t i = first; i < blocks.size(); i += 2)
                        reordered.push_back(blocks[i]);
                blocks = reordered;
                break;
            }
            default:
                std::shuffle(blocks.begin(), blocks.end(), random);
                break;
        }
        for (void* p : blocks)
            allocator->free(p);
        expectPristine(*allocator);
    }
}

TEST_F(ScalableAllocatorTest, ExhaustionReturnsNullAndRecoversAfterFrees)
{
    KxScalableAllocator* allocator = make(256 * 1024, 1, 3);
    EXPECT_EQ(allocator->allocate(300 * 1024, 16), nullptr);
    std::vector<void*> blocks;
    while (void* p = allocator->allocate(1000, 16))
        blocks.push_back(p);
    // Three 1000-byte blocks to a 4 KiB span.
    ASSERT_GT(blocks.size(), 150u);
    EXPECT_LE(allocator->getUsedSize(), allocator->getTotalSize());
    EXPECT_EQ(allocator->allocate(1000, 16), nullptr);

    for (size_t i = 0; i < blocks.size(); i += 2)
        allocator->free(blocks[i]);
    void* again = allocator->allocate(1000, 16);
    EXPECT_NE(again, nullptr);
    allocator->free(again);
    for (size_t i = 1; i < blocks.size(); i += 2)
        allocator->free(blocks[i]);
    expectPristine(*allocator);
    EXPECT_NE(allocator->allocate(200 * 1024, 16), nullptr);
}

// The pointers every allocator refuses, and their sizes, are in the
// allocator contract test.
TEST_F(ScalableAllocatorTest, ForeignPointerHasNoSubManager)
{
    KxScalableAllocator* allocator = make(1 << 20, 1, 3);
    auto* live = static_cast<unsigned char*>(allocator->allocate(256, 16));
    ASSERT_NE(live, nullptr);
    EXPECT_NE(allocator->getSubManagerOf(live), 0u);
    EXPECT_EQ(allocator->getSubManagerOf(live + 64), 0u);
}

} // namespace
