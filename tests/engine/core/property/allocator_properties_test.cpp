#include <gtest/gtest.h>

#include "engine/core/memory/allocator.h"
#include "engine/core/memory/block_allocator.h"
#include "engine/core/memory/default_allocator.h"
#include "engine/core/memory/heap_allocator.h"
#include "engine/core/property/property_list.h"

namespace {

class SizedAllocator : public KxAllocator {
    KX_DTI_DECLARE(SizedAllocator)

public:
    void* allocate(uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
    using KxAllocator::allocate;
    void free(void*) override {}
    uint32_t sizeOf(void*) override { return 0; }

    void setSizes(uint32_t total, uint32_t used)
    {
        mTotalSize = total;
        mUsedSize = 0;
        addUsed(used);
    }
};
KX_DTI_DEFINE(SizedAllocator, KxAllocator, 0, 0)

TEST(KxAllocatorProperties, RegistersFieldsThenReadOnlyViews)
{
    SizedAllocator a;
    ASSERT_TRUE(a.initialize("props", 3, 0, KxAllocator::ATTR_LOCK));
    a.setSizes(1000, 300);
    KxPropertyList list;
    a.registerProperties(&list);

    struct Case {
        const char* name;
        uint16_t type;
        uint16_t attr;
        int32_t value;
    };
    const Case cases[] = {
        {"mName", KxProperty::TYPE_CSTRING, KX_PROP_READONLY | KX_PROP_TRANSIENT, 0},
        {"mType", KxProperty::TYPE_U16, 0, 3},
        {"mAttr", KxProperty::TYPE_U16, 0, KxAllocator::ATTR_LOCK},
        {"mTotalSize", KxProperty::TYPE_U32, 0, 1000},
        {"mUsedSize", KxProperty::TYPE_U32, 0, 300},
        {"mMaxUsedSize", KxProperty::TYPE_U32, 0, 300},
        {"Total", KxProperty::TYPE_U32, KX_PROP_READONLY | KX_PROP_ACCESSOR, 1000},
        {"Used", KxProperty::TYPE_U32, KX_PROP_READONLY | KX_PROP_ACCESSOR, 300},
        {"Avail", KxProperty::TYPE_U32, KX_PROP_READONLY | KX_PROP_ACCESSOR, 700},
        {"Map", KxProperty::TYPE_U32, KX_PROP_READONLY | KX_PROP_ACCESSOR, 300},
    };
    ASSERT_EQ(list.getCount(), std::size(cases));
    const KxProperty* e = list.getTail();
    for (const Case& c : cases) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->mName, c.name);
        EXPECT_EQ(e->mType, c.type) << c.name;
        EXPECT_EQ(e->mAttr, c.attr) << c.name;
        if (c.type != KxProperty::TYPE_CSTRING) {
            EXPECT_EQ(e->getAsInt(), c.value) << c.name;
        }
        e = e->mpPrev;
    }
    EXPECT_STREQ(list.find("mName")->getString(), "props");

    // Read-only views have no setter: writes change nothing.
    list.find("Total")->setS32(5);
    EXPECT_EQ(a.getTotalSize(), 1000u);
}

TEST(KxAllocatorProperties, AvailIsZeroWhenMoreIsUsedThanManaged)
{
    SizedAllocator a;
    a.setSizes(100, 300);
    EXPECT_EQ(a.getAvailSize(), 0u);
    KxPropertyList list;
    a.registerProperties(&list);
    EXPECT_EQ(list.find("Avail")->getS32(), 0);
}

TEST(KxAllocatorProperties, SubclassesAppendTheirOwnFields)
{
    KxBlockAllocator* block = new KxBlockAllocator;
    ASSERT_TRUE(block->initialize("block", 0, 1 << 20, 0));
    ASSERT_NE(block->allocate(100, 16), nullptr);
    KxPropertyList blockList;
    block->registerProperties(&blockList);
    ASSERT_NE(blockList.find("Map"), nullptr);
    EXPECT_EQ(blockList.find("mBlockNum")->getAsInt(), 1020);
    EXPECT_EQ(blockList.find("mBlockSize")->getAsInt(), 1024);
    EXPECT_EQ(blockList.find("mEmptyPt")->getAsInt(), 1019);
    // Own fields come after the base list.
    EXPECT_STREQ(blockList.getHead()->mName, "mEmptyPt");
    delete block;

    KxHeapAllocator* heap = new KxHeapAllocator;
    ASSERT_TRUE(heap->initialize("heap", 0, 1 << 16, 0));
    KxPropertyList heapList;
    heap->registerProperties(&heapList);
    for (const char* name : {"mRealSize", "mBreakNo", "CalledNo"}) {
        ASSERT_NE(heapList.find(name), nullptr) << name;
        EXPECT_EQ(heapList.find(name)->getAsInt(), 0) << name;
    }
    delete heap;
}

} // namespace
