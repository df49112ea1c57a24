#include "engine/collision/collision_node_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/collision/common_filter.h"
#include "engine/collision/geometry.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"
#include "tests/engine/collision/collision_record_io.h"

namespace {

using nCollision::cCollisionNodeObject;
using nCollision::cScrCommonFilter;
using nCollision::NodeTestResult;
using Node = cCollisionNodeObject;

// Records the calls of a node test and answers its filters as told.
class Recorder : public KxObject {
public:
    struct Hit {
        uint32_t i;
        uint32_t j;
        bool contactHit;
    };
    void onHit(Node*, Node*, uint32_t i, uint32_t j, KxContactInfo* contact, void* user)
    {
        EXPECT_EQ(user, this);
        hits.push_back({i, j, contact->hit});
    }
    bool nodeFilter(Node*, Node*, void*) { return acceptNodes; }
    bool pairFilter(Node*, Node*, uint32_t i, uint32_t j, void*)
    {
        pairs.push_back({i, j, false});
        return !(i == refuseI && j == refuseJ);
    }
    void onSetup() { ++setups; }

    std::vector<Hit> hits;
    std::vector<Hit> pairs;
    bool acceptNodes = true;
    uint32_t refuseI = ~0u;
    uint32_t refuseJ = ~0u;
    int setups = 0;
};

const auto kHit = static_cast<Node::HitFunc>(&Recorder::onHit);
const auto kNodeFilter = static_cast<Node::NodeFilterFunc>(&Recorder::nodeFilter);
const auto kPairFilter = static_cast<Node::PairFilterFunc>(&Recorder::pairFilter);

// Two nodes of two overlapping unit spheres each, at x 0 and 1 (node a)
// and x 0.5 and 1.5 (node b), boxes up to date.
struct Pair {
    Pair()
    {
        for (float x : {0.0f, 1.0f}) {
            KxGeomSphere sphere({x, 0, 0}, 1);
            a.createGeometry(&sphere, true);
        }
        for (float x : {0.5f, 1.5f}) {
            KxGeomSphere sphere({x, 0, 0}, 1);
            b.createGeometry(&sphere, true);
        }
        a.Group = 1;
        b.Group = 2;
        a.updateBounds();
        b.updateBounds();
    }
    Node a;
    Node b;
};

TEST(CollisionNodeObject, CheckNodeTruthTable)
{
    struct Case {
        const char* name;
        void (*arrange)(Pair&, Recorder&);
        bool withFilters;
        NodeTestResult expected;
        size_t hits;
    };
    const Case cases[] = {
        {"all four pairs hit", [](Pair&, Recorder&) {}, false, {1, 1, 1, 4, 4}, 4},
        {"equal groups never test", [](Pair& p, Recorder&) { p.b.Group = 1; }, false, {0, 0, 0, 0, 0}, 0},
        {"equal groups win over shared attributes",
         [](Pair& p, Recorder&) {
             p.b.Group = 1;
             p.a.Attribute = p.b.Attribute = 0x1;
         },
         false,
         {0, 0, 0, 0, 0},
         0},
        {"disjoint attributes show only the group flag",
         [](Pair& p, Recorder&) {
             p.a.Attribute = 0x1;
             p.b.Attribute = 0x2;
         },
         false,
         {1, 0, 0, 0, 0},
         0},
        {"the node filter refuses", [](Pair&, Recorder& r) { r.acceptNodes = false; }, true, {1, 1, 0, 0, 0}, 0},
        {"boxes apart",
         [](Pair& p, Recorder&) {
             p.b.BoundingAABB = {{10, 0, 0}, {11, 1, 1}};
         },
         false,
         {1, 1, 0, 0, 0},
         0},
        {"an inactive node tests nothing", [](Pair& p, Recorder&) { p.a.setActive(false); }, false, {0, 0, 0, 0, 0}, 0},
        {"the other node's activity is not looked at",
         [](Pair& p, Recorder&) { p.b.setActive(false); },
         false,
         {1, 1, 1, 4, 4},
         4},
        {"inactive geometries are skipped",
         [](Pair& p, Recorder&) { p.b.setGeometryActive(false, 0); },
         false,
         {1, 1, 1, 2, 2},
         2},
        {"a refused pair ends the whole test",
         [](Pair&, Recorder& r) {
             r.refuseI = 0;
             r.refuseJ = 1;
         },
         true,
         {1, 1, 1, 1, 1},
         1},
        {"geometry boxes apart are skipped uncounted",
         [](Pair& p, Recorder&) {
             p.b.getGeometry(1)->GeometryAABB = {{50, 0, 0}, {51, 1, 1}};
         },
         false,
         {1, 1, 1, 2, 2},
         2},
        {"a shapeless geometry counts as tested without a hit",
         [](Pair& p, Recorder&) {
             p.b.getGeometry(1)->releaseGeometry();
             p.b.getGeometry(1)->GeometryAABB = {{0, 0, 0}, {1, 1, 1}};
         },
         false,
         {1, 1, 1, 4, 2},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        Recorder r;
        c.arrange(p, r);
        NodeTestResult result{9, 9, 9, 9, 9};
        p.a.checkNode(result, p.b, Node::TEST_CONTACT, &r, kHit, c.withFilters ? kNodeFilter : nullptr,
                      c.withFilters ? kPairFilter : nullptr, &r);
        EXPECT_EQ(result.mbGroup, c.expected.mbGroup);
        EXPECT_EQ(result.mbAttribute, c.expected.mbAttribute);
        EXPECT_EQ(result.mbBox, c.expected.mbBox);
        EXPECT_EQ(result.mTestedNum, c.expected.mTestedNum);
        EXPECT_EQ(result.mHitNum, c.expected.mHitNum);
        EXPECT_EQ(r.hits.size(), c.hits);
    }
}

TEST(CollisionNodeObject, CheckNodeRefusesItselfAndMissingCallbacks)
{
    Pair p;
    Recorder r;
    NodeTestResult result;
    p.a.checkNode(result, p.a, Node::TEST_CONTACT, &r, kHit, nullptr, nullptr, &r);
    EXPECT_EQ(result.mbGroup, 0);
    p.a.checkNode(result, p.b, Node::TEST_CONTACT, nullptr, kHit, nullptr, nullptr, &r);
    EXPECT_EQ(result.mbGroup, 0);
    p.a.checkNode(result, p.b, Node::TEST_CONTACT, &r, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(result.mbGroup, 0);
    EXPECT_TRUE(r.hits.empty());
}

TEST(CollisionNodeObject, CheckNodeTestKinds)
{
    // A sphere against a triangle it touches: the convex-only contact does
    // not take triangles. The sphere moves onto a second sphere it already
    // touches for the sweeps.
    struct Case {
        uint32_t kind;
        bool againstTriangle;
        uint16_t hits;
        bool contactFilled;
    };
    const Case cases[] = {
        {Node::TEST_OVERLAP, true, 1, false},
        {Node::TEST_CONTACT, true, 1, true},
        {Node::TEST_CONTACT_CONVEX, true, 0, false},
        {Node::TEST_CONTACT_CONVEX, false, 1, true},
        {Node::TEST_SWEEP, false, 1, true},
        {Node::TEST_SWEEP_BOTH, false, 1, true},
        {5, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.againstTriangle ? " triangle" : " sphere"));
        Node a;
        Node b;
        a.Group = 1;
        KxGeomSphere sphere({0, 0, 0}, 1);
        KxGeomSphere other({1.5f, 0, 0}, 1);
        KxGeomTriangle triangle({-2, 0.5f, -2}, {2, 0.5f, -2}, {0, 0.5f, 2});
        a.createGeometry(&sphere, false);
        b.createGeometry(c.againstTriangle ? static_cast<KxGeometry*>(&triangle) : &other, false);
        a.mMove = {0.25f, 0, 0};
        b.mMove = {-0.25f, 0, 0};
        a.updateBounds();
        b.updateBounds();
        Recorder r;
        NodeTestResult result;
        a.checkNode(result, b, c.kind, &r, kHit, nullptr, nullptr, &r);
        EXPECT_EQ(result.mTestedNum, 1);
        EXPECT_EQ(result.mHitNum, c.hits);
        ASSERT_EQ(r.hits.size(), c.hits);
        if (c.hits) {
            EXPECT_EQ(r.hits[0].contactHit, c.contactFilled);
        }
    }
}

TEST(CollisionNodeObject, SetupOncePerCycle)
{
    Recorder owner;
    Node node;
    node.Owner = &owner;
    node.mpSetupFunc = static_cast<Node::SetupFunc>(&Recorder::onSetup);
    EXPECT_TRUE(node.checkUpdate(false));
    node.setup();
    node.setup();
    EXPECT_EQ(owner.setups, 1);
    EXPECT_FALSE(node.checkUpdate(true));
    node.clearUpdate();
    EXPECT_TRUE(node.setupOnce());
    EXPECT_FALSE(node.setupOnce());
    EXPECT_EQ(owner.setups, 2);
    // Without an owner only the flag changes.
    Node orphan;
    orphan.mpSetupFunc = node.mpSetupFunc;
    orphan.setup();
    EXPECT_FALSE(orphan.checkUpdate(false));
}

TEST(CollisionNodeObject, CopyNeverMakesTwoOwners)
{
    Recorder owner;
    Node source;
    KxGeomSphere sphere({0, 0, 0}, 1);
    source.addGeometry(&sphere, 0x3, 11, new cScrCommonFilter, true, true);
    source.Owner = &owner;
    source.Group = 4;
    source.Attribute = 0x30;
    source.mMove = {1, 2, 3};
    source.mUserValue = 8;
    source.setUserData(new cScrCommonFilter);
    source.AutoDelete = true;

    Node copy;
    copy.setUserData(new cScrCommonFilter);
    copy.AutoDelete = true;
    copy.copy(&source);
    EXPECT_EQ(copy.Owner, &owner);
    EXPECT_EQ(copy.Group, 4u);
    EXPECT_EQ(copy.Attribute, 0x30u);
    EXPECT_EQ(copy.mMove.z, 3.0f);
    EXPECT_EQ(copy.mUserValue, 8u);
    EXPECT_EQ(copy.getGeometryAttribute(0), 0x3u);
    EXPECT_EQ(copy.getGeometryUserID(0), 11u);
    EXPECT_NE(copy.getGeometryUserPtr(0), nullptr);
    EXPECT_NE(copy.getGeometryUserPtr(0), source.getGeometryUserPtr(0));
    EXPECT_TRUE(copy.getGeometryAutoDelete(0));
    EXPECT_NE(copy.mpUserDataPtr, nullptr);
    EXPECT_NE(copy.mpUserDataPtr, source.mpUserDataPtr);
    EXPECT_TRUE(copy.AutoDelete);

    // A shared object stays shared and unowned.
    cScrCommonFilter shared;
    source.setUserData(&shared);
    source.AutoDelete = false;
    copy.copy(&source);
    EXPECT_EQ(copy.mpUserDataPtr, &shared);
    EXPECT_FALSE(copy.AutoDelete);
}

// ---- Records ----

TEST(CollisionNodeObjectRecord, RoundTripsWithAndWithoutUserObject)
{
    for (bool withUser : {false, true}) {
        SCOPED_TRACE(withUser);
        Node source;
        KxGeomSphere sphere({1, 2, 3}, 1);
        auto* geometryUser = new cScrCommonFilter;
        geometryUser->mScrType = 5;
        source.addGeometry(&sphere, 0x3, 11, geometryUser, true, true);
        source.Attribute = 0x30;
        source.mUserValue = 8;
        source.Group = 77;
        if (withUser) {
            auto* user = new cScrCommonFilter;
            user->mScrType = 0xABCD;
            source.setUserData(user);
            source.AutoDelete = true;
        }
        bool ok = false;
        const std::vector<uint8_t> bytes = writeRecord(source, &ok);
        EXPECT_TRUE(ok);
        Node target;
        uint32_t consumed = 0;
        ASSERT_TRUE(readRecord(target, bytes, &consumed));
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(writeRecord(target), bytes);
        EXPECT_EQ(target.Attribute, 0x30u);
        EXPECT_EQ(target.mUserValue, 8u);
        EXPECT_EQ(target.Group, 0xFFFFFFFFu) << "the group is not recorded";
        EXPECT_EQ(static_cast<cScrCommonFilter*>(target.getGeometryUserPtr(0))->mScrType, 5u);
        if (withUser) {
            ASSERT_NE(target.mpUserDataPtr, nullptr);
            EXPECT_EQ(static_cast<cScrCommonFilter*>(target.mpUserDataPtr)->mScrType, 0xABCDu);
        } else {
            EXPECT_EQ(target.mpUserDataPtr, nullptr);
        }
    }
}

TEST(CollisionNodeObjectRecord, RefusesUserObjectsThatCannotBeMade)
{
    Node source;
    const std::vector<uint8_t> plain = writeRecord(source);
    struct Case {
        const char* name;
        uint32_t id;
    };
    const Case cases[] = {
        {"unknown class", 0x7777777},
        {"abstract class", KxGeometry::DTI().getID()},
        {"no object follows", cScrCommonFilter::DTI().getID()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = plain;
        bytes.back() = 1; // has user data
        appendU32(bytes, c.id);
        Node target;
        target.setUserData(new cScrCommonFilter);
        target.AutoDelete = true;
        EXPECT_FALSE(readRecord(target, bytes));
        EXPECT_EQ(target.mpUserDataPtr, nullptr);
    }
}

} // namespace
