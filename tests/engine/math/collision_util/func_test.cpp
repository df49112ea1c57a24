#include "engine/math/collision_util/func.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/property/property_list.h"
#include "tests/engine/core/base/test_allocator.h"

namespace {

using namespace KxCollisionUtil;
using P = KxProperty;

struct HolderClass {
    KxDTI* record;
    uint32_t words;
};

const HolderClass kHolders[] = {
    {&KxFuncBase::DTI(), 0},  {&KxFunc::DTI(), 1},   {&KxFuncPtr::DTI(), 1},
    {&KxFuncPtr32::DTI(), 1}, {&KxFunc32::DTI(), 2}, {&KxFunc32X2::DTI(), 3},
};

TEST(KxFuncHolder, SixSiblingClassesCreatedZeroWithTheSameTwoEntries)
{
    for (const HolderClass& h : kHolders) {
        SCOPED_TRACE(h.record->getName());
        EXPECT_EQ(h.record->getParent(), &KxObject::DTI());
        auto* holder = static_cast<KxFuncHolder*>(h.record->createInstance());
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->getDTI(), h.record);
        EXPECT_EQ(holder->getName(), nullptr);
        EXPECT_EQ(holder->mpOwner, nullptr);
        for (const HolderClass& other : kHolders) {
            if (other.record != h.record) {
                EXPECT_FALSE(holder->isKindOf(other.record)) << other.record->getName();
            }
        }

        KxPropertyList list;
        holder->registerProperties(&list);
        ASSERT_EQ(list.getCount(), 2u);
        EXPECT_STREQ(list.getAt(0)->mName, "name");
        EXPECT_EQ(list.getAt(0)->mType, P::TYPE_STRING);
        EXPECT_EQ(list.getAt(0)->mAttr, 0x80);
        EXPECT_STREQ(list.getAt(1)->mName, "mpOwner");
        EXPECT_EQ(list.getAt(1)->mType, P::TYPE_CLASSREF);
        EXPECT_EQ(list.getAt(1)->mAttr, 0x10);
        delete holder;
    }
}

TEST(KxFuncHolder, NameIsAnOwnedCopyFromTheBaseCategoryAndEmptyFreesIt)
{
    TestAllocator names;
    ScopedRecordAllocator scope(KxFuncBase::DTI(), &names);
    {
        KxFunc32 holder;
        KxPropertyList list;
        holder.registerProperties(&list);
        KxProperty* name = list.find("name");

        char text[] = "onHit";
        holder.setName(text);
        text[0] = 'X';
        EXPECT_STREQ(holder.getName(), "onHit");
        EXPECT_EQ(names.allocations, 1u);

        name->setString(KxString("onLeave"));
        EXPECT_STREQ(name->getString(), "onLeave");
        EXPECT_EQ(names.frees, 1u);

        // Its own text as the new name survives the swap.
        holder.setName(holder.getName());
        EXPECT_STREQ(holder.getName(), "onLeave");

        name->setString(KxString(""));
        EXPECT_EQ(holder.getName(), nullptr);
        EXPECT_STREQ(name->getString(), "");
        EXPECT_EQ(names.allocations, names.frees);

        holder.setNameString(KxString());
        EXPECT_EQ(holder.getName(), nullptr);
        holder.setName("last");
    }
    EXPECT_EQ(names.allocations, names.frees) << "the destructor frees the name";
}

TEST(KxFuncHolder, FailedNameCopyLeavesNoName)
{
    TestAllocator names;
    ScopedRecordAllocator scope(KxFuncBase::DTI(), &names);
    KxFunc holder;
    holder.setName("first");
    names.failing = true;
    holder.setName("second");
    EXPECT_EQ(holder.getName(), nullptr);
    EXPECT_EQ(names.allocations, names.frees);
}

} // namespace
