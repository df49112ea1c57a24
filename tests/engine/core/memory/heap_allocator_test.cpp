#include "engine/core/memory/heap_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRegion = 64 * 1024;
// Free units of a fresh region's first block, and the largest request
// (alignment 16) they can serve: 16 F - 48 bytes take F units.
constexpr uint32_t kFirstFreeUnits = kRegion / 16 - 2;
constexpr uint32_t kLargest = 16 * kFirstFreeUnits - 48;

class HeapAllocatorTest : public ::testing::Test {
protected:
    void TearDown() override { delete mAllocator; }

    KxHeapAllocator& make(uint16_t attr = 0)
    {
        mAllocator = new KxHeapAllocator;
        EXPECT_TRUE(mAllocator->initialize("Heap", 0, kRegion, attr));
        return *mAllocator;
    }

    // Nothing in use and the first block owns the whole region again.
    void expectPristine()
    {
        EXPECT_EQ(mAllocator->getUsedSize(), 0u);
        EXPECT_EQ(mAllocator->allocate(kLargest + 1, 16), nullptr);
        void* p = mAllocator->allocate(kLargest, 16);
        EXPECT_NE(p, nullptr);
        mAllocator->free(p);
    }

    KxHeapAllocator* mAllocator = nullptr;
};

TEST_F(HeapAllocatorTest, FreshRegionServesItsLargestRequestExactly)
{
    EXPECT_EQ(make().getTotalSize(), kRegion);
    expectPristine();
}

TEST_F(HeapAllocatorTest, SizeOfIsTheRequestedSizeWhateverTheAlignment)
{
    KxHeapAllocator& a = make();
    const struct {
        uint32_t size;
        uint32_t align;
    } cases[] = {{0, 16}, {1, 1}, {10, 4}, {10, 16}, {100, 64}, {1000, 4096}, {33, 32768}, {4000, 128}};
    for (const auto& c : cases) {
        const uint32_t before = a.getUsedSize();
        void* p = a.allocate(c.size, c.align);
        ASSERT_NE(p, nullptr) << c.size << " " << c.align;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
        EXPECT_EQ(a.sizeOf(p), c.size);
        // Header, alignment slack and rounding, in whole units.
        EXPECT_EQ(a.getUsedSize() - before, (c.size + c.align + 47) / 16 * 16);
        std::memset(p, 0x5A, c.size);
    }
}

TEST_F(HeapAllocatorTest, LargeClassesReuseLowerAddressesFirst)
{
    // Two freed neighbours leave equal free space behind X0 and X2; X3 goes
    // first, so its space is filed first.
    const struct {
        uint32_t size;
        bool lowerFirst;
    } cases[] = {{100, false}, {400, false}, {2000, true}, {20000 / 6, true}};
    for (const auto& c : cases) {
        KxHeapAllocator& a = make();
        void* x[6];
        for (void*& p : x)
            p = a.allocate(c.size, 16);
        a.free(x[3]);
        a.free(x[1]);
        EXPECT_EQ(a.allocate(c.size, 16), c.lowerFirst ? x[1] : x[3]) << c.size;
        delete mAllocator;
        mAllocator = nullptr;
    }
}

TEST_F(HeapAllocatorTest, RefusesWhatItCannotServe)
{
    KxHeapAllocator& a = make();
    const struct {
        uint32_t size;
        uint32_t align;
    } cases[] = {{16, 3}, {16, 65536}, {kLargest + 1, 16}, {0xFFFFFFF0, 0x8000}};
    for (const auto& c : cases)
        EXPECT_EQ(a.allocate(c.size, c.align), nullptr) << c.size << " " << c.align;
    EXPECT_EQ(a.getUsedSize(), 0u);
}

TEST_F(HeapAllocatorTest, GivenRegionIsAlignedInsideAndLeftToTheCaller)
{
    alignas(16) static std::byte buffer[4096 + 8];
    auto* a = new KxHeapAllocator;
    ASSERT_TRUE(a->initializeWithRegion("Given", 0, 4096, buffer + 8));
    EXPECT_EQ(a->getAttr(), KxAllocator::ATTR_LOCK_MULTITHREAD);
    EXPECT_EQ(a->getTotalSize(), 4080u);
    std::vector<void*> blocks;
    while (void* p = a->allocate(50, 16))
        blocks.push_back(p);
    ASSERT_FALSE(blocks.empty());
    for (void* p : blocks) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_GE(static_cast<std::byte*>(p), buffer + 8);
        EXPECT_LE(static_cast<std::byte*>(p) + 50, buffer + 4096);
    }
    delete a;
    std::memset(buffer, 1, sizeof(buffer));
}

TEST_F(HeapAllocatorTest, GivenRegionMustHoldABlock)
{
    alignas(16) static std::byte tiny[48];
    mAllocator = new KxHeapAllocator;
    EXPECT_FALSE(mAllocator->initializeWithRegion("Tiny", 0, 40, tiny));
    ASSERT_TRUE(mAllocator->initializeWithRegion("Least", 0, 48, tiny));
    EXPECT_FALSE(mAllocator->initialize("Twice", 0, kRegion, 0));
}

using HeapAllocatorDeathTest = HeapAllocatorTest;

// The pointers every allocator refuses are in the allocator contract test.
TEST_F(HeapAllocatorDeathTest, FirstBlockIsRefusedBeforeAnythingChanges)
{
    KxHeapAllocator& a = make();
    // The first block handed out follows the region's 32-byte first header.
    auto* first = static_cast<std::byte*>(a.allocate(64, 16));
    std::byte* region = first - 64;
    auto* live = static_cast<std::byte*>(a.allocate(256, 16));
    const uint32_t used = a.getUsedSize();
    EXPECT_EQ(a.sizeOf(region + 32), 0u);
    EXPECT_DEBUG_DEATH(a.free(region + 32), "does not own");
    EXPECT_EQ(a.getUsedSize(), used);
    EXPECT_EQ(a.sizeOf(live), 256u);
    a.free(first);
    a.free(live);
    expectPristine();
}

} // namespace
