#include "engine/core/memory/allocator_category_list.h"

#include <gtest/gtest.h>

#include "engine/core/object/object.h"

namespace {

// A private class tree with the kinds of names the rules care about.
#define CAT_CLASS(Class, NameText, Parent)                                                                             \
    class Class : public Parent {                                                                                      \
        KX_DTI_DECLARE(Class)                                                                                          \
    };                                                                                                                 \
    KX_DTI_DEFINE_RECORD(Class, NameText, Parent, 0, 0, KxDTIFor<Class>)

CAT_CLASS(CatBase, "CatBase", KxObject)
CAT_CLASS(CatListedChild, "CatListedChild", CatBase)
CAT_CLASS(CatPlainChild, "CatPlainChild", CatBase)
CAT_CLASS(CatGrandChild, "CatGrandChild", CatListedChild)
CAT_CLASS(CatNested, "CatOuter::Inner", KxObject)
CAT_CLASS(CatDeepNested, "CatOuter::Mid::Leaf", KxObject)
CAT_CLASS(CatHostBase, "CatHostBase", KxObject)
CAT_CLASS(CatHost, "CatHost", CatHostBase)
CAT_CLASS(CatHostNode, "CatHost::Node", KxObject)
CAT_CLASS(CatTemplate, "CatGame<CatMem::UNIT>", KxObject)
CAT_CLASS(CatTemplateChild, "CatTemplateChild", CatTemplate)
CAT_CLASS(CatAngled, "CatTpl<CatA::B>", KxObject)
CAT_CLASS(CatUnlisted, "CatUnlisted", KxObject)

TEST(AllocatorCategoryList, AddFindAndCapacity)
{
    KxAllocatorCategoryList list(3);
    EXPECT_EQ(list.add("a", 5), 0);
    EXPECT_EQ(list.add("b", 6), 1);
    EXPECT_EQ(list.add("a", 7), 2);
    EXPECT_EQ(list.add("c", 8), -1);
    EXPECT_EQ(list.addBuffer(4, 9), -1);
    EXPECT_EQ(list.getCount(), 3u);
    EXPECT_EQ(list.find("a"), 5u); // the first row wins
    EXPECT_EQ(list.find("A"), KxAllocatorCategoryList::kNotFound);
    EXPECT_EQ(list.find(nullptr), KxAllocatorCategoryList::kNotFound);

    KxAllocatorCategoryList buffers(2);
    ASSERT_EQ(buffers.addBuffer(3, 4), 0);
    EXPECT_STREQ(buffers.getName(0), "");
    buffers.getName(0)[0] = 'x';
    buffers.getName(0)[1] = 'y';
    EXPECT_EQ(buffers.find("xy"), 4u);
    EXPECT_EQ(buffers.getName(1), nullptr);
}

TEST(AllocatorCategoryList, ApplyResolvesClassesScopesAndTemplates)
{
    KxAllocatorCategoryList list(16);
    list.add("CatBase", 12);
    list.add("CatListedChild", 14);
    list.add("CatOuter", 17);
    list.add("CatHostBase", 19);
    list.add("CatGame<CatMem::UNIT>", 13);
    // Never reached: "::" inside angle brackets is not a scope.
    list.add("CatTpl<CatA", 21);
    list.apply();

    struct Case {
        const KxDTI* record;
        uint32_t category;
    };
    const Case cases[] = {
        {&CatBase::DTI(), 12},          {&CatListedChild::DTI(), 14}, // a listed subclass keeps its own
        {&CatGrandChild::DTI(), 14},                                  // copied down from the nearest hit
        {&CatPlainChild::DTI(), 12},                                  // unlisted sibling keeps the parent's
        {&CatNested::DTI(), 17},                                      // enclosing scope
        {&CatDeepNested::DTI(), 17},                                  // two scopes out
        {&CatHostNode::DTI(), 19},                                    // scope is a class whose ancestor is listed
        {&CatTemplate::DTI(), 13},                                    // template name matched whole
        {&CatTemplateChild::DTI(), 13}, {&CatAngled::DTI(), 0},       {&CatUnlisted::DTI(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.record->getAllocatorIndex(), c.category) << c.record->getName();

    // Put the tree back for other tests of this binary.
    KxAllocatorCategoryList reset(1);
    reset.add("KxObject", 0);
    reset.apply();
    EXPECT_EQ(CatGrandChild::DTI().getAllocatorIndex(), 0u);
}

} // namespace
