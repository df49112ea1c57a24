#include "engine/math/collision_util/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/property/property_list.h"

namespace {

using KxCollisionUtil::KxList;
using KxCollisionUtil::KxListElement;
using P = KxProperty;

// A carried object that logs its deletion.
class Carried : public KxObject {
public:
    Carried(int id, std::vector<int>* log) : mId(id), mpLog(log) {}
    ~Carried() override { mpLog->push_back(mId); }
    int mId;
    std::vector<int>* mpLog;
};

// A chain of n elements carrying objects 0..n-1, linked both ways.
std::vector<KxListElement*> makeChain(int n, std::vector<int>* log)
{
    std::vector<KxListElement*> chain;
    for (int i = 0; i < n; ++i) {
        auto* e = new KxListElement;
        e->mpObject = new Carried(i, log);
        if (!chain.empty()) {
            chain.back()->mpNext = e;
            e->mpBack = chain.back();
        }
        chain.push_back(e);
    }
    return chain;
}

TEST(KxList, CreatedObjectsHaveTheirDefaultFlags)
{
    auto* list = static_cast<KxList*>(KxList::DTI().createInstance());
    auto* element = static_cast<KxListElement*>(KxListElement::DTI().createInstance());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(element, nullptr);
    EXPECT_FALSE(list->mFlgAutoDelete);
    EXPECT_EQ(list->mpRoot, nullptr);
    EXPECT_TRUE(element->mFlgAutoDelete);
    EXPECT_EQ(element->mpObject, nullptr);
    delete element;
    delete list;
}

TEST(KxList, EntriesInRegistrationOrderWithReferencesMarked)
{
    struct Expected {
        const char* name;
        uint16_t type;
        uint16_t attr;
    };
    KxList list;
    KxListElement element;
    const std::vector<Expected> listEntries = {
        {"mpRoot", P::TYPE_CLASSREF, 0}, {"mpTail", P::TYPE_CLASSREF, 0x10}, {"mFlgAutoDelete", P::TYPE_BOOL, 0}};
    const std::vector<Expected> elementEntries = {{"mpObject", P::TYPE_CLASSREF, 0},
                                                  {"mFlgAutoDelete", P::TYPE_BOOL, 0},
                                                  {"mpNext", P::TYPE_CLASSREF, 0},
                                                  {"mpBack", P::TYPE_CLASSREF, 0x10}};
    for (auto [object, expected] :
         {std::pair<KxObject*, const std::vector<Expected>*>{&list, &listEntries}, {&element, &elementEntries}}) {
        KxPropertyList props;
        object->registerProperties(&props);
        ASSERT_EQ(props.getCount(), expected->size());
        for (uint32_t i = 0; i < expected->size(); ++i) {
            EXPECT_STREQ(props.getAt(i)->mName, (*expected)[i].name);
            EXPECT_EQ(props.getAt(i)->mType, (*expected)[i].type);
            EXPECT_EQ(props.getAt(i)->mAttr, (*expected)[i].attr);
        }
    }
}

TEST(KxList, OwningListDeletesTheWholeChainFromTheRoot)
{
    std::vector<int> log;
    auto chain = makeChain(4, &log);
    {
        KxList list;
        list.mpRoot = chain.front();
        list.mpTail = chain.back();
        list.mFlgAutoDelete = true;
    }
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));
}

TEST(KxList, FlagsDecideOwnershipAtEachLink)
{
    std::vector<int> log;
    auto chain = makeChain(4, &log);
    KxObject* carriedByOne = chain[1]->mpObject;
    // Element 1 is owned by element 0 but keeps neither its object nor its
    // successor.
    chain[1]->mFlgAutoDelete = false;
    {
        KxList list;
        list.mpRoot = chain.front();
        list.mFlgAutoDelete = true;
    }
    EXPECT_EQ(log, (std::vector<int>{0}));
    delete chain[2];
    EXPECT_EQ(log, (std::vector<int>{0, 2, 3}));
    delete carriedByOne;

    log.clear();
    auto kept = makeChain(2, &log);
    {
        KxList list;
        list.mpRoot = kept.front();
    }
    EXPECT_TRUE(log.empty()) << "a list without its flag owns nothing";
    delete kept.front();
    EXPECT_EQ(log, (std::vector<int>{0, 1}));
}

TEST(KxList, LongChainIsDeletedWithoutDeepRecursion)
{
    std::vector<int> log;
    KxListElement* root = nullptr;
    // Built back to front; no objects to keep it light.
    for (int i = 0; i < 200000; ++i) {
        auto* e = new KxListElement;
        e->mpNext = root;
        root = e;
    }
    root->mpObject = new Carried(7, &log);
    delete root;
    EXPECT_EQ(log, (std::vector<int>{7}));
}

} // namespace
