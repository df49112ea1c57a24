#include "engine/collision/collider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/collision/node_list.h"
#include "engine/framework/main_system.h"
#include "engine/math/geometry/geom_capsule.h"
#include "tests/engine/collision/moving_collision_fixture.h"

namespace {

using Node = sCollision::Node;
using NodeList = sCollision::NodeList;
using Collider = sCollision::Collider;

// A collider of 8 groups, run on the calling thread.
class ColliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        collider.initialize(8);
        collider.mbParallelUpdate = false;
        collider.mbParallelTest = false;
        collider.beginFrame();
    }

    Collider collider;
    EventLog log;
    EventLog hitOwner;
};

TEST_F(ColliderTest, EventsInTheirOrderWithTheDepthNegatedOnce)
{
    // The active node has two geometries; the passive one touches both.
    auto active = sphereNode(0, 0, 0, 1);
    KxGeomSphere second({1, 0, 0}, 1);
    active->createGeometry(&second, true);
    auto passive = sphereNode(0.5f, 0, 0, 1);
    passive->setOwner(&hitOwner, EventLog::callback());
    collider.addNode(passive.get(), 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 77, Node::TEST_CONTACT);
    collider.update();

    std::vector<uint32_t> order;
    for (const EventLog::Entry& e : log.entries)
        order.push_back(e.event);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 0, 4, 2, 3}));
    // Event 1 reaches the hit node's owner with the same record and the
    // indices swapped, carrying the active test's user value.
    ASSERT_EQ(hitOwner.entries.size(), 2u);
    KxContactInfo expected;
    ASSERT_TRUE(active->getShape(1)->contact(*passive->getShape(0), &expected));
    for (uint32_t k = 0; k < 2; ++k) {
        const EventLog::Entry& contact = log.entries[k];
        const EventLog::Entry& hit = hitOwner.entries[k];
        EXPECT_EQ(hit.event, 1u);
        EXPECT_EQ(hit.node, passive.get());
        EXPECT_EQ(hit.other, active.get());
        EXPECT_EQ(hit.userValue, 77u);
        EXPECT_EQ(hit.index, 0u);
        EXPECT_EQ(hit.otherIndex, k);
        EXPECT_EQ(contact.index, k);
        EXPECT_EQ(contact.otherIndex, 0u);
        EXPECT_EQ(hit.depth, contact.depth);
    }
    EXPECT_FLOAT_EQ(log.entries[1].depth, -expected.depth);
    EXPECT_EQ(log.entries[2].other, passive.get());
    EXPECT_EQ(log.entries[3].other, nullptr);
}

TEST_F(ColliderTest, WhoNeverMeets)
{
    auto active = sphereNode(0, 0, 0, 1);
    auto sameGroup = sphereNode(0.5f, 0, 0, 1);
    sameGroup->Group = active->Group;
    auto otherAttribute = sphereNode(0, 0.5f, 0, 1);
    active->Attribute = 0x1;
    otherAttribute->Attribute = 0x2;
    auto inactive = sphereNode(0, 0, 0.5f, 1);
    inactive->setActive(false);
    auto empty = std::make_unique<Node>();
    collider.addNode(active.get(), 1); // itself, passively
    for (Node* n : {sameGroup.get(), otherAttribute.get(), inactive.get(), empty.get()})
        collider.addNode(n, 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 0, Node::TEST_CONTACT);
    collider.update();
    std::vector<uint32_t> order;
    for (const EventLog::Entry& e : log.entries)
        order.push_back(e.event);
    EXPECT_EQ(order, (std::vector<uint32_t>{3})) << "only the finish";
}

TEST_F(ColliderTest, FiltersOfTheOwner)
{
    // Two geometries on each of two passive nodes; the geometry filter
    // refuses the first pair with b, which ends the test of b alone.
    auto active = sphereNode(0, 0, 0, 1);
    auto a = sphereNode(0.5f, 0, 0, 1);
    auto b = sphereNode(-0.5f, 0, 0, 1);
    KxGeomSphere extra({0, 0.5f, 0}, 1);
    a->createGeometry(&extra, true);
    b->createGeometry(&extra, true);
    a->updateBounds();
    b->updateBounds();
    log.refusedGeometryNode = b.get();
    collider.addNode(a.get(), 1);
    collider.addNode(b.get(), 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(),
                           static_cast<Node::NodeFilterFunc>(&EventLog::nodeFilter),
                           static_cast<Node::GeometryFilterFunc>(&EventLog::geometryFilter), 0, Node::TEST_CONTACT);
    collider.update();
    const auto contacts = log.of(NodeList::EVENT_CONTACT);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].other, a.get());
    EXPECT_EQ(contacts[1].other, a.get());

    // The node filter skips a whole node.
    collider.beginFrame();
    log.entries.clear();
    log.refusedGeometryNode = nullptr;
    log.refusedNode = a.get();
    collider.addNode(a.get(), 1);
    collider.addNode(b.get(), 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(),
                           static_cast<Node::NodeFilterFunc>(&EventLog::nodeFilter), nullptr, 0, Node::TEST_CONTACT);
    collider.update();
    for (const EventLog::Entry& e : log.of(NodeList::EVENT_CONTACT))
        EXPECT_EQ(e.other, b.get());
    EXPECT_EQ(log.of(NodeList::EVENT_CONTACT).size(), 2u);
}

TEST_F(ColliderTest, MaskBitsSelectGroups)
{
    auto node = sphereNode(0, 0, 0, 1);
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> groups;
    };
    const Case cases[] = {{0x3, {0, 1}}, {0x80, {7}}, {0xFFFFFF00, {}}, {0, {}}};
    for (const Case& c : cases) {
        collider.beginFrame();
        collider.addNode(node.get(), c.mask);
        collider.addActiveNode(node.get(), c.mask, &log, EventLog::callback(), 0, 1);
        std::vector<uint32_t> groups;
        for (uint32_t g = 0; g < collider.getNodeListArrayNum(); ++g) {
            NodeList* list = collider.getNodeList(g, 0);
            if (list->getNodeBucketNum(0) + list->getNodeBucketNum(sCollision::kSharedSlot) != 0) {
                groups.push_back(g);
                EXPECT_EQ(list->getActiveBucketNum(sCollision::getThreadSlot()), 1u);
            }
        }
        EXPECT_EQ(groups, c.groups) << std::hex << c.mask;
    }
}

TEST_F(ColliderTest, StepsWalkTheListsAndLaterRegistrationsWait)
{
    auto active = sphereNode(0, 0, 0, 1);
    auto passive = sphereNode(0.5f, 0, 0, 1);
    // One step: a registration after it is never tested.
    collider.addNode(passive.get(), 1);
    collider.update();
    EXPECT_EQ(collider.getWriteIndex(), 1u);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 0, 1);
    EXPECT_EQ(collider.getNodeList(0, 1)->getActiveBucketNum(sCollision::getThreadSlot()), 1u);
    collider.beginFrame();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(collider.getNodeListNum(), 2u);
    const int32_t slot = sCollision::getThreadSlot();
    EXPECT_EQ(collider.getNodeList(0, 1)->getActivePoolNum(slot), NodeList::kActivePoolNum);

    // Three steps: the second tests list 1, the third list 2 is missing
    // until the next frame keeps three lists.
    collider.addNode(passive.get(), 1);
    collider.update();
    collider.addNode(passive.get(), 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 0, 1);
    collider.update();
    EXPECT_EQ(log.of(NodeList::EVENT_CONTACT).size(), 1u) << "list 1 tested by the second step";
    EXPECT_EQ(collider.getNodeList(0, 2), nullptr);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 0, 1);
    collider.update();
    EXPECT_EQ(collider.getWriteIndex(), 3u);
    collider.beginFrame();
    EXPECT_EQ(collider.getNodeListNum(), 3u);
    ASSERT_NE(collider.getNodeList(7, 2), nullptr);
    EXPECT_EQ(collider.getNodeList(7, 2)->mIndex, 2u);
}

TEST_F(ColliderTest, ImmediateChecksAndEmptyNodes)
{
    auto active = sphereNode(0, 0, 0, 1);
    auto passive = sphereNode(0.5f, 0, 0, 1);
    auto empty = std::make_unique<Node>();
    collider.addNode(passive.get(), 1);
    collider.addActiveNode(empty.get(), 1, &log, EventLog::callback(), 0, 1);
    collider.checkNode(active.get(), 1, 0, &log, EventLog::callback(), 0, 1);
    EXPECT_TRUE(log.entries.empty()) << "list 0 is not prepared yet";
    collider.update();
    EXPECT_EQ(log.entries.size(), 1u) << "a node without geometry hears only the finish";
    log.entries.clear();

    // Moved after the step: the check brings its box up to date itself.
    static_cast<KxGeomSphere*>(active->getShape(0))->mSphere.x = 1;
    collider.checkNode(active.get(), 1, 0, &log, EventLog::callback(), 0, 1);
    std::vector<uint32_t> order;
    for (const EventLog::Entry& e : log.entries)
        order.push_back(e.event);
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 4, 2}));
    EXPECT_EQ(active->getBoundingAABB().maxpos.x, 2.0f);
}

TEST_F(ColliderTest, LockedFromResetUntilTheFrameEnds)
{
    auto active = sphereNode(0, 0, 0, 1);
    auto passive = sphereNode(0.5f, 0, 0, 1);
    collider.resetNodeLists();
    collider.lock();
    collider.addNode(passive.get(), 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 0, 1);
    collider.update();
    collider.checkNode(active.get(), 1, 0, &log, EventLog::callback(), 0, 1);
    EXPECT_TRUE(log.entries.empty());
    collider.getNodeList(0, 1)->mbUseGroupTree = true;
    collider.unlock();
    EXPECT_FALSE(collider.getNodeList(0, 1)->mbUseGroupTree);
    collider.beginFrame();
    collider.addNode(passive.get(), 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 0, 1);
    collider.update();
    EXPECT_EQ(log.of(NodeList::EVENT_CONTACT).size(), 1u);
}

TEST(ColliderSystem, ResetLocksUntilUpdateEnd)
{
    sCollision system;
    Collider& collider = system.getCollider();
    EXPECT_EQ(collider.getNodeListArrayNum(), 8u);
    auto active = sphereNode(0, 0, 0, 1);
    auto passive = sphereNode(0.5f, 0, 0, 1);
    EventLog log;
    system.reset();
    system.updateBegin();
    collider.addNode(passive.get(), 1);
    system.move();
    EXPECT_EQ(collider.getNodeList(0, 0)->mNodeNum, 0u) << "ignored while locked";
    EXPECT_EQ(system.updateEnd(), 8u);
    system.updateBegin();
    collider.addNode(passive.get(), 1);
    collider.addActiveNode(active.get(), 1, &log, EventLog::callback(), 0, 1);
    system.move();
    EXPECT_EQ(log.of(NodeList::EVENT_CONTACT).size(), 1u);
}

// ---- A scene of random nodes ----

struct Scene {
    explicit Scene(uint32_t count, uint32_t seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(0, 40);
        std::uniform_real_distribution<float> radius(0.3f, 1.5f);
        for (uint32_t i = 0; i < count; ++i) {
            auto node = sphereNode(pos(rng), pos(rng) * 0.25f, pos(rng), radius(rng));
            if (i % 3 == 0) {
                KxGeomCapsule capsule({pos(rng), 1, pos(rng)}, {pos(rng), 2, pos(rng)}, 0.2f);
                node->createGeometry(&capsule, true);
                node->updateBounds();
            }
            node->Attribute = 1u << (i % 3);
            nodes.push_back(std::move(node));
        }
    }

    // One frame: every node passive, every third also an active test, in
    // groups 0 and 1.
    void registerAll(Collider& collider, EventLog& log)
    {
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            collider.addNode(nodes[i].get(), 0x3);
            if (i % 3 == 0)
                collider.addActiveNode(nodes[i].get(), 0x3, &log, EventLog::callback(), i, Node::TEST_CONTACT);
        }
    }

    std::vector<std::unique_ptr<Node>> nodes;
};

std::vector<EventLog::Entry> sorted(std::vector<EventLog::Entry> entries)
{
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(ColliderScene, ScanAndTreeModesFindTheSameContacts)
{
    Scene scene(300, 11);
    std::vector<EventLog::Entry> results[2];
    for (bool tree : {false, true}) {
        Collider collider;
        collider.initialize(2);
        collider.mbParallelUpdate = collider.mbParallelTest = false;
        collider.beginFrame();
        for (uint32_t g = 0; g < 2; ++g)
            collider.getNodeList(g, 0)->mbUseTree = tree;
        EventLog log;
        scene.registerAll(collider, log);
        collider.update();
        results[tree] = sorted(log.of(NodeList::EVENT_CONTACT));
    }
    EXPECT_GT(results[0].size(), 50u);
    EXPECT_EQ(results[0], results[1]);
}

TEST(ColliderScene, ParallelAndSequentialStepsGiveTheSameEvents)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(4);
    main->updateFrameTimer();
    Scene scene(300, 23);
    std::vector<EventLog::Entry> results[2];
    for (bool parallel : {false, true}) {
        Collider collider;
        collider.initialize(2);
        EXPECT_TRUE(collider.mbParallelUpdate) << "the pool has workers";
        collider.mbParallelUpdate = collider.mbParallelTest = collider.mbParallelFinish = parallel;
        collider.beginFrame();
        EventLog log;
        scene.registerAll(collider, log);
        collider.update();
        results[parallel] = sorted(log.entries);
    }
    EXPECT_GT(results[0].size(), 100u);
    EXPECT_EQ(results[0], results[1]);
}

} // namespace
