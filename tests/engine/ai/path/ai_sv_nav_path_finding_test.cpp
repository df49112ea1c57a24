#include "engine/ai/path/ai_sv_nav_path_finding.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <set>

#include "engine/ai/path/ai_quad_tree.h"
#include "engine/core/base/array.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace {

using namespace kx::test::nav;

// A built service and the mesh it was built from.
struct Built {
    rNavigationMesh mesh;
    cAISvNavPathFinding service;

    explicit Built(const NavMeshDesc& desc)
    {
        EXPECT_TRUE(loadFrom(mesh, navFile(desc)));
        service.build(&mesh);
    }
    uint32_t find(float x, float y, float z, uint8_t mode = 0, float below = FLT_MAX, float above = 70.0f)
    {
        const KxVector3 pos{x, y, z};
        const cAIGraph::Node* node = service.findNode(false, &pos, mode, below, above, 0, 0, 0, 0);
        return node ? node->mID : kNone;
    }
    static constexpr uint32_t kNone = 0xFFFF'FFFFu;
};

// Two triangles over the same unit square, one at y = 0 and one at y = 5,
// in the one cell of a single-level tree.
NavMeshDesc stackedFloors()
{
    NavMeshDesc m;
    m.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}, {0, 5, 0}, {4, 5, 0}, {0, 5, 4}};
    NavNode low, high;
    low.index = 0;
    low.corners = {0, 1, 2};
    high.index = 1;
    high.corners = {3, 4, 5};
    m.nodes = {low, high};
    m.depth = 1;
    const float box[8] = {0, 0, 0, 0, 4, 6, 4, 0};
    std::copy(box, box + 8, m.box);
    m.cells = {{{0, 1}, {1, 1}}};
    return m;
}

TEST(AISvNavPathFinding, BuildCopiesTheMeshIntoPoolsCellsLinksAreasAndGraph)
{
    Built b(gridMesh(2, 2));
    const cAISvNavPathFinding& s = b.service;
    const rNavigationMesh& mesh = b.mesh;
    ASSERT_EQ(s.mbBuilt, 1u);
    ASSERT_EQ(s.mNumberOfVertex, 9u);
    ASSERT_EQ(s.mNumberOfCell, 8u);
    ASSERT_EQ(s.mpGraph->getNodeNum(), 8u);
    for (uint32_t v = 0; v < 9; ++v) {
        EXPECT_EQ(s.mpVertex[v].x, mesh.mpVertex[v].x);
        EXPECT_EQ(s.mpVertex[v].z, mesh.mpVertex[v].z);
        EXPECT_EQ(s.mpVertexFlag[v], mesh.mpVertexFlag[v]);
        EXPECT_EQ(s.mpVertexTag[v], mesh.mpVertexTag[v]);
    }
    for (uint32_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        rNavigationMesh::nodeData& from = b.mesh.mpNode[i];
        const cAISvNavPathFinding::navCell& cell = s.mpCell[i];
        const cAISvPathFinding::Node& node = s.mpNode[i];
        EXPECT_EQ(cell.mNode, uint32_t(from.mIndex));
        ASSERT_EQ(cell.mNumberOfCorner, 3u);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(cell.mpCorner[k], uint32_t(from.mpVertexIndex[k]));
        ASSERT_EQ(node.mNumberOfLink, from.mNumberOfLink);
        ASSERT_EQ(node.mNumberOfAttribute, from.attributeCount());
        for (uint32_t k = 0; k < node.mNumberOfAttribute; ++k)
            EXPECT_EQ(node.mpAttribute[k], from.getAttribute(k));
        const cAIGraph::Link* graphLink = s.mpGraph->getNode(i)->mpLink;
        for (uint32_t k = 0; k < node.mNumberOfLink; ++k) {
            const rNavigationMesh::nodeLink l = from.getLink(k);
            EXPECT_EQ(cell.mpEdge[k], l.mSubIndex);
            EXPECT_EQ(node.mpLink[k].mTarget, l.mTarget);
            EXPECT_EQ(*node.mpLink[k].mpAttribute, l.mAttribute);
            EXPECT_EQ(node.mpLink[k].mSize, l.mSize);
            ASSERT_NE(graphLink, nullptr);
            EXPECT_EQ(graphLink->mpTarget, s.mpGraph->getNode(uint32_t(l.mTarget)));
            graphLink = graphLink->mpNext;
        }
        EXPECT_EQ(graphLink, nullptr);
        KxVector3 centre;
        mesh.getNodeCenter(&centre, i);
        EXPECT_EQ(node.mCenter.x, centre.x);
        EXPECT_EQ(node.mCenter.z, centre.z);
        EXPECT_EQ(node.mParam, from.mParam);
    }
    // Areas: the root holds the two halves, which neighbour each other.
    ASSERT_EQ(s.mpGraph->getAreaNum(), 3u);
    EXPECT_EQ(s.mpArea[0].mpParent, nullptr);
    EXPECT_EQ(s.mpArea[1].mpParent, &s.mpArea[0]);
    EXPECT_EQ(s.mpArea[2].mpParent, &s.mpArea[0]);
    EXPECT_EQ(s.mpArea[0].mChildLastIndex, 8u);
    EXPECT_EQ(s.mpArea[1].mLastIndex, 4u);
    const cAIGraph::Area* root = s.mpGraph->getArea(0);
    ASSERT_NE(root->mpChildLink, nullptr);
    EXPECT_EQ(root->mpChildLink->mpTarget, s.mpGraph->getArea(1));
    EXPECT_EQ(s.mpGraph->getArea(1)->mpLink->mpTarget, s.mpGraph->getArea(2));
}

TEST(AISvNavPathFinding, FindNodeTakesTheHighestFloorWithinTheBand)
{
    Built b(stackedFloors());
    struct Case {
        const char* name;
        float y, below, above;
        uint32_t node;
    };
    const Case cases[] = {
        {"upper floor within the height above", 1.0f, FLT_MAX, 70.0f, 1},
        {"upper floor past the height above", 1.0f, FLT_MAX, 3.0f, 0},
        {"upper floor exactly at the height above", 1.0f, FLT_MAX, 4.0f, 1},
        {"lower floor past the depth below", 1.0f, 0.5f, 3.0f, Built::kNone},
        {"lower floor within the depth below", 1.0f, 1.5f, 3.0f, 0},
        {"no depth limit with a far start", 1.0f, FLT_MAX, 1e6f, 1},
        {"above both floors", 20.0f, FLT_MAX, 0.0f, 1},
        {"below both floors", -1.0f, FLT_MAX, 0.5f, Built::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b.find(1.0f, c.y, 1.0f, 0, c.below, c.above), c.node);
    }
}

TEST(AISvNavPathFinding, FindNodeOnTheGridFiltersAndFallsBack)
{
    Built b(gridMesh(2, 2));
    EXPECT_EQ(b.find(0.75f, 0.0f, 0.25f), 0u);
    EXPECT_EQ(b.find(0.25f, 0.0f, 0.75f), 1u);
    EXPECT_EQ(b.find(1.75f, 0.0f, 1.25f), 6u);

    // Off the box: nothing under it, the fallback measures from the
    // position itself.
    EXPECT_EQ(b.find(5.0f, 0.0f, 0.25f), Built::kNone);
    EXPECT_EQ(b.find(5.0f, 0.0f, 0.25f, 1), 2u);
    EXPECT_EQ(b.find(-3.0f, 0.0f, 1.75f, 1), 5u);

    // Edges wholly above the position plus the tolerance are not candidates.
    EXPECT_EQ(b.find(5.0f, -2.0f, 0.25f, 1, 1.0f, 0.0f), Built::kNone);
    b.service.mHeightTolerance = 2.5f;
    EXPECT_EQ(b.find(5.0f, -2.0f, 0.25f, 1, 1.0f, 0.0f), 2u);
    b.service.mHeightTolerance = 0.0f;
    b.service.mMaxNearestDistance = 4.0f;
    EXPECT_EQ(b.find(5.0f, 0.0f, 0.25f, 1), Built::kNone) << "farther than the distance limit";
    b.service.mMaxNearestDistance = FLT_MAX;

    // Node 5 carries the attribute words 50 and 51.
    const KxVector3 pos{0.25f, 0.0f, 1.75f};
    ASSERT_NE(b.service.findNode(false, &pos, 0, FLT_MAX, 70.0f, 51, 1, 0, 0), nullptr);
    EXPECT_EQ(b.service.findNode(false, &pos, 0, FLT_MAX, 70.0f, 51, 1, 0, 0)->mID, 5u);
    EXPECT_EQ(b.service.findNode(false, &pos, 0, FLT_MAX, 70.0f, 99, 1, 0, 0), nullptr);
    b.service.mExcludeAttributeIndex = 0;
    b.service.mExcludeAttributeMask = 50;
    EXPECT_EQ(b.service.findNode(false, &pos, 0, FLT_MAX, 70.0f, 0, 0, 0, 0), nullptr);

    // World positions are moved by the offset.
    b.service.mExcludeAttributeMask = 0;
    b.service.mEnableWorldOffset = true;
    b.service.mWorldOffset = {100.0f, 0.0f, 0.0f};
    const KxVector3 world{100.75f, 0.0f, 0.25f};
    ASSERT_NE(b.service.findNode(true, &world, 0, FLT_MAX, 70.0f, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(b.service.findNode(true, &world, 0, FLT_MAX, 70.0f, 0, 0, 0, 0)->mID, 0u);
}

TEST(AISvNavPathFinding, GatherNodesIsADuplicateFreeSupersetOfTheOverlap)
{
    Built b(gridMesh(4, 4));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coord(-1.0f, 5.0f);
    for (int round = 0; round < 200; ++round) {
        float x0 = coord(random), x1 = coord(random), z0 = coord(random), z1 = coord(random);
        if (x1 < x0)
            std::swap(x0, x1);
        if (z1 < z0)
            std::swap(z0, z1);
        const KxGeomAABB box(KxVector3{x0, -1.0f, z0}, KxVector3{x1, 1.0f, z1});
        KxArray out;
        b.service.gatherNodes(&out, &box, false);
        std::set<uint32_t> gathered;
        for (KxObject* e : out.elements())
            EXPECT_TRUE(gathered.insert(static_cast<cAIGraph::Node*>(e)->mID).second) << "duplicate";
        for (uint32_t i = 0; i < b.service.mNumberOfCell; ++i) {
            KxTriangle t;
            ASSERT_TRUE(b.service.getCellTriangle(&t, b.service.mpGraph->getNode(i), false));
            if (KxCollision::testTriangleAABB(t, box.mAABB)) {
                EXPECT_TRUE(gathered.count(i)) << "node " << i << " round " << round;
            }
        }
    }
}

TEST(AISvNavPathFinding, ClearEmptiesTheServiceAndQueriesFindNothing)
{
    Built b(gridMesh(2, 2));
    b.service.clear();
    EXPECT_EQ(b.service.mbBuilt, 0u);
    EXPECT_EQ(b.service.mpGraph, nullptr);
    EXPECT_EQ(b.service.mpCell, nullptr);
    EXPECT_EQ(b.find(0.75f, 0.0f, 0.25f, 1), Built::kNone);
    KxArray out;
    const KxGeomAABB box(KxVector3{0, -1, 0}, KxVector3{2, 1, 2});
    b.service.gatherNodes(&out, &box, false);
    EXPECT_EQ(out.getLength(), 0u);
    // Built again from the same mesh, it answers again.
    b.service.build(&b.mesh);
    EXPECT_EQ(b.find(0.75f, 0.0f, 0.25f), 0u);
}

TEST(AISvNavPathFinding, HostileMeshesBuildSafely)
{
    struct Case {
        const char* name;
        void (*spoil)(rNavigationMesh&);
        bool built;
        uint32_t nodeAtCellZero; // what findNode finds over node 0's triangle
    };
    const Case cases[] = {
        {"untouched", [](rNavigationMesh&) {}, true, 0},
        {"corner outside the vertex table", [](rNavigationMesh& m) { m.mpNode[0].mpVertexIndex[1] = 900; }, true,
         Built::kNone},
        {"two corners", [](rNavigationMesh& m) { m.mpNode[0].mNumberOfVertexIndex = 2; }, true, Built::kNone},
        {"node index outside the table", [](rNavigationMesh& m) { m.mpNode[0].mIndex = 70; }, true, Built::kNone},
        {"too many links", [](rNavigationMesh& m) { m.mpNode[3].mNumberOfLink = 300; }, false, Built::kNone},
        {"too many corners", [](rNavigationMesh& m) { m.mpNode[3].mNumberOfVertexIndex = 256; }, false, Built::kNone},
        {"too many vertices", [](rNavigationMesh& m) { m.mNumberOfVertex = 70000; }, false, Built::kNone},
        {"area child outside the table", [](rNavigationMesh& m) { m.getArea(0)->mpChild[1] = 40; }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rNavigationMesh mesh;
        ASSERT_TRUE(loadFrom(mesh, navFile(gridMesh(2, 2))));
        c.spoil(mesh);
        cAISvNavPathFinding service;
        service.build(&mesh);
        EXPECT_EQ(service.mbBuilt, c.built ? 1u : 0u);
        const KxVector3 pos{0.75f, 0.0f, 0.25f};
        const cAIGraph::Node* node = service.findNode(false, &pos, 0, FLT_MAX, 70.0f, 0, 0, 0, 0);
        EXPECT_EQ(node ? node->mID : Built::kNone, c.nodeAtCellZero);
        // Every query and region call stays within the tables.
        KxArray out;
        const KxGeomAABB box(KxVector3{-1, -1, -1}, KxVector3{3, 1, 3});
        service.gatherNodesInShape(false, &out, &box, true);
        service.findNodeUnfiltered(false, &pos, FLT_MAX, 70.0f, 1);
        service.markRegionAABB(false, &box, 0, 1, true, nullptr);
        service.enableLinksInAABB(false, &box, false, nullptr);
    }
    rNavigationMesh mesh;
    ASSERT_TRUE(loadFrom(mesh, navFile(gridMesh(2, 2))));
    mesh.getArea(0)->mpChild[1] = 40;
    cAISvNavPathFinding service;
    service.build(&mesh);
    EXPECT_EQ(service.mpArea[2].mpParent, nullptr);
    EXPECT_EQ(service.mpArea[1].mpParent, &service.mpArea[0]);
}

} // namespace

// The build holds the mesh only while it runs; a mesh that names a native
// counterpart is read through that one, and without one nothing is built.
TEST(AISvNavPathFinding, BuildHoldsTheMeshOnlyWhileBuilding)
{
    struct Case {
        const char* name;
        bool namesNative;
        uint8_t built;
    };
    for (const Case& c : {Case{"plain mesh", false, 1}, Case{"native counterpart missing", true, 0}}) {
        SCOPED_TRACE(c.name);
        rNavigationMesh mesh;
        ASSERT_TRUE(loadFrom(mesh, navFile(gridMesh(2, 2))));
        if (c.namesNative)
            mesh.addAttr(cResource::ATTR_HAS_NATIVE);
        cAISvNavPathFinding service;
        service.build(&mesh);
        EXPECT_EQ(service.mbBuilt, c.built);
        EXPECT_EQ(mesh.getRefCount(), 1);
    }
}
