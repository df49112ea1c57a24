// Chains in the collision system: nodes swept against a small static mesh
// (a strand blown sideways stops at a wall), pushed out of the nodes of
// moving collision, and registered so that other units' tests see them.
#include <gtest/gtest.h>

#include <algorithm>

#include "collision_fixture.h"
#include "engine/collision/collider.h"
#include "engine/collision/collision_system.h"
#include "engine/core/property/property_list.h"
#include "engine/model/cns_tiny_chain.h"
#include "tests/engine/collision/moving_collision_fixture.h"
#include "tests/engine/model/chain_fixture.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using kx::test::StrandModel;
using U = uCnsTinyChain;

// A wall in the plane x = 3 facing -x, from y -60 to 10.
Mesh wall()
{
    Mesh mesh(1);
    MeshPair pair;
    pair.triangles.push_back({{{3, -60, -10}, {3, -60, 10}, {3, 10, 10}}, 1});
    pair.triangles.push_back({{{3, -60, -10}, {3, 10, 10}, {3, 10, -10}}, 1});
    mesh[0].push_back(pair);
    return mesh;
}

class ChainWorldSweep : public CollisionWorld {};

} // namespace

TEST_F(ChainWorldSweep, NodesStopAtTheStaticWorld)
{
    struct Case {
        const char* name;
        uint32_t collision;
        uint8_t shape;
        bool stopped;
    };
    const Case cases[] = {
        {"spheres", U::COL_WORLD, 1, true},
        {"capsules", U::COL_WORLD, 2, true},
        {"spheres in the list form", U::COL_WORLD | U::COL_WORLD_LIST, 1, true},
        {"no world collision", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addBody(*mSystem, wall(), kFourWide);
        StrandModel model(1, 5);
        model.mDeltaTime = 1.0f;
        U unit;
        kx::test::buildStrandChains(unit, model, 1, 5);
        U::cChainGroup& group = *unit.getGroup(0);
        group.setAttrCollision(c.collision);
        group.mGravity = {980.0f, -200.0f, 0.0f};
        for (uint32_t i = 0; i < 5; ++i) {
            group.node(i)->mR = 1.0f;
            group.node(i)->mShapeScroll = c.shape;
        }
        bool touched = false;
        float farthest = 0.0f;
        for (int f = 0; f < 90; ++f) {
            kx::test::runFrame(unit, model);
            for (uint32_t i = 0; i < 5; ++i) {
                touched = touched || (group.node(i)->mContact & U::CONTACT_WORLD) != 0;
                farthest = std::max(farthest, group.node(i)->getPos().x);
            }
        }
        ASSERT_NE(unit.getCollisionParam(), nullptr);
        EXPECT_EQ(touched, c.stopped);
        if (c.stopped) {
            EXPECT_LT(farthest, 3.0f) << "no node passed the wall";
        } else {
            EXPECT_GT(farthest, 3.0f);
        }
    }
}

namespace {

// A strand of five nodes (radius 2, 10 apart) hanging from the origin, in a
// collision system whose frames the test runs: begin, unit moves and
// registrations, the collider's step, the model's joints (the chain's step
// and its node queries), end.
class ChainNodes : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        makeStrand();
    }
    void makeStrand()
    {
        unit.reset();
        model = std::make_unique<StrandModel>(1, 5);
        model->mDeltaTime = 1.0f;
        unit = std::make_unique<U>();
        kx::test::buildStrandChains(*unit, *model, 1, 5);
        for (uint32_t i = 0; i < 5; ++i)
            group().node(i)->mR = 2.0f;
    }
    void TearDown() override
    {
        unit.reset();
        model.reset();
        CollisionWorld::TearDown();
    }
    U::cChainGroup& group() { return *unit->getGroup(0); }
    // One frame; passive nodes are registered under their masks.
    void frame(const std::vector<std::pair<sCollision::Node*, uint32_t>>& passive = {})
    {
        mSystem->updateBegin();
        unit->move();
        for (const auto& [node, mask] : passive)
            mSystem->getCollider().addNode(node, mask);
        mSystem->move();
        model->evaluate();
        mSystem->updateEnd();
    }

    std::unique_ptr<StrandModel> model;
    std::unique_ptr<U> unit;
};

// Distance from point p to the segment a-b.
float segmentDistance(const KxVector3& p, const KxVector3& a, const KxVector3& b)
{
    const KxVector3 ab = b - a;
    const float t = std::clamp((p - a).dot(ab) / ab.lengthSq(), 0.0f, 1.0f);
    return (p - (a + ab * t)).length();
}

} // namespace

// The strand hangs through a registered sphere or capsule: the query pushes
// its free nodes out and marks them; a node in another collider group, of
// the chain's own group or with no shared attribute bit is not touched, nor
// is a group without the query bit.
TEST_F(ChainNodes, StrandIsPushedOutOfRegisteredNodes)
{
    struct Case {
        const char* name;
        bool capsuleObstacle;
        uint8_t shape;
        uint32_t collision;
        uint32_t mask;
        uint32_t obstacleGroup;
        uint32_t obstacleAttribute;
        uint32_t attr;
        bool pushed;
    };
    const Case cases[] = {
        {"sphere nodes on a sphere", false, 1, U::COL_NODES, 1, 7, 1, 0, true},
        {"capsule nodes on a sphere", false, 2, U::COL_NODES, 1, 7, 1, 0, true},
        {"sphere nodes on a capsule", true, 1, U::COL_NODES, 1, 7, 1, 0, true},
        {"capsule nodes on a capsule", true, 2, U::COL_NODES, 1, 7, 1, 0, true},
        {"interleaved passes", false, 1, U::COL_NODES, 1, 7, 1, U::ATTR_INTERLEAVED, true},
        {"no collision passes", false, 1, U::COL_NODES, 1, 7, 1, U::ATTR_NO_COLLISION, false},
        {"no query bit", false, 1, U::COL_REGISTER, 1, 7, 1, 0, false},
        {"another collider group", false, 1, U::COL_NODES, 2, 7, 1, 0, false},
        {"the chain's own group", false, 1, U::COL_NODES, 1, 1, 1, 0, false},
        {"no shared attribute", false, 1, U::COL_NODES, 1, 7, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeStrand();
        // Across the strand at y -25, reaching into nodes 2 and 3.
        std::unique_ptr<sCollision::Node> obstacle = sphereNode(3.0f, -25.0f, 0.0f, 6.0f);
        if (c.capsuleObstacle) {
            KxGeomCapsule bar({4.0f, -25.0f, -10.0f}, {4.0f, -25.0f, 10.0f}, 6.0f);
            obstacle->clearGeometry();
            obstacle->createGeometry(&bar, true);
        }
        obstacle->Group = c.obstacleGroup;
        obstacle->Attribute = c.obstacleAttribute;
        group().setAttrCollision(c.collision);
        group().mColAttribute = 3;
        unit->mAttr = c.attr;
        for (uint32_t i = 0; i < 5; ++i)
            group().node(i)->mShapeObject = c.shape;
        bool marked = false;
        for (int f = 0; f < 12; ++f) {
            frame({{obstacle.get(), c.mask}});
            for (uint32_t i = 0; i < 5; ++i)
                marked = marked || (group().node(i)->mContact & U::CONTACT_COLLISION_NODE) != 0;
        }
        // The nearest approach of the strand's shapes to the obstacle's
        // axis (a point for the sphere).
        const KxVector3 a = c.capsuleObstacle ? KxVector3{4.0f, -25.0f, -10.0f} : KxVector3{3.0f, -25.0f, 0.0f};
        const KxVector3 b = c.capsuleObstacle ? KxVector3{4.0f, -25.0f, 10.0f} : KxVector3{3.0f, -25.0f, 0.0f};
        float nearest = 1e9f;
        for (uint32_t i = 1; i < 5; ++i) {
            const KxVector3 p = group().node(i)->getPos();
            if (c.shape == 1 || i == 4) {
                nearest = std::min(nearest, c.capsuleObstacle ? segmentDistance(p, a, b) : (p - a).length());
            } else {
                const KxVector3 q = group().node(i + 1)->getPos();
                for (int k = 0; k <= 20; ++k) {
                    const KxVector3 s = p + (q - p) * (float(k) / 20.0f);
                    nearest = std::min(nearest, c.capsuleObstacle ? segmentDistance(s, a, b) : (s - a).length());
                }
            }
        }
        EXPECT_EQ(marked, c.pushed);
        if (c.pushed) {
            EXPECT_GT(nearest, 8.0f - 0.05f) << "every node outside the obstacle";
        } else {
            EXPECT_LT(nearest, 6.0f) << "the strand still hangs through it";
        }
    }
}

// A group with the register bit is one collision node whose geometry i is
// node i's shape (an empty entry for none); a probe sees the sphere of the
// node it touches, with the group as the node's owner. A shape changed
// through its property is rebuilt at the next move.
TEST_F(ChainNodes, RegisteredGroupIsSeenByOtherNodes)
{
    group().setAttrCollision(U::COL_REGISTER);
    group().mColGroup = 5;
    group().mColAttribute = 0x6;
    group().mColType = 2;
    EventLog log;
    // Probes at node 2 (y -20) and between nodes 1 and 2 (y -15).
    std::unique_ptr<sCollision::Node> atNode = sphereNode(0.0f, -20.0f, 0.0f, 1.0f);
    std::unique_ptr<sCollision::Node> between = sphereNode(0.5f, -15.0f, 0.0f, 1.0f);
    auto probe = [&](sCollision::Node* node, uint32_t mask) {
        log.entries.clear();
        mSystem->updateBegin();
        unit->move();
        mSystem->getCollider().addActiveNode(node, mask, &log, EventLog::callback(), 0, sCollision::Node::TEST_CONTACT);
        mSystem->move();
        model->evaluate();
        mSystem->updateEnd();
        std::vector<uint32_t> hit;
        for (const EventLog::Entry& e : log.of(0)) {
            EXPECT_EQ(e.other, group().getCollisionNode());
            hit.push_back(e.otherIndex);
        }
        return hit;
    };
    using Hits = std::vector<uint32_t>;
    EXPECT_EQ(probe(atNode.get(), 2), Hits{2});
    const auto* chainNode = static_cast<const sCollision::Node*>(group().getCollisionNode());
    ASSERT_NE(chainNode, nullptr);
    EXPECT_EQ(chainNode->getGeometryNum(), 5u);
    EXPECT_EQ(chainNode->Owner, &group());
    EXPECT_EQ(chainNode->Group, 5u);
    EXPECT_EQ(chainNode->Attribute, 0x6u);
    EXPECT_EQ(probe(atNode.get(), 1), Hits{}) << "registered under its type only";
    EXPECT_EQ(probe(between.get(), 2), Hits{});

    auto setShape = [&](uint32_t i, uint8_t shape) {
        KxPropertyList list;
        group().node(i)->registerProperties(&list);
        list.find("ShapeObject")->setBool(shape);
    };
    setShape(2, 0);
    setShape(1, 2);
    EXPECT_EQ(probe(atNode.get(), 2), Hits{1}) << "only the capsule's end reaches it";
    EXPECT_EQ(probe(between.get(), 2), Hits{1});
    setShape(1, 0);
    EXPECT_EQ(probe(atNode.get(), 2), Hits{});
    EXPECT_EQ(chainNode->getGeometryNum(), 5u);

    group().setAttrCollision(0);
    setShape(2, 1);
    EXPECT_EQ(probe(atNode.get(), 2), Hits{}) << "not registered without the bit";

    // A unit whose groups hang on no joints registers nothing (its nodes
    // stand at the origin).
    U loose;
    loose.setGroupNum(1);
    loose.getGroup(0)->setNodeNum(2);
    loose.getGroup(0)->setAttrCollision(U::COL_REGISTER);
    loose.getGroup(0)->mColType = 2;
    std::unique_ptr<sCollision::Node> atOrigin = sphereNode(0.0f, 0.0f, 0.0f, 1.0f);
    log.entries.clear();
    mSystem->updateBegin();
    loose.move();
    mSystem->getCollider().addActiveNode(atOrigin.get(), 2, &log, EventLog::callback(), 0,
                                         sCollision::Node::TEST_CONTACT);
    mSystem->move();
    mSystem->updateEnd();
    EXPECT_TRUE(log.of(0).empty());

    // Nodes dropped while the group is registered for the frame: its
    // geometries no longer show their records.
    group().setAttrCollision(U::COL_REGISTER);
    mSystem->updateBegin();
    unit->move();
    group().setNodeNum(2);
    log.entries.clear();
    mSystem->getCollider().addActiveNode(atNode.get(), 2, &log, EventLog::callback(), 0,
                                         sCollision::Node::TEST_CONTACT);
    mSystem->move();
    mSystem->updateEnd();
    EXPECT_TRUE(log.of(0).empty());
    EXPECT_EQ(chainNode->getGeometryNum(), 0u);
}
