#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/memory/block_allocator.h"
#include "engine/core/memory/ex_heap_allocator.h"
#include "engine/core/memory/heap_allocator.h"
#include "engine/core/memory/scalable_allocator.h"
#include "engine/core/memory/virtual_allocator.h"
#include "tests/engine/core/memory/registry_filler.h"

// What every allocator must do, whatever its layout: be made from its type
// record, initialise once, refuse what it cannot serve, and leave its figures
// alone when handed a pointer it does not own. Each allocator's own file tests
// what only it does.

namespace {

constexpr uint32_t kMiB = 1u << 20;

// Per allocator: its class name, the size given to the base initialisation
// (slot 5), and where it differs from the defaults below, the message of a
// refused free, whether it tells a freed block from a live one, and the
// figures a refused free must leave alone.
struct ContractDefaults {
    static constexpr const char* kRefusal = "does not own";
    static constexpr bool kKnowsFreedBlocks = true;
    static std::array<uint32_t, 2> figures(KxAllocator& a) { return {a.getUsedSize(), 0}; }
};

template <class A>
struct ContractTraits;

template <>
struct ContractTraits<KxBlockAllocator> : ContractDefaults {
    static constexpr const char* kClassName = "KxBlockAllocator";
    static constexpr uint32_t kSize = 64 * 1024;
    // A freed block is still the start of a block.
    static constexpr bool kKnowsFreedBlocks = false;
    static std::array<uint32_t, 2> figures(KxBlockAllocator& a) { return {a.getUsedSize(), a.getEmptyPt()}; }
};

template <>
struct ContractTraits<KxHeapAllocator> : ContractDefaults {
    static constexpr const char* kClassName = "KxHeapAllocator";
    static constexpr uint32_t kSize = 64 * 1024;

    // The churn: random requests until the region is full, freed in random
    // order, over a region it fills to its end.
    static constexpr uint32_t kChurnSeed = 11;
    static constexpr uint32_t kChurnMaxSize = 1500;
    static constexpr uint32_t kChurnAligns[4] = {1, 16, 64, 256};
    static constexpr int kChurnRounds = 6;
    static constexpr size_t kChurnMinBlocks = 10;
    static bool initializeBounded(KxHeapAllocator& a) { return a.initialize("Bounded", 0, kSize, 0); }
    // A fresh region's first block holds 16 F - 48 bytes, F its free units.
    static constexpr uint32_t kLargest = 16 * (kSize / 16 - 2) - 48;
};

template <>
struct ContractTraits<KxExHeapAllocator> : ContractDefaults {
    static constexpr const char* kClassName = "KxExHeapAllocator";
    static constexpr uint32_t kSize = 64 * 1024;
};

template <>
struct ContractTraits<KxVirtualAllocator> : ContractDefaults {
    static constexpr const char* kClassName = "KxVirtualAllocator";
    // The commit limit: 16 pages of a 512 MiB reserve.
    static constexpr uint32_t kSize = kMiB;
    static std::array<uint32_t, 2> figures(KxVirtualAllocator& a) { return {a.getUsedSize(), a.getCommittedPages()}; }

    static constexpr uint32_t kChurnSeed = 5;
    static constexpr uint32_t kChurnMaxSize = 20000;
    static constexpr uint32_t kChurnAligns[4] = {1, 16, 64, 4096};
    static constexpr int kChurnRounds = 5;
    static constexpr size_t kChurnMinBlocks = 20;
    // A reserve no larger than the commit limit.
    static bool initializeBounded(KxVirtualAllocator& a) { return a.initializeWithReserve("Bounded", 0, kSize, kSize); }
    // Everything behind the first header.
    static constexpr uint32_t kLargest = kSize - 32;
};

template <>
struct ContractTraits<KxScalableAllocator> : ContractDefaults {
    static constexpr const char* kClassName = "KxScalableAllocator";
    static constexpr uint32_t kSize = kMiB;
    static constexpr const char* kRefusal = "does not own|freed twice";
    static std::array<uint32_t, 2> figures(KxScalableAllocator& a)
    {
        return {a.getUsedSize(), a.getTopLevelStats().totalUnits};
    }
};

template <class A>
class AllocatorContract : public ::testing::Test {
protected:
    using Traits = ContractTraits<A>;

    ~AllocatorContract() override
    {
        for (A* allocator : mMade)
            delete allocator;
    }

    // An allocator the test deletes, initialised through the base interface.
    A& make(uint16_t attr = 0)
    {
        A& allocator = unmade();
        EXPECT_TRUE(static_cast<KxAllocator&>(allocator).initialize("Contract", 0, Traits::kSize, attr));
        return allocator;
    }

    A& unmade()
    {
        mMade.push_back(new A);
        return *mMade.back();
    }

    std::vector<A*> mMade;
};

using AllAllocators =
    ::testing::Types<KxBlockAllocator, KxHeapAllocator, KxExHeapAllocator, KxVirtualAllocator, KxScalableAllocator>;
TYPED_TEST_SUITE(AllocatorContract, AllAllocators);

TYPED_TEST(AllocatorContract, RecordCreatesInstancesThatServeThroughTheBaseInterface)
{
    const KxDTI& record = TypeParam::DTI();
    EXPECT_EQ(KxDTI::findByName(ContractTraits<TypeParam>::kClassName, &KxDTI::root()), &record);
    EXPECT_EQ(record.getParent(), &KxAllocator::DTI());
    KxObject* object = record.createInstance();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getDTI(), &record);
    auto* allocator = static_cast<KxAllocator*>(object->castTo(&KxAllocator::DTI()));
    ASSERT_NE(allocator, nullptr);
    ASSERT_TRUE(allocator->initialize("Created", 0, ContractTraits<TypeParam>::kSize, 0));
    const uint32_t fresh = allocator->getUsedSize();
    void* p = allocator->allocate(100, 16);
    EXPECT_NE(p, nullptr);
    allocator->free(p);
    EXPECT_EQ(allocator->getUsedSize(), fresh);
    delete object;
}

TYPED_TEST(AllocatorContract, SecondInitialisationIsRefusedAndChangesNothing)
{
    KxAllocator& a = this->make();
    const uint32_t index = a.getRegistryIndex();
    EXPECT_FALSE(a.initialize("Twice", 0, ContractTraits<TypeParam>::kSize, 0));
    EXPECT_EQ(a.getRegistryIndex(), index);
    EXPECT_STREQ(a.getName(), "Contract");
}

TYPED_TEST(AllocatorContract, UnknownPageTypeIsRefused)
{
    KxAllocator& a = this->unmade();
    EXPECT_FALSE(a.initialize("BadType", 7, ContractTraits<TypeParam>::kSize, 0));
    EXPECT_EQ(a.allocate(16, 16), nullptr);
}

TYPED_TEST(AllocatorContract, RefusedWhenTheRegistryIsFull)
{
    RegistryFiller full;
    KxAllocator& a = this->unmade();
    EXPECT_FALSE(a.initialize("NoSlot", 0, ContractTraits<TypeParam>::kSize, 0));
    EXPECT_EQ(a.getRegistryIndex(), KxAllocator::kNoRegistryIndex);
    EXPECT_EQ(a.allocate(16, 16), nullptr);
}

TYPED_TEST(AllocatorContract, RefusesSizesBeyondItsRegion)
{
    TypeParam& a = this->make();
    const auto fresh = ContractTraits<TypeParam>::figures(a);
    for (uint32_t size : {ContractTraits<TypeParam>::kSize + 1, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(a.allocate(size, 16), nullptr) << size;
        EXPECT_EQ(ContractTraits<TypeParam>::figures(a), fresh) << size;
    }
}

TYPED_TEST(AllocatorContract, FreeOfNullDoesNothing)
{
    TypeParam& a = this->make();
    void* live = a.allocate(64, 16);
    ASSERT_NE(live, nullptr);
    const auto before = ContractTraits<TypeParam>::figures(a);
    a.free(nullptr);
    EXPECT_EQ(a.sizeOf(nullptr), 0u);
    EXPECT_EQ(ContractTraits<TypeParam>::figures(a), before);
    a.free(live);
}

// A refused initialisation leaves the allocator free to initialise (the
// scalable allocator used to keep its registry slot after refused pages).
template <class A>
class RetryContract : public AllocatorContract<A> {};
TYPED_TEST_SUITE(RetryContract, AllAllocators);

TYPED_TEST(RetryContract, RefusedInitialisationCanBeRetried)
{
    KxAllocator& a = this->unmade();
    EXPECT_FALSE(a.initialize("BadType", 7, ContractTraits<TypeParam>::kSize, 0));
    EXPECT_EQ(a.getRegistryIndex(), KxAllocator::kNoRegistryIndex);
    ASSERT_TRUE(a.initialize("Once", 0, ContractTraits<TypeParam>::kSize, 0));
    EXPECT_STREQ(a.getName(), "Once");
}

template <class A>
class AllocatorContractDeathTest : public AllocatorContract<A> {};
TYPED_TEST_SUITE(AllocatorContractDeathTest, AllAllocators);

// Pointers the allocator did not hand out, or took back, have no size and
// are refused before anything changes (an assertion in debug builds).
TYPED_TEST(AllocatorContractDeathTest, ForeignFreesAreRefusedBeforeAnythingChanges)
{
    TypeParam& a = this->make();
    auto* live = static_cast<std::byte*>(a.allocate(256, 16));
    ASSERT_NE(live, nullptr);
    void* freed = a.allocate(256, 16);
    ASSERT_NE(freed, nullptr);
    a.free(freed);
    TypeParam& other = this->make();
    int local = 0;
    struct Foreign {
        const char* what;
        void* p;
    };
    std::vector<Foreign> cases = {
        {"outside the region", &local},
        {"inside a live block", live + 64},
        {"misaligned", live + 1},
        {"another allocator's block", other.allocate(64, 16)},
    };
    if (ContractTraits<TypeParam>::kKnowsFreedBlocks)
        cases.push_back({"freed before", freed});
    const auto before = ContractTraits<TypeParam>::figures(a);
    for (const Foreign& c : cases) {
        EXPECT_EQ(a.sizeOf(c.p), 0u) << c.what;
        EXPECT_DEBUG_DEATH(a.free(c.p), ContractTraits<TypeParam>::kRefusal) << c.what;
        EXPECT_EQ(ContractTraits<TypeParam>::figures(a), before) << c.what;
    }
    EXPECT_GE(a.sizeOf(live), 256u);
    a.free(live);
}

// Allocators that zero a new allocation when asked, and only the bytes asked for.
template <class A>
class ZeroFillContract : public AllocatorContract<A> {};
using ZeroFillingAllocators = ::testing::Types<KxBlockAllocator, KxHeapAllocator, KxVirtualAllocator>;
TYPED_TEST_SUITE(ZeroFillContract, ZeroFillingAllocators);

TYPED_TEST(ZeroFillContract, ZeroFillFollowsTheAttribute)
{
    for (uint16_t attr : {uint16_t(0), uint16_t(KxAllocator::ATTR_ZERO_FILL)}) {
        TypeParam& a = this->make(attr);
        auto* p = static_cast<unsigned char*>(a.allocate(300, 16));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xAB, 300);
        a.free(p);
        auto* q = static_cast<unsigned char*>(a.allocate(200, 16));
        ASSERT_EQ(q, p);
        EXPECT_EQ(std::all_of(q, q + 200, [](unsigned char b) { return b == 0; }), attr != 0) << attr;
        EXPECT_EQ(q[200], 0xAB) << attr;
    }
}

// Variable-size allocators that merge free space: random requests until the
// region is full, freed in random order, leave it as it was made, its
// largest request served again.
template <class A>
class MergingAllocatorContract : public AllocatorContract<A> {};
using MergingAllocators = ::testing::Types<KxHeapAllocator, KxVirtualAllocator>;
TYPED_TEST_SUITE(MergingAllocatorContract, MergingAllocators);

TYPED_TEST(MergingAllocatorContract, FreesInAnyOrderReturnToTheInitialState)
{
    using Traits = typename TestFixture::Traits;
    TypeParam& a = this->unmade();
    ASSERT_TRUE(Traits::initializeBounded(a));
    const auto fresh = Traits::figures(a);
    std::mt19937 random(Traits::kChurnSeed);
    std::uniform_int_distribution<uint32_t> size(0, Traits::kChurnMaxSize);
    for (int round = 0; round < Traits::kChurnRounds; ++round) {
        std::vector<void*> blocks;
        while (void* p = a.allocate(size(random), Traits::kChurnAligns[random() % 4]))
            blocks.push_back(p);
        ASSERT_GT(blocks.size(), Traits::kChurnMinBlocks);
        std::shuffle(blocks.begin(), blocks.end(), random);
        for (void* p : blocks)
            a.free(p);
        EXPECT_EQ(Traits::figures(a), fresh) << "round " << round;
        EXPECT_EQ(a.allocate(Traits::kLargest + 1, 16), nullptr) << "round " << round;
        void* all = a.allocate(Traits::kLargest, 16);
        EXPECT_NE(all, nullptr) << "round " << round;
        a.free(all);
    }
    EXPECT_GT(a.getMaxUsedSize(), Traits::kSize / 2);
}

} // namespace
