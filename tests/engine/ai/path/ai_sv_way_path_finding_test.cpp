#include "engine/ai/path/ai_sv_way_path_finding.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "engine/core/base/array.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace {

using namespace kx::test::nav;

constexpr uint32_t kNone = 0xFFFF'FFFFu;

// The fixture network: way points at x = 0, 4, 8, 12, 16 (z 0 or 3), node
// 1 with a sphere of radius 1.5 at its centre, node 2 with a box of half
// sizes 2, 1, 2 around its centre.
struct Network {
    rAIWayPoint way;
    cAISvWayPathFinding service;

    Network()
    {
        EXPECT_TRUE(loadFrom(way, wayFile(wayNetwork())));
        service.build(&way);
    }
    uint32_t find(float x, float y, float z, float below = FLT_MAX, float above = FLT_MAX)
    {
        const KxVector3 pos{x, y, z};
        const cAIGraph::Node* node = service.findNode(false, &pos, 0, below, above, 0, 0, 0, 0);
        return node ? node->mID : kNone;
    }
    std::vector<uint32_t> nearest(float x, float y, float z, uint32_t count)
    {
        const KxVector3 pos{x, y, z};
        KxArray out;
        service.findNearestNodes(false, &pos, count, &out, 0, 0, 0, 0);
        std::vector<uint32_t> ids;
        for (KxObject* e : out.elements())
            ids.push_back(static_cast<cAIGraph::Node*>(e)->mID);
        return ids;
    }
};

TEST(AISvWayPathFinding, BuildCopiesWayPointsLinksShapesAndExpansion)
{
    Network n;
    const cAISvWayPathFinding& s = n.service;
    ASSERT_EQ(s.mbBuilt, 1u);
    ASSERT_EQ(s.mNodeNum, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        rAIWayPoint::Node* from = n.way.mpNodeTable[i];
        const cAISvPathFinding::Node& node = s.mpNode[i];
        EXPECT_EQ(node.mID, from->mID);
        EXPECT_EQ(node.mCenter.x, from->mPos.x);
        EXPECT_EQ(node.mCenter.z, from->mPos.z);
        ASSERT_EQ(node.mNumberOfAttribute, from->attributeCount());
        for (uint32_t k = 0; k < node.mNumberOfAttribute; ++k)
            EXPECT_EQ(node.mpAttribute[k], from->getAttribute(k));
        ASSERT_EQ(node.mNumberOfExtra, from->expDataCount());
        for (uint32_t k = 0; k < node.mNumberOfExtra; ++k)
            EXPECT_EQ(node.mpExtra[k], from->getExpData(k));
        ASSERT_EQ(node.mNumberOfLink, 2u);
        const cAIGraph::Link* graphLink = s.mpGraph->getNode(i)->mpLink;
        for (uint32_t j = 0; j < 2; ++j) {
            rAIWayPoint::Link* l = from->getLinkPtr(j);
            EXPECT_EQ(node.mpLink[j].mTarget, int32_t(l->mID));
            EXPECT_EQ(node.mpLink[j].mCost, l->mCost);
            ASSERT_EQ(node.mpLink[j].mNumberOfAttribute, l->attributeCount());
            for (uint32_t k = 0; k < l->attributeCount(); ++k)
                EXPECT_EQ(node.mpLink[j].mpAttribute[k], l->getAttribute(k));
            ASSERT_NE(graphLink, nullptr);
            EXPECT_EQ(graphLink->mpTarget, s.mpGraph->getNode(l->mID));
            graphLink = graphLink->mpNext;
        }
    }
    ASSERT_NE(s.mpNode[1].mpGeometry, nullptr);
    EXPECT_EQ(s.mpNode[1].mpGeometry->getType(), uint32_t(KxGeomType::SPHERE));
    ASSERT_NE(s.mpNode[2].mpGeometry, nullptr);
    EXPECT_EQ(s.mpNode[2].mpGeometry->getType(), uint32_t(KxGeomType::OBB));
    EXPECT_EQ(s.mpNode[4].mpGeometry, nullptr) << "type 3 has no shape";
}

TEST(AISvWayPathFinding, FindNodePrefersAContainingRegionAndKeepsToTheBand)
{
    Network n;
    struct Case {
        const char* name;
        float x, y, z, below, above;
        uint32_t node;
    };
    const Case cases[] = {
        {"inside node 2's box though nearer node 1", 6.2f, 0.0f, 1.9f, FLT_MAX, FLT_MAX, 2},
        {"in no region: the nearest centre", 5.5f, 0.0f, 2.5f, FLT_MAX, FLT_MAX, 1},
        {"at a way point", 16.0f, 0.0f, 0.0f, FLT_MAX, FLT_MAX, 4},
        {"way points too high above", 0.0f, -5.0f, 0.0f, FLT_MAX, 3.0f, kNone},
        {"way points within the height above", 0.0f, -5.0f, 0.0f, FLT_MAX, 6.0f, 0},
        {"way points too far below", 0.0f, 5.0f, 0.0f, 3.0f, FLT_MAX, kNone},
        {"way points within the depth below", 0.0f, 5.0f, 0.0f, 6.0f, FLT_MAX, 0},
        {"off the tree box", -50.0f, 0.0f, 0.0f, FLT_MAX, FLT_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(n.find(c.x, c.y, c.z, c.below, c.above), c.node);
    }
    // The exclusion mask hides node 2 (its first attribute word is 0xA020).
    n.service.mExcludeAttributeIndex = 0;
    n.service.mExcludeAttributeMask = 0x20;
    EXPECT_EQ(n.find(6.2f, 0.0f, 1.9f), 1u);
}

TEST(AISvWayPathFinding, FindNearestNodesOrdersCapsAndSearchesRingOne)
{
    Network n;
    EXPECT_EQ(n.nearest(0, 0, 0, 7), (std::vector<uint32_t>{0, 1, 2, 3, 4})) << "seven is taken as five";
    EXPECT_EQ(n.nearest(0, 0, 0, 2), (std::vector<uint32_t>{0, 1}));
    // Nodes 1 and 3 lie at the same distance: the one met first comes first.
    EXPECT_EQ(n.nearest(8, 0, 1.5f, 3), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_TRUE(n.nearest(0, 0, 0, 0).empty());
    n.service.mSearchRadius = 0.1f;
    EXPECT_EQ(n.nearest(16, 0, 0, 1), (std::vector<uint32_t>{4})) << "a radius below one cell still searches";
    n.service.mSearchHeight = 1.0f;
    EXPECT_TRUE(n.nearest(16, -5, 0, 1).empty()) << "above the search height";
}

TEST(AISvWayPathFinding, GatherAndNodeTestsUseTheWayPointCentres)
{
    Network n;
    KxArray all;
    const KxGeomAABB everything(KxVector3{-1, -1, -1}, KxVector3{30, 1, 4});
    n.service.gatherNodes(&all, &everything, false);
    EXPECT_EQ(all.getLength(), 5u);

    const KxGeomSphere around(KxVector3{8, 0, 0}, 4.5f);
    KxArray precise;
    n.service.gatherNodesInShape(false, &precise, &around, true);
    std::vector<uint32_t> ids;
    for (KxObject* e : precise.elements())
        ids.push_back(static_cast<cAIGraph::Node*>(e)->mID);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{2})) << "nodes 1 and 3 lie 5 away";

    // Marking with an oriented box around node 3 through the service.
    KxMatrix44 frame;
    frame.setRow(3, {12, 0, 3, 1});
    const KxGeomOBB box(frame, KxVector3{1, 1, 1});
    n.service.markRegionOBB(false, &box, 1, 0x8000, true, nullptr);
    EXPECT_EQ(n.service.mpNode[3].mNumberOfAttribute, 0u) << "node 3 has no words: nothing marked";
    frame.setRow(3, {4, 0, 3, 1});
    const KxGeomOBB box1(frame, KxVector3{1, 1, 1});
    n.service.markRegionOBB(false, &box1, 0, 0x8000, true, nullptr);
    EXPECT_EQ(n.service.mpNode[1].mpAttribute[0], 0xA010u | 0x8000u);
}

TEST(AISvWayPathFinding, HostileNetworksBuildSafely)
{
    {
        rAIWayPoint way;
        ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork())));
        way.mpNodeTable[4]->mID = 40; // an id outside the table
        way.mpNodeTable[0]->getLinkPtr(0)->mID = 90;
        cAISvWayPathFinding service;
        service.build(&way);
        ASSERT_EQ(service.mbBuilt, 1u);
        const KxVector3 pos{16, 0, 0};
        const cAIGraph::Node* found = service.findNode(false, &pos, 0, FLT_MAX, FLT_MAX, 0, 0, 0, 0);
        ASSERT_NE(found, nullptr);
        EXPECT_NE(found->mID, 4u) << "node 4's tree entry names no node";
        EXPECT_EQ(service.mpGraph->getNode(0)->mpLink->mpTarget, nullptr);
        KxArray out;
        const KxGeomAABB everything(KxVector3{-1, -1, -1}, KxVector3{30, 1, 4});
        service.gatherNodes(&out, &everything, false);
        EXPECT_EQ(out.getLength(), 4u);
    }
    {
        rAIWayPoint way;
        ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork())));
        way.mpNodeTable[2]->mNumberOfAttribute = 300;
        way.mpNodeTable[2]->resizeAttribute(300);
        cAISvWayPathFinding service;
        service.build(&way);
        EXPECT_EQ(service.mbBuilt, 0u);
        const KxVector3 pos{0, 0, 0};
        EXPECT_EQ(service.findNodeAt(&pos, false), nullptr);
    }
    cAISvWayPathFinding service;
    service.build(nullptr);
    EXPECT_EQ(service.mbBuilt, 0u);
}

} // namespace

// As for meshes: one reference for the build, the native counterpart when
// the network names one, nothing built when that cannot be had.
TEST(AISvWayPathFinding, BuildHoldsTheNetworkOnlyWhileBuilding)
{
    for (const bool namesNative : {false, true}) {
        SCOPED_TRACE(namesNative);
        rAIWayPoint way;
        ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork())));
        if (namesNative)
            way.addAttr(cResource::ATTR_HAS_NATIVE);
        cAISvWayPathFinding service;
        service.build(&way);
        EXPECT_EQ(service.mbBuilt, namesNative ? 0u : 1u);
        EXPECT_EQ(way.getRefCount(), 1);
    }
}
