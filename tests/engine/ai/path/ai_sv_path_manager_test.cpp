#include "engine/ai/path/ai_sv_path_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/ai/system/ai_object.h"
#include "engine/framework/coord.h"
#include "tests/engine/ai/path/path_grid_service.h"

namespace {

using Part = cAISvPathManager::PartsInfo;
const KxVector3 kOrigin{0.0f, 0.0f, 0.0f};

// A grid service whose node search maps its node centres through the
// transform the manager copied in and answers the node within 0.5.
class PartService : public ai_test::PathGridService {
public:
    explicit PartService(uint32_t side) : PathGridService(side)
    {
        mNumberOfTransform = 2;
        mpTransform = nAI::newArray<KxMatrix44>(DTI(), 2);
    }
    cAIGraph::Node* findNode(bool, const KxVector3* pos, uint8_t, float, float, uint32_t, uint32_t, uint32_t,
                             uint32_t) override
    {
        const KxMatrix44& m = mpTransform[mCurrentTransform < mNumberOfTransform ? mCurrentTransform : 0];
        for (uint32_t i = 0; i < mNodeNum; ++i) {
            const KxVector3 w = m.transformPoint(mpNode[i].mCenter);
            const float dx = w.x - pos->x, dy = w.y - pos->y, dz = w.z - pos->z;
            if (dx * dx + dy * dy + dz * dz < 0.25f)
                return mpGraph->getNode(i);
        }
        return nullptr;
    }
};

// Tells, at its deletion, how many links its own first node and its
// partner still hold.
class ProbePart : public Part {
public:
    ~ProbePart() override
    {
        if (!mpOwnLinksAtDelete)
            return;
        if (mpGraph)
            *mpOwnLinksAtDelete = mpGraph->getNode(0)->mNumberOfLink;
        *mpPartnerLinksAtDelete = mpPartner ? mpPartner->mNumberOfLink : -1;
    }
    int* mpOwnLinksAtDelete = nullptr;
    int* mpPartnerLinksAtDelete = nullptr;
    cAIGraph::Node* mpPartner = nullptr;
};

// Parts of one node each (the service's node objects), boxes wide enough
// to sit in the tree's root cell, on units that the test moves.
struct ManagerFixture : ::testing::Test {
    cAISvNavPathManager manager;
    std::vector<std::unique_ptr<uCoord>> units;

    void SetUp() override
    {
        manager.allocateServices(2);
        manager.mpServiceInfo[0]->mpPath = new PartService(1);
        manager.mpServiceInfo[1]->mpPath = new PartService(1);
    }
    PartService* service(uint8_t id) { return static_cast<PartService*>(manager.getService(id)); }

    void place(uCoord* unit, const KxVector3& pos, float angleY = 0.0f)
    {
        unit->mPos = pos;
        unit->setAngleY(angleY);
        unit->updateLocalMatrix();
        unit->updateWorldMatrix();
    }
    // A part on a new unit at pos; with a connection its node reaches out
    // by reach along x.
    template <class T = Part>
    T* addPart(uint8_t serviceId, uint32_t matrixId, const KxVector3& pos, float reach, bool connect)
    {
        units.push_back(std::make_unique<uCoord>());
        place(units.back().get(), pos);
        auto* part = new T;
        part->mMovement = true;
        part->mServiceID = serviceId;
        part->mMatrixID = matrixId;
        part->mpUnit = units.back().get();
        part->mAABB = {{-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}};
        part->allocate(1, connect ? 1 : 0);
        cAISvPathFinding::Node& object = service(serviceId)->mpNode[0];
        object.mPos = {1.0f, 0.0f, 0.0f};
        object.mParam = reach;
        part->mpGraph = new cAIGraph;
        part->mpGraph->setNodeNum(1);
        part->mpGraph->setNode(&object, 0);
        part->mpGraph->mIndexBase = uint16_t(manager.mTotalNumberOfNode);
        part->mpGraph->mGraphIndex = manager.mPartsArray.getLength();
        part->mNumberOfNode = 1;
        manager.mTotalNumberOfNode += 1;
        manager.mPartsArray.push(part);
        return part;
    }
    static cAIGraph::Node* node(Part* part) { return part->mpGraph->getNode(0); }
};

// A platform at rest links to the part under its reach; the links are a
// pair, cost the distance between the node points.
TEST_F(ManagerFixture, PartAtRestLinksToNearestNodeOfAnotherPart)
{
    Part* ground = addPart(0, 0, {0.0f, 0.0f, 0.0f}, 0.0f, false);
    Part* lift = addPart(1, 0, {-3.0f, 0.0f, 0.0f}, 3.0f, true);
    lift->mLastPos = {9.0f, 0.0f, 0.0f};
    manager.update(); // the lift still moves: nothing linked
    EXPECT_TRUE(lift->mMove);
    EXPECT_EQ(node(lift)->mNumberOfLink, 0);
    manager.update();
    ASSERT_FALSE(lift->mMove);
    ASSERT_EQ(node(lift)->mNumberOfLink, 1);
    ASSERT_EQ(node(ground)->mNumberOfLink, 1);
    EXPECT_EQ(node(lift)->mpLink->mpTarget, node(ground));
    EXPECT_EQ(node(ground)->mpLink->mpTarget, node(lift));
    EXPECT_FLOAT_EQ(node(lift)->mpLink->mCost, 0.0f); // both points are the node's own origin
    // The manager copied each unit's world matrix into its service.
    EXPECT_FLOAT_EQ(service(1)->mpTransform[0].getRow(3).x, -3.0f);
    EXPECT_EQ(manager.findNode(&kOrigin, 1), node(ground));
}

// Moving again cuts the links; a turn alone counts as moving, and the part
// reconnects only once both changes fall below the threshold in one step.
TEST_F(ManagerFixture, MovingOrTurningCutsLinksUntilStillAgain)
{
    addPart(0, 0, {0.0f, 0.0f, 0.0f}, 0.0f, false);
    Part* lift = addPart(1, 0, {-3.0f, 0.0f, 0.0f}, 3.0f, true);
    manager.update(); // the lift arrives
    manager.update(); // and stands
    ASSERT_EQ(node(lift)->mNumberOfLink, 1);

    place(lift->mpUnit, {-3.0f, 0.0f, 0.0f}, 0.5f);
    manager.update();
    EXPECT_TRUE(lift->mMove);
    EXPECT_EQ(node(lift)->mNumberOfLink, 0);
    EXPECT_EQ(manager.getPart(0)->mpGraph->getNode(0)->mNumberOfLink, 0);
    place(lift->mpUnit, {-3.0f, 0.0f, 0.0f}, 0.0f);
    manager.update(); // turned back in this step: still moving
    EXPECT_TRUE(lift->mMove);
    manager.update();
    EXPECT_FALSE(lift->mMove);
    EXPECT_EQ(node(lift)->mNumberOfLink, 1);
}

// A killed part's links are cut before it is deleted: at its deletion
// neither its node nor its partner holds a link.
TEST_F(ManagerFixture, KilledPartIsUnlinkedBeforeDeletion)
{
    struct Case {
        const char* name;
        bool killGround; // else the lift (the part that owns the link records)
    };
    for (const Case& c : {Case{"partner killed", true}, Case{"linking part killed", false}}) {
        SCOPED_TRACE(c.name);
        for (KxObject* left : manager.mPartsArray.elements())
            static_cast<Part*>(left)->mKill = true;
        manager.update();
        ASSERT_EQ(manager.mTotalNumberOfNode, 0u);
        int ownLinks = -1, partnerLinks = -1;
        Part* ground = c.killGround ? addPart<ProbePart>(0, 0, {}, 0.0f, false) : addPart(0, 0, {}, 0.0f, false);
        Part* lift = c.killGround ? addPart(1, 0, {-3.0f, 0.0f, 0.0f}, 3.0f, true)
                                  : addPart<ProbePart>(1, 0, {-3.0f, 0.0f, 0.0f}, 3.0f, true);
        manager.update();
        manager.update();
        ASSERT_EQ(node(lift)->mNumberOfLink, 1);
        auto* probe = static_cast<ProbePart*>(c.killGround ? ground : lift);
        probe->mpOwnLinksAtDelete = &ownLinks;
        probe->mpPartnerLinksAtDelete = &partnerLinks;
        probe->mpPartner = node(c.killGround ? lift : ground);
        Part* survivor = c.killGround ? lift : ground;
        probe->mKill = true;
        manager.update();
        EXPECT_EQ(ownLinks, 0);
        EXPECT_EQ(partnerLinks, 0);
        ASSERT_EQ(manager.mPartsArray.getLength(), 1u);
        EXPECT_EQ(manager.getPart(0), survivor);
        EXPECT_EQ(node(survivor)->mNumberOfLink, 0);
        EXPECT_EQ(survivor->mpGraph->mGraphIndex, 0u);
        EXPECT_EQ(survivor->mpGraph->mIndexBase, 0u);
        EXPECT_EQ(manager.mTotalNumberOfNode, 1u);
    }
}

// Removing a part renumbers the later ones: node bases run on, graph
// indices drop by one, a later part of the same service takes the removed
// transform's place, and the removed transform leaves its service.
TEST_F(ManagerFixture, RemovalRenumbersLaterParts)
{
    Part* a = addPart(0, 0, {}, 0.0f, false);
    Part* b = addPart(0, 1, {50.0f, 0.0f, 0.0f}, 0.0f, false);
    Part* c = addPart(1, 0, {80.0f, 0.0f, 0.0f}, 0.0f, false);
    (void)a;
    manager.getPart(0)->mKill = true;
    manager.update();
    ASSERT_EQ(manager.mPartsArray.getLength(), 2u);
    EXPECT_EQ(manager.getPart(0), b);
    EXPECT_EQ(b->mMatrixID, 0u);
    EXPECT_EQ(c->mMatrixID, 0u); // other service: unchanged
    EXPECT_EQ(b->mpGraph->mGraphIndex, 0u);
    EXPECT_EQ(c->mpGraph->mGraphIndex, 1u);
    EXPECT_EQ(b->mpGraph->mIndexBase, 0u);
    EXPECT_EQ(c->mpGraph->mIndexBase, 1u);
    EXPECT_EQ(manager.mTotalNumberOfNode, 2u);
    EXPECT_EQ(service(0)->mNumberOfTransform, 1u);
    EXPECT_EQ(service(1)->mNumberOfTransform, 2u);
    // b's unit matrix now lands in its service's transform 0.
    EXPECT_FLOAT_EQ(service(0)->mpTransform[0].getRow(3).x, 50.0f);
}

TEST_F(ManagerFixture, EdgeCases)
{
    // No parts: the step does nothing and a search finds nothing.
    manager.update();
    EXPECT_EQ(manager.findNode(&kOrigin, 1), nullptr);
    EXPECT_EQ(manager.findNodeAt(&kOrigin, true), nullptr);

    // A matrix index past the service's transforms gets no copy.
    Part* far = addPart(0, 7, {5.0f, 0.0f, 0.0f}, 0.0f, false);
    manager.update();
    EXPECT_FLOAT_EQ(service(0)->mpTransform[0].getRow(3).x, 0.0f);
    EXPECT_FLOAT_EQ(service(0)->mpTransform[1].getRow(3).x, 0.0f);

    // Automatic killing takes parts whose unit is dying or deleted only.
    manager.mAutoKill = true;
    for (uint32_t state : {3u, 4u}) {
        Part* p = addPart(1, 0, {}, 0.0f, false);
        p->mpUnit->setState(state);
        far->mpUnit->setState(1);
        manager.update();
        EXPECT_EQ(manager.mPartsArray.getLength(), 1u) << state;
        EXPECT_EQ(manager.getPart(0), far);
    }

    // A node on the base manager has no position and never overlaps.
    cAISvPathManager plain;
    KxVector4 out{1.0f, 1.0f, 1.0f, 1.0f};
    plain.getNodePosition(&out, node(far));
    EXPECT_EQ(out.x + out.y + out.z + out.w, 0.0f);
    KxGeomSphere sphere;
    EXPECT_FALSE(plain.testNodeSphere(node(far), &sphere, service(0)));
    manager.getNodePosition(&out, nullptr);
    EXPECT_EQ(out.x + out.y + out.z + out.w, 0.0f);
}

// Deferred connection: nothing links until a rebuild is asked; the request
// clears once a moving part was reconnected.
TEST_F(ManagerFixture, DeferredConnectWaitsForRebuildRequest)
{
    manager.mDeferredConnect = true;
    addPart(0, 0, {}, 0.0f, false);
    Part* lift = addPart(1, 0, {-3.0f, 0.0f, 0.0f}, 3.0f, true);
    manager.update();
    manager.update();
    EXPECT_EQ(node(lift)->mNumberOfLink, 0);
    manager.mRebuildRequest = true;
    manager.update();
    EXPECT_FALSE(manager.mRebuildRequest);
    EXPECT_EQ(node(lift)->mNumberOfLink, 1);
    EXPECT_TRUE(manager.rebuild()); // links are replaced, not doubled
    EXPECT_EQ(node(lift)->mNumberOfLink, 1);
}

TEST(PathManagerServiceInfo, NextLinkWalksTheNodeLinks)
{
    ai_test::PathGridService grid(2);
    cAISvPathManager::ServiceInfo info;
    uint32_t it = 0, target = 0, user = 7;
    float cost = 0.0f;
    std::vector<uint32_t> targets;
    while (info.nextLink(&grid.mpNode[0], &it, &target, &cost, &user)) {
        targets.push_back(target);
        EXPECT_EQ(user, 0u);
        EXPECT_FLOAT_EQ(cost, ai_test::PathGridService::kSpacing);
    }
    EXPECT_EQ(targets, (std::vector<uint32_t>{1u, 2u}));
    EXPECT_EQ(it, 2u);
}

// The navigation manager asks the part's service for the node's own shape
// in the service's space; without a service nothing overlaps.
TEST_F(ManagerFixture, NavManagerTestsNodesThroughTheirService)
{
    ai_test::PathGridService grid(2); // node 3 at (10, 0, 10)
    const cAIGraph::Node* node3 = grid.mpGraph->getNode(3);
    const KxGeomAABB near(KxVector3{9, -1, 9}, KxVector3{11, 1, 11});
    const KxGeomAABB away(KxVector3{20, -1, 20}, KxVector3{21, 1, 21});
    const KxGeomSphere sphere(KxVector3{10, 0, 10}, 0.5f);
    EXPECT_TRUE(manager.testNodeAABB(node3, &near, &grid));
    EXPECT_FALSE(manager.testNodeAABB(node3, &away, &grid));
    EXPECT_TRUE(manager.testNodeSphere(node3, &sphere, &grid));
    EXPECT_FALSE(manager.testNodeAABB(node3, &near, nullptr));
    KxVector4 pos;
    manager.getNodePosition(&pos, node3);
    EXPECT_EQ(pos.x, 10.0f);
    EXPECT_EQ(pos.z, 10.0f);
    EXPECT_EQ(pos.w, 0.0f);
}

} // namespace
