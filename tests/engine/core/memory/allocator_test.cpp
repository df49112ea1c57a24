#include "engine/core/memory/allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory/default_allocator.h"

namespace {

// The least allocator: counts calls and serves from the standard heap.
class CountingAllocator : public KxAllocator {
    KX_DTI_DECLARE(CountingAllocator)
public:
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override
    {
        lastAlign = align;
        lastTag = tag;
        lastExtra = extra;
        return KxDefaultAllocator::instance().allocate(size, align);
    }
    using KxAllocator::allocate;
    void free(void* p) override { KxDefaultAllocator::instance().free(p); }
    uint32_t sizeOf(void* p) override { return KxDefaultAllocator::instance().sizeOf(p); }

    uint32_t lastAlign = 0, lastTag = 0, lastExtra = 0;
};
KX_DTI_DEFINE(CountingAllocator, KxAllocator, 0, 0)

TEST(Allocator, EngineNamesTenCategoriesAtStart)
{
    const char* const names[] = {"DEFAULT",   "GLOBAL",  "STRING", "ARRAY",   "COLLISION",
                                 "TEMPORARY", "DEVELOP", "UI",     "COLLADA", "UNDEFINED"};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_STREQ(KxAllocator::getCategoryName(i), names[i]);
    EXPECT_STREQ(KxAllocator::getCategoryName(10), "");
}

TEST(Allocator, CategoryNamesAreTruncatedAndBounded)
{
    const std::string longName(100, 'n');
    KxAllocator::setCategoryName(40, longName.c_str());
    EXPECT_EQ(std::strlen(KxAllocator::getCategoryName(40)), 63u);
    KxAllocator::setCategoryName(40, "");
    // Out-of-range indices are ignored, not written.
    KxAllocator::setCategoryName(64, "x");
    EXPECT_STREQ(KxAllocator::getCategoryName(64), "");
    EXPECT_EQ(KxAllocator::getCategoryAllocator(64), nullptr);
}

TEST(Allocator, DefaultAllocatorHoldsSlotZeroAndServesUnsetCategories)
{
    KxDefaultAllocator& def = KxDefaultAllocator::instance();
    EXPECT_EQ(KxAllocator::getRegistered(0), &def);
    EXPECT_EQ(def.getRegistryIndex(), 0u);
    EXPECT_STREQ(def.getName(), "Default");
    EXPECT_EQ(def.getAttr(), 0x46);
    for (uint32_t c = 0; c < KxAllocator::kMaxCategories; ++c)
        EXPECT_EQ(KxAllocator::getCategoryAllocator(c), &def) << c;
}

TEST(Allocator, ShortFormsForwardWithZeros)
{
    CountingAllocator* a = new CountingAllocator;
    ASSERT_TRUE(a->initialize("counting", 0, 0, 0));
    void* p = a->allocate(10, 32, 5);
    EXPECT_EQ(a->lastAlign, 32u);
    EXPECT_EQ(a->lastTag, 5u);
    EXPECT_EQ(a->lastExtra, 0u);
    a->free(p);
    p = a->allocate(10, 64);
    EXPECT_EQ(a->lastTag, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    a->free(p);
    // The base class has no top-end allocation.
    EXPECT_EQ(a->allocateTop(10, 16), nullptr);
    delete a;
}

TEST(Allocator, InitializeCopiesAtMost31NameCharacters)
{
    CountingAllocator* a = new CountingAllocator;
    const std::string longName(50, 'q');
    ASSERT_TRUE(a->initialize(longName.c_str(), 3, 0, 0x06));
    EXPECT_EQ(std::strlen(a->getName()), 31u);
    EXPECT_EQ(a->getType(), 3);
    EXPECT_EQ(a->getAttr(), 0x06);
    delete a;
}

TEST(Allocator, RegistryReusesFreedSlotsAndRefusesWhenFull)
{
    std::vector<CountingAllocator*> made;
    CountingAllocator* first = new CountingAllocator;
    ASSERT_TRUE(first->initialize("first", 0, 0, 0));
    const uint32_t slot = first->getRegistryIndex();
    EXPECT_GE(slot, 1u);
    EXPECT_EQ(KxAllocator::getRegistered(slot), first);
    delete first;
    EXPECT_EQ(KxAllocator::getRegistered(slot), nullptr);

    CountingAllocator* second = new CountingAllocator;
    ASSERT_TRUE(second->initialize("second", 0, 0, 0));
    EXPECT_EQ(second->getRegistryIndex(), slot);
    made.push_back(second);

    // Fill the registry; the 65th allocator is refused, nothing overflows.
    for (;;) {
        CountingAllocator* a = new CountingAllocator;
        if (!a->initialize("fill", 0, 0, 0)) {
            EXPECT_EQ(a->getRegistryIndex(), KxAllocator::kNoRegistryIndex);
            delete a;
            break;
        }
        made.push_back(a);
        ASSERT_LT(made.size(), 64u);
    }
    EXPECT_EQ(KxAllocator::getRegisteredCount(), KxAllocator::kMaxAllocators);
    for (CountingAllocator* a : made)
        delete a;
}

TEST(DefaultAllocator, AlignsCountsAndFrees)
{
    KxDefaultAllocator& def = KxDefaultAllocator::instance();
    const uint32_t used = def.getUsedSize();
    const uint32_t aligns[] = {1, 16, 64, 256, 4096};
    std::vector<void*> blocks;
    for (uint32_t align : aligns) {
        void* p = def.allocate(100, align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
        EXPECT_EQ(def.sizeOf(p), 100u);
        std::memset(p, 0xAB, 100);
        blocks.push_back(p);
    }
    EXPECT_EQ(def.getUsedSize(), used + 500);
    EXPECT_GE(def.getMaxUsedSize(), def.getUsedSize());
    for (void* p : blocks)
        def.free(p);
    EXPECT_EQ(def.getUsedSize(), used);
    def.free(nullptr);
    EXPECT_EQ(def.sizeOf(nullptr), 0u);
}

TEST(Allocator, DestroyAllDeletesEveryAllocatorButTheDefault)
{
    CountingAllocator* a = new CountingAllocator;
    CountingAllocator* b = new CountingAllocator;
    ASSERT_TRUE(a->initialize("a", 0, 0, 0));
    ASSERT_TRUE(b->initialize("b", 0, 0, 0));
    KxAllocator::setCategoryAllocator(30, a);

    KxAllocator::destroyAll();

    EXPECT_EQ(KxAllocator::getRegisteredCount(), 1u);
    EXPECT_EQ(KxAllocator::getRegistered(0), &KxDefaultAllocator::instance());
    EXPECT_EQ(KxAllocator::getCategoryAllocator(0), &KxDefaultAllocator::instance());
    for (uint32_t c = 1; c < KxAllocator::kMaxCategories; ++c)
        EXPECT_EQ(KxAllocator::getCategoryAllocator(c), nullptr);

    // Later tests in this binary allocate through the table again.
    for (uint32_t c = 1; c < KxAllocator::kMaxCategories; ++c)
        KxAllocator::setCategoryAllocator(c, &KxDefaultAllocator::instance());
}

} // namespace
