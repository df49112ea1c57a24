#include "engine/core/memory/heap_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/engine/core/memory/registry_filler.h"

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

TEST_F(HeapAllocatorTest, RecordCreatesInstancesOfTheClass)
{
    EXPECT_EQ(KxDTI::findByName("KxHeapAllocator", &KxDTI::root()), &KxHeapAllocator::DTI());
    KxObject* object = KxHeapAllocator::DTI().createInstance();
    ASSERT_NE(object, nullptr);
    KxAllocator* allocator = static_cast<KxAllocator*>(object->castTo(&KxAllocator::DTI()));
    ASSERT_NE(allocator, nullptr);
    ASSERT_TRUE(allocator->initialize("Created", 0, kRegion, 0));
    EXPECT_EQ(allocator->getTotalSize(), kRegion);
    allocator->free(allocator->allocate(100, 16));
    delete object;
}

TEST_F(HeapAllocatorTest, FreshRegionServesItsLargestRequestExactly)
{
    make();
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

TEST_F(HeapAllocatorTest, FreesInAnyOrderReturnToTheInitialState)
{
    KxHeapAllocator& a = make();
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> size(0, 1500);
    const uint32_t aligns[] = {1, 16, 64, 256};
    for (int round = 0; round < 6; ++round) {
        std::vector<void*> blocks;
        while (void* p = a.allocate(size(random), aligns[random() % 4]))
            blocks.push_back(p);
        ASSERT_GT(blocks.size(), 10u);
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (void* p : blocks)
            a.free(p);
        expectPristine();
    }
    EXPECT_GT(a.getMaxUsedSize(), kRegion / 2);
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
    } cases[] = {{16, 3}, {16, 65536}, {kLargest + 1, 16}, {0xFFFFFFFF, 16}, {0xFFFFFFF0, 0x8000}};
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

TEST_F(HeapAllocatorTest, InitialisationFailures)
{
    alignas(16) static std::byte tiny[48];
    auto* a = new KxHeapAllocator;
    EXPECT_FALSE(a->initializeWithRegion("Tiny", 0, 40, tiny));
    EXPECT_FALSE(a->initialize("BadType", 7, kRegion, 0));
    ASSERT_TRUE(a->initializeWithRegion("Least", 0, 48, tiny));
    EXPECT_FALSE(a->initialize("Twice", 0, kRegion, 0));
    delete a;

    RegistryFiller full;
    a = new KxHeapAllocator;
    EXPECT_FALSE(a->initialize("NoSlot", 0, kRegion, 0));
    EXPECT_EQ(a->allocate(16, 16), nullptr);
    delete a;
}

TEST_F(HeapAllocatorTest, ZeroFillFollowsTheAttribute)
{
    for (uint16_t attr : {uint16_t(0), uint16_t(KxAllocator::ATTR_ZERO_FILL)}) {
        KxHeapAllocator& a = make(attr);
        auto* p = static_cast<unsigned char*>(a.allocate(300, 16));
        std::memset(p, 0xAB, 300);
        a.free(p);
        auto* q = static_cast<unsigned char*>(a.allocate(200, 16));
        ASSERT_EQ(q, p);
        EXPECT_EQ(std::all_of(q, q + 200, [](unsigned char b) { return b == 0; }), attr != 0);
        EXPECT_EQ(q[200], 0xAB);
        delete mAllocator;
        mAllocator = nullptr;
    }
}

using HeapAllocatorDeathTest = HeapAllocatorTest;

TEST_F(HeapAllocatorDeathTest, ForeignFreesAreRefusedBeforeAnythingChanges)
{
    KxHeapAllocator& a = make();
    // The first block handed out follows the region's 32-byte first header.
    auto* first = static_cast<std::byte*>(a.allocate(64, 16));
    std::byte* region = first - 64;
    auto* live = static_cast<std::byte*>(a.allocate(256, 16));
    void* freed = a.allocate(64, 16);
    a.free(freed);
    KxHeapAllocator* other = new KxHeapAllocator;
    ASSERT_TRUE(other->initialize("Other", 0, kRegion, 0));
    int local = 0;
    const struct {
        const char* what;
        void* p;
    } cases[] = {
        {"outside the region", &local},
        {"the first block, never handed out", region + 32},
        {"inside a live block", live + 64},
        {"misaligned", live + 1},
        {"freed before", freed},
        {"another heap's block", other->allocate(64, 16)},
    };
    const uint32_t used = a.getUsedSize();
    for (const auto& c : cases) {
        EXPECT_EQ(a.sizeOf(c.p), 0u) << c.what;
        EXPECT_DEBUG_DEATH(a.free(c.p), "does not own") << c.what;
        EXPECT_EQ(a.getUsedSize(), used) << c.what;
    }
    EXPECT_EQ(a.sizeOf(live), 256u);
    a.free(first);
    a.free(live);
    expectPristine();
    delete other;
}

} // namespace
