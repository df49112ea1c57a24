#include "engine/core/base/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/property/property_list.h"

namespace {

class Tracked : public KxObject {
public:
    Tracked(int id, std::vector<int>* deleted) : mId(id), mpDeleted(deleted) {}
    ~Tracked() override { mpDeleted->push_back(mId); }
    int mId;
    std::vector<int>* mpDeleted;
};

KxTree::Node* makeNode(int id, std::vector<int>* deleted)
{
    auto* node = new KxTree::Node;
    node->mpObject = new Tracked(id, deleted);
    return node;
}

// root(0) with children 1, 2, 3; child 2 has children 20, 21.
KxTree::Node* buildTree(std::vector<int>* deleted, KxTree::Node** outTwo)
{
    KxTree::Node* root = makeNode(0, deleted);
    KxTree::Node* prev = nullptr;
    for (int id : {1, 2, 3}) {
        KxTree::Node* n = makeNode(id, deleted);
        n->mpParent = root;
        n->mpBack = prev;
        (prev ? prev->mpNext : root->mpChild) = n;
        prev = n;
        if (id == 2)
            *outTwo = n;
    }
    KxTree::Node* a = makeNode(20, deleted);
    KxTree::Node* b = makeNode(21, deleted);
    a->mpParent = b->mpParent = *outTwo;
    a->mpNext = b;
    b->mpBack = a;
    (*outTwo)->mpChild = a;
    return root;
}

TEST(KxTree, DeletingTheTreeDeletesEveryNodeAndObject)
{
    std::vector<int> deleted;
    KxTree::Node* two = nullptr;
    {
        KxTree tree;
        tree.mpRoot = buildTree(&deleted, &two);
    }
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2, 3, 20, 21}));
}

TEST(KxTree, FlagsKeepWhatTheNodeDoesNotOwn)
{
    std::vector<int> deleted;
    KxTree::Node* two = nullptr;
    KxTree::Node* root = buildTree(&deleted, &two);
    // Node 2 keeps its object, its subtree and node 3.
    two->mbDeleteObject = false;
    two->mbDeleteChild = false;
    two->mbDeleteNext = false;
    KxObject* object = two->mpObject;
    KxTree::Node* child = two->mpChild;
    KxTree::Node* next = two->mpNext;
    delete root;
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<int>{0, 1}));
    delete object;
    delete child;
    delete next;
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<int>{0, 1, 2, 3, 20, 21}));
}

TEST(KxTree, TreeThatDoesNotOwnItsRootLeavesIt)
{
    std::vector<int> deleted;
    KxTree::Node* root = makeNode(0, &deleted);
    {
        KxTree tree;
        tree.mpRoot = root;
        tree.mbOwnRoot = false;
    }
    EXPECT_TRUE(deleted.empty());
    delete root;
    EXPECT_EQ(deleted, (std::vector<int>{0}));
}

TEST(KxTree, LongSiblingListIsDeletedWithoutDeepRecursion)
{
    // Deep enough that one destructor frame per sibling would overflow the
    // stack of a sanitizer build.
    constexpr int kCount = 300000;
    KxTree::Node* head = new KxTree::Node;
    KxTree::Node* tail = head;
    for (int i = 1; i < kCount; ++i) {
        tail->mpNext = new KxTree::Node;
        tail->mpNext->mpBack = tail;
        tail = tail->mpNext;
    }
    delete head;
    SUCCEED();
}

TEST(KxTree, RegistersTheRootAndTheNodeLinks)
{
    KxTree tree;
    KxPropertyList treeList;
    tree.registerProperties(&treeList);
    ASSERT_EQ(treeList.getCount(), 1u);
    EXPECT_STREQ(treeList.getAt(0)->mName, "mpRoot");
    EXPECT_EQ(treeList.getAt(0)->mType, 2);

    KxTree::Node node;
    KxPropertyList list;
    node.registerProperties(&list);
    struct Entry {
        const char* name;
        uint16_t attr;
        KxObject* const* field;
    };
    const Entry expected[] = {
        {"mpObject", 0x04, &node.mpObject},
        {"mpParent", 0x10, reinterpret_cast<KxObject* const*>(&node.mpParent)},
        {"mpChild", 0x00, reinterpret_cast<KxObject* const*>(&node.mpChild)},
        {"mpBack", 0x10, reinterpret_cast<KxObject* const*>(&node.mpBack)},
        {"mpNext", 0x00, reinterpret_cast<KxObject* const*>(&node.mpNext)},
    };
    ASSERT_EQ(list.getCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const KxProperty* p = list.getAt(i);
        EXPECT_STREQ(p->mName, expected[i].name);
        EXPECT_EQ(p->mType, 2) << expected[i].name;
        EXPECT_EQ(p->mAttr, expected[i].attr) << expected[i].name;
        EXPECT_EQ(p->mpValue, static_cast<const void*>(expected[i].field)) << expected[i].name;
    }
}

TEST(KxTree, NodeRecordIsNamedUnderItsTree)
{
    EXPECT_STREQ(KxTree::Node::DTI().getName(), "KxTree::Node");
    EXPECT_EQ(KxDTI::findByName("KxTree::Node", &KxDTI::root()), &KxTree::Node::DTI());
    KxObject* node = KxTree::Node::DTI().createInstance();
    ASSERT_NE(node, nullptr);
    delete node;
}

} // namespace
