#include "engine/core/memory/virtual_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/virtual_memory.h"

namespace {

constexpr uint32_t kPage = KxVirtualAllocator::kPageSize;
constexpr uint32_t kMiB = 1u << 20;

class VirtualAllocatorTest : public ::testing::Test {
protected:
    void TearDown() override { delete mAllocator; }

    KxVirtualAllocator& make(uint32_t commitLimit, uint32_t reserveSize)
    {
        mAllocator = new KxVirtualAllocator;
        EXPECT_TRUE(mAllocator->initializeWithReserve("Virtual", 0, commitLimit, reserveSize));
        return *mAllocator;
    }

    // Nothing handed out: one free block behind the first header, and only
    // the first page committed.
    void expectPristine()
    {
        EXPECT_EQ(mAllocator->getUsedSize(), 32u);
        EXPECT_EQ(mAllocator->getCommittedPages(), 1u);
        EXPECT_TRUE(mAllocator->isPageCommitted(0));
    }

    KxVirtualAllocator* mAllocator = nullptr;
};

TEST_F(VirtualAllocatorTest, BaseInitialisationReserves512MiB)
{
    mAllocator = new KxVirtualAllocator;
    KxVirtualAllocator* vm = mAllocator;
    ASSERT_TRUE(static_cast<KxAllocator*>(vm)->initialize("Created", 0, kMiB + 1, 0x02));
    EXPECT_EQ(vm->getReserveSize(), 512u * kMiB);
    EXPECT_EQ(vm->getTotalSize(), 512u * kMiB);
    EXPECT_EQ(vm->getCommitLimit(), kMiB + kPage);
    EXPECT_EQ(vm->getPageLimit(), 17u);
    EXPECT_EQ(vm->getCommittedPages(), 1u);
    EXPECT_EQ(vm->getUsedSize(), 32u);
    EXPECT_EQ(vm->getMaxUsedSize(), 32u);
    EXPECT_EQ(vm->getAttr(), 0x02);
}

TEST_F(VirtualAllocatorTest, CommitsCoveredPagesAndDecommitsFreedOnes)
{
    KxVirtualAllocator& a = make(kMiB, kMiB);
    expectPristine();
    // Header at 0, data from 32, and the header split off after it: pages 0-3.
    auto* p = static_cast<unsigned char*>(a.allocate(200 * 1024, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.getCommittedPages(), 4u);
    for (uint32_t page = 0; page < 6; ++page)
        EXPECT_EQ(a.isPageCommitted(page), page < 4) << page;
    EXPECT_EQ(a.getUsedSize(), 32u + 200 * 1024 + 32);
    std::memset(p, 0xCD, 200 * 1024);

    a.free(p);
    expectPristine();
    EXPECT_EQ(a.getMaxUsedSize(), 32u + 200 * 1024 + 32);
    // Decommitted pages come back zero-filled; the first page kept its bytes.
    auto* q = static_cast<unsigned char*>(a.allocate(200 * 1024, 16));
    ASSERT_EQ(q, p);
    EXPECT_EQ(q[0], 0xCD);
    EXPECT_EQ(q[kPage - 33], 0xCD);
    EXPECT_EQ(q[kPage - 32], 0);
    EXPECT_EQ(q[200 * 1024 - 1], 0);
    a.free(q);

    // The whole reserve behind the first header, in one block, covers every page.
    void* all = a.allocate(kMiB - 32, 16);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(a.getCommittedPages(), 16u);
    EXPECT_EQ(a.getUsedSize(), kMiB);
    a.free(all);
    expectPristine();
}

TEST_F(VirtualAllocatorTest, RefusesToCommitPastTheLimit)
{
    KxVirtualAllocator& a = make(2 * kPage - 1, kMiB);
    EXPECT_EQ(a.getPageLimit(), 2u);
    void* first = a.allocate(60000, 16);  // page 0
    void* second = a.allocate(60000, 16); // into page 1
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(a.getCommittedPages(), 2u);
    const uint32_t used = a.getUsedSize();
    EXPECT_EQ(a.allocate(60000, 16), nullptr);
    EXPECT_EQ(a.getCommittedPages(), 2u);
    EXPECT_EQ(a.getUsedSize(), used);
    // Space inside committed pages still serves.
    a.free(first);
    EXPECT_EQ(a.allocate(60000, 16), first);
}

TEST_F(VirtualAllocatorTest, AlignmentIsHonouredAndFreeFindsTheHeader)
{
    KxVirtualAllocator& a = make(4 * kMiB, 4 * kMiB);
    std::vector<void*> blocks;
    for (uint32_t align : {1u, 16u, 64u, 256u, 4096u, 65536u}) {
        for (uint32_t size : {0u, 10u, 100u, 5000u}) {
            void* p = a.allocate(size, align);
            ASSERT_NE(p, nullptr) << size << " " << align;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            const uint32_t rounded = (std::max(size, 1u) + align - 1) / align * align;
            const uint32_t usable = (rounded + 15) / 16 * 16;
            EXPECT_EQ(a.sizeOf(p), usable) << size << " " << align;
            std::memset(p, 0x77, usable);
            blocks.push_back(p);
        }
    }
    for (void* p : blocks)
        a.free(p);
    expectPristine();
}

TEST_F(VirtualAllocatorTest, GivenRangeIsUsedAndLeftReserved)
{
    auto* range = static_cast<std::byte*>(platform::reserveMemory(kMiB));
    ASSERT_NE(range, nullptr);
    auto* a = new KxVirtualAllocator;
    EXPECT_FALSE(a->initializeWithRegion("Odd", kMiB, kMiB + 16, range));
    EXPECT_FALSE(a->initializeWithRegion("Misaligned", kMiB, kMiB - kPage, range + 16));
    ASSERT_TRUE(a->initializeWithRegion("Given", kMiB, kMiB, range));
    EXPECT_EQ(a->getType(), 0);
    EXPECT_EQ(a->getAttr(), KxAllocator::ATTR_LOCK_MULTITHREAD);
    auto* p = static_cast<std::byte*>(a->allocate(300000, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p, range);
    EXPECT_LE(p + 300000, range + kMiB);
    delete a;
    // The range is still ours to commit and release.
    ASSERT_TRUE(platform::commitMemory(range, kPage));
    std::memset(range, 1, kPage);
    platform::releaseMemory(range, kMiB);

    // Without a range it reserves its own, rounded up to whole pages.
    mAllocator = new KxVirtualAllocator;
    ASSERT_TRUE(mAllocator->initializeWithRegion("Own", kMiB, 100000, nullptr));
    EXPECT_EQ(mAllocator->getReserveSize(), 2 * kPage);
}

TEST_F(VirtualAllocatorTest, CommitLimitAndReserveMustNotBeZero)
{
    mAllocator = new KxVirtualAllocator;
    EXPECT_FALSE(mAllocator->initialize("NoLimit", 0, 0, 0));
    EXPECT_FALSE(mAllocator->initializeWithReserve("NoReserve", 0, kMiB, 0));
    ASSERT_TRUE(mAllocator->initializeWithReserve("Once", 0, kMiB, kMiB));
    EXPECT_FALSE(mAllocator->initializeWithReserve("Twice", 0, kMiB, kMiB));
}

using VirtualAllocatorDeathTest = VirtualAllocatorTest;

// The pointers every allocator refuses are in the allocator contract test.
TEST_F(VirtualAllocatorDeathTest, PointersIntoItsOwnLayoutAreRefusedBeforeAnythingIsRead)
{
    KxVirtualAllocator& a = make(4 * kMiB, 4 * kMiB);
    auto* first = static_cast<std::byte*>(a.allocate(64, 16));
    std::byte* reserve = first - 32;
    auto* live = static_cast<std::byte*>(a.allocate(256, 64));
    auto* big = static_cast<std::byte*>(a.allocate(300000, 16));
    a.free(big);
    const struct {
        const char* what;
        void* p;
    } cases[] = {
        {"the reserve start", reserve},
        {"freed before", big},
        {"inside decommitted pages", big + 2 * kPage},
    };
    ASSERT_FALSE(a.isPageCommitted(static_cast<uint32_t>((big + 2 * kPage - reserve) / kPage)));
    const uint32_t used = a.getUsedSize();
    const uint32_t pages = a.getCommittedPages();
    for (const auto& c : cases) {
        EXPECT_EQ(a.sizeOf(c.p), 0u) << c.what;
        EXPECT_DEBUG_DEATH(a.free(c.p), "does not own") << c.what;
        EXPECT_EQ(a.getUsedSize(), used) << c.what;
        EXPECT_EQ(a.getCommittedPages(), pages) << c.what;
    }
    a.free(first);
    a.free(live);
    expectPristine();
}

} // namespace
