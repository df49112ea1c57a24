#include "engine/collision/node_list.h"

#include <gtest/gtest.h>

#include "engine/collision/collision_node_group.h"
#include "engine/collision/node_info.h"
#include "tests/engine/collision/moving_collision_fixture.h"

namespace {

using Node = sCollision::Node;
using NodeList = sCollision::NodeList;

// Counts its set-up calls.
class SetupCounter : public KxObject {
public:
    void onSetup() { ++calls; }
    int calls = 0;
};

TEST(CollisionNodeList, EmptyListPreparesNothing)
{
    NodeList list;
    list.update();
    EXPECT_EQ(list.getGroupNum(), 0u);
    EXPECT_EQ(list.mNodeNum, 0u);
    EXPECT_EQ(list.mActiveNum, 0u);
    EXPECT_EQ(list.getActiveTestNum(), 0u);
    EXPECT_EQ(list.getGroupPoolNum(), NodeList::kGroupPoolNum);
    for (int32_t slot = 0; slot < sCollision::kThreadSlotNum; ++slot)
        EXPECT_EQ(list.getActivePoolNum(slot), NodeList::kActivePoolNum);
}

TEST(CollisionNodeList, GroupsOnlyTryTheCurrentGroup)
{
    auto a = sphereNode(0, 0, 0, 1);
    auto b = sphereNode(1.5f, 0, 0, 1);
    auto c = sphereNode(10, 0, 0, 1);
    struct Case {
        std::vector<Node*> order;
        std::vector<uint32_t> groupSizes;
    };
    const Case cases[] = {
        {{a.get(), b.get(), c.get()}, {2, 1}},
        {{a.get(), c.get(), b.get()}, {1, 1, 1}},
        {{a.get(), nullptr, b.get()}, {2}},    // null entries are skipped
        {{a.get(), a.get(), c.get()}, {2, 1}}, // a node registered twice is listed twice
    };
    for (const Case& c : cases) {
        NodeList list;
        for (Node* node : c.order)
            list.addNode(node, 3);
        list.update();
        std::vector<uint32_t> sizes;
        for (uint32_t g = 0; g < list.getGroupNum(); ++g)
            sizes.push_back(list.getGroup(g)->getNodeNum());
        EXPECT_EQ(sizes, c.groupSizes);
        EXPECT_EQ(list.mNodeNum, c.order.size());
    }

    // Buckets are grouped in slot order: a in slot 5 after c in slot 1.
    NodeList list;
    list.addNode(a.get(), 5);
    list.addNode(c.get(), 1);
    list.addNode(b.get(), 5);
    list.update();
    ASSERT_EQ(list.getGroupNum(), 2u);
    EXPECT_EQ(list.getGroup(0)->getNode(0), c.get());
    EXPECT_EQ(list.getGroup(1)->getNodeNum(), 2u);
}

TEST(CollisionNodeList, NodeRegisteredTwiceIsTestedTwice)
{
    auto active = sphereNode(0, 0, 0, 1);
    auto passive = sphereNode(1, 0, 0, 1);
    EventLog log;
    NodeList list;
    list.addNode(passive.get(), 0);
    list.addNode(passive.get(), 9);
    list.addActiveNode(0, active.get(), &log, EventLog::callback(), nullptr, nullptr, 0, 1);
    list.update();
    list.testActiveNodes(false);
    EXPECT_EQ(log.of(NodeList::EVENT_CONTACT).size(), 2u);
    EXPECT_EQ(log.of(NodeList::EVENT_NODE).size(), 2u);
    EXPECT_EQ(log.of(NodeList::EVENT_TESTED).size(), 1u);
}

TEST(CollisionNodeList, PoolsGrowAndRefill)
{
    auto node = sphereNode(0, 0, 0, 1);
    NodeList list;
    const int32_t slot = 2;
    for (uint32_t i = 0; i <= NodeList::kActivePoolNum; ++i)
        list.addActiveNode(slot, node.get(), nullptr, nullptr, nullptr, nullptr, i, 1);
    EXPECT_EQ(list.getActivePoolNum(slot), 0u);
    EXPECT_EQ(list.getActiveBucketNum(slot), NodeList::kActivePoolNum + 1);
    list.beginFrame();
    EXPECT_EQ(list.getActivePoolNum(slot), NodeList::kActivePoolNum + 1) << "the extra record joins the pool";
    EXPECT_EQ(list.getActivePoolNum(slot + 1), NodeList::kActivePoolNum);

    // More groups than the pool holds are made; the next step takes them back.
    std::vector<std::unique_ptr<Node>> nodes;
    for (uint32_t i = 0; i < NodeList::kGroupPoolNum + 4; ++i) {
        nodes.push_back(sphereNode(10.0f * float(i), 0, 0, 1));
        list.addNode(nodes.back().get(), 0);
    }
    list.update();
    EXPECT_EQ(list.getGroupNum(), NodeList::kGroupPoolNum + 4);
    EXPECT_EQ(list.getGroupPoolNum(), 0u);
    list.beginFrame();
    list.update();
    EXPECT_EQ(list.getGroupNum(), 0u);
    EXPECT_EQ(list.getGroupPoolNum(), NodeList::kGroupPoolNum + 4);
}

TEST(CollisionNodeList, ResetMidFrameKeepsRegistrations)
{
    auto active = sphereNode(0, 0, 0, 1);
    auto passive = sphereNode(1, 0, 0, 1);
    EventLog log;
    NodeList list;
    list.addNode(passive.get(), 0);
    list.addActiveNode(0, active.get(), &log, EventLog::callback(), nullptr, nullptr, 5, 1);
    list.reset();
    EXPECT_EQ(list.getActivePoolNum(0), NodeList::kActivePoolNum);
    list.update();
    list.testActiveNodes(false);
    EXPECT_EQ(log.of(NodeList::EVENT_CONTACT).size(), 1u) << "registered records are still tested";
    list.beginFrame();
    EXPECT_EQ(list.getActivePoolNum(0), NodeList::kActivePoolNum + 1);
}

TEST(CollisionNodeList, NodesAreSetUpOncePerStep)
{
    SetupCounter owner;
    auto node = sphereNode(0, 0, 0, 1);
    node->Owner = &owner;
    node->mpSetupFunc = static_cast<nCollision::cCollisionNodeObject::SetupFunc>(&SetupCounter::onSetup);
    // The set-up moves the sphere; the box follows it once.
    NodeList list;
    list.addNode(node.get(), 0);
    list.addNode(node.get(), 7);
    list.addActiveNode(4, node.get(), nullptr, nullptr, nullptr, nullptr, 0, 1);
    static_cast<KxGeomSphere*>(node->getShape(0))->mSphere.x = 5;
    list.update();
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(node->getBoundingAABB().minpos.x, 4.0f);
    list.update();
    EXPECT_EQ(owner.calls, 1) << "no new cycle without a registration";
    list.beginFrame();
    list.addActiveNode(0, node.get(), nullptr, nullptr, nullptr, nullptr, 0, 1);
    list.update();
    EXPECT_EQ(owner.calls, 2);
}

TEST(CollisionNodeList, ReserveNeverShrinks)
{
    NodeList list;
    list.reserve(40, 20);
    list.reserve(10, 100);
    for (int32_t slot : {0, 40}) {
        EXPECT_GE(list.getNodeBucketCapacity(slot), 40u);
        EXPECT_GE(list.getActiveBucketCapacity(slot), 100u);
    }
}

TEST(CollisionNodeList, PersistentRecordsInScanAndTreeMode)
{
    for (bool tree : {false, true}) {
        SCOPED_TRACE(tree);
        auto active = sphereNode(0, 0, 0, 1);
        auto passive = sphereNode(1, 0, 0, 1);
        auto far = sphereNode(30, 0, 0, 1);
        EventLog log;
        NodeList list;
        list.mbUseTree = tree;
        sCollision::ColliderPassiveNodeInfo* near = list.addPersistentNode(passive.get());
        list.addPersistentNode(far.get());
        sCollision::ColliderActiveNodeInfo* test =
            list.addPersistentActiveNode(active.get(), &log, EventLog::callback(), 9, 1);
        ASSERT_NE(near, nullptr);
        ASSERT_NE(test, nullptr);
        EXPECT_EQ(list.getPersistentNodeNum(), 0u) << "entered at the preparation";
        list.update();
        EXPECT_EQ(list.getPersistentNodeNum(), 2u);
        EXPECT_EQ(list.getPersistentActiveNum(), 1u);
        EXPECT_EQ(list.getPassiveTree().hasNodes(), tree);
        list.testActiveNodes(false);
        ASSERT_EQ(log.of(NodeList::EVENT_CONTACT).size(), 1u);
        EXPECT_EQ(log.of(NodeList::EVENT_CONTACT)[0].other, passive.get());
        EXPECT_EQ(log.of(NodeList::EVENT_CONTACT)[0].userValue, 9u);
        EXPECT_EQ(log.of(NodeList::EVENT_NODE).size(), tree ? 0u : 1u) << "event 4 only in scan mode";

        // Persistent records survive the frame; a moved node is followed.
        list.beginFrame();
        static_cast<KxGeomSphere*>(passive->getShape(0))->mSphere.x = 20;
        list.update();
        log.entries.clear();
        list.testActiveNodes(false);
        EXPECT_TRUE(log.of(NodeList::EVENT_CONTACT).empty());

        // Removals, queued twice, delete the record once (ASan would tell).
        list.removePersistentNode(near);
        list.removePersistentNode(near);
        list.removePersistentActiveNode(test);
        list.update();
        EXPECT_EQ(list.getPersistentNodeNum(), 1u);
        EXPECT_EQ(list.getPersistentActiveNum(), 0u);
    }
}

TEST(CollisionNodeList, RemovalsOfWaitingAndStrayRecords)
{
    auto node = sphereNode(0, 0, 0, 1);
    NodeList list;
    // Withdrawn before it was ever entered.
    sCollision::ColliderPassiveNodeInfo* waiting = list.addPersistentNode(node.get());
    list.removePersistentNode(waiting);
    // A record the list never held is only deleted.
    list.removePersistentNode(new sCollision::ColliderPassiveNodeInfo);
    list.removePersistentActiveNode(new sCollision::ColliderActiveNodeInfo);
    list.update();
    EXPECT_EQ(list.getPersistentNodeNum(), 0u);
    EXPECT_EQ(list.getPersistentActiveNum(), 0u);
    // Records still queued when the list goes are deleted once.
    sCollision::ColliderPassiveNodeInfo* pending = list.addPersistentNode(node.get());
    list.update();
    list.removePersistentNode(pending);
}

} // namespace
