#include "engine/ai/path/ai_sv_way_point_graph.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

#include "engine/core/base/array.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/ai/path/way_graph_service.h"

namespace {

// Way points W0 (0, 0, 0), W1 (20, 0, 0), W2 (20, 0, 20). W0 -> W1 and
// W1 -> W0 share low-node chain 0 (areas 0, 1, 2 at x = 5, 10, 15; area 1
// with a sphere of radius 4), W1 -> W2 has chain 1 (areas 3, 4 at z = 7,
// 14), W2 -> W1 has none. A three-level tree over (-5..25)² lists every
// way point (value 2, the chain count) and low node (value 0) in its finest
// cell.
class Graph : public ai_test::TestWayGraph {
public:
    Graph()
        : TestWayGraph({{{0, 0, 0}, {20, 0, 0}, {20, 0, 20}},
                        {{0, 1, 0}, {1, 0, 0}, {1, 2, 1}, {2, 1, -1}},
                        {{{5, 0, 0}, {10, 0, 0}, {15, 0, 0}}, {{20, 0, 7}, {20, 0, 14}}},
                        {{1, 4.0f}},
                        {},
                        {-5, -1, -5},
                        {25, 1, 25},
                        false})
    {}

    uint32_t find(float x, float z, uint8_t level)
    {
        const KxVector3 pos{x, 0, z};
        const cAIGraph::Node* node = findNode(false, &pos, level, FLT_MAX, FLT_MAX, 0, 0, 0, 0);
        return node ? node->mID : 0xFFFFu;
    }
    // Gathered as "w<i>" for way points and "a<i>" for areas.
    std::vector<std::string> gather(const KxGeomAABB& box, uint8_t mode)
    {
        mGatherMode = mode;
        KxArray out;
        gatherNodes(&out, &box, false);
        std::vector<std::string> names;
        for (KxObject* e : out.elements()) {
            const bool area = e->getDTI() == &cAIGraph::Area::DTI();
            names.push_back((area ? "a" : "w") + std::to_string(static_cast<cAIGraph::Node*>(e)->mID));
        }
        return names;
    }
};

TEST(AISvWayPointGraph, LowNodesFormTheGraphAreasWithTheirOwnLinks)
{
    Graph g;
    const cAIGraph::Area* middle = g.mpGraph->getArea(1);
    ASSERT_NE(middle->mpLink, nullptr);
    std::set<const cAIGraph::Node*> targets;
    for (const cAIGraph::Link* l = middle->mpLink; l; l = l->mpNext)
        targets.insert(l->mpTarget);
    EXPECT_EQ(targets, (std::set<const cAIGraph::Node*>{g.mpGraph->getArea(0), g.mpGraph->getArea(2)}));
    EXPECT_EQ(middle->mpChildLink, nullptr);
}

TEST(AISvWayPointGraph, FindNodeByLevel)
{
    Graph g;
    EXPECT_EQ(g.find(9, 1, 1), 0u) << "way points only";
    EXPECT_EQ(g.find(9, 1, 0), 1u) << "low nodes only";
    EXPECT_EQ(g.find(7.4f, 0, 0), 1u) << "area 1's region holds the point though area 0 is nearer";
    EXPECT_EQ(g.find(20, 13, 0), 4u);
    EXPECT_EQ(g.find(20, 13, 2), 0xFFFFu);
}

TEST(AISvWayPointGraph, GatherModes)
{
    Graph g;
    const KxGeomAABB nearW0(KxVector3{-1, -1, -1}, KxVector3{1, 1, 1});
    const KxGeomAABB nearW1(KxVector3{19, -1, -1}, KxVector3{21, 1, 1});
    using V = std::vector<std::string>;
    EXPECT_EQ(g.gather(nearW0, 0), (V{"w0"}));
    EXPECT_EQ(g.gather(nearW0, 1), (V{"a0", "a1", "a2"}));
    EXPECT_EQ(g.gather(nearW0, 2), (V{"w0", "a0", "a1", "a2"}));
    // W1's two chains, chain 0 once though two links share it.
    EXPECT_EQ(g.gather(nearW1, 1), (V{"a0", "a1", "a2", "a3", "a4"}));
}

TEST(AISvWayPointGraph, LowNodeLookups)
{
    Graph g;
    EXPECT_EQ(g.getLowNodeLink(&g.mpLowNode[3]), &g.mpLinkPool[2]);
    EXPECT_EQ(g.getLowNodeLink(&g.mpNode[0]), nullptr) << "a way point is no low node";
    EXPECT_EQ(g.getLowNodeLink(nullptr), nullptr);

    struct RangeCase {
        uint32_t link, first, end;
    };
    for (const RangeCase& c : {RangeCase{0, 0, 3}, RangeCase{1, 3, 5}, RangeCase{2, 0, 0}}) {
        uint32_t first = 99, end = 99;
        g.getLowNodeRange(c.link, &first, &end);
        EXPECT_EQ(first, c.first) << c.link;
        EXPECT_EQ(end, c.end) << c.link << ": the last chain ends at the area count";
    }
    EXPECT_EQ(g.getLowNodeArea(-1, 0), nullptr);
    EXPECT_EQ(g.getLowNodeArea(0, 2), g.mpGraph->getArea(2));
    EXPECT_EQ(g.getLowNodeArea(1, 1), g.mpGraph->getArea(4));
    EXPECT_EQ(g.getLowNodeArea(1, 2), nullptr);

    int32_t link = -7;
    const KxVector3 onChain0{9, 0, 3};
    EXPECT_EQ(g.findNearestLowNodeOnLinks(false, g.mpGraph->getNode(0), &onChain0, &link), g.mpGraph->getArea(1));
    EXPECT_EQ(link, 0);
    const KxVector3 onChain1{20, 0, 8};
    EXPECT_EQ(g.findNearestLowNodeOnLinks(false, g.mpGraph->getNode(1), &onChain1, &link), g.mpGraph->getArea(3));
    EXPECT_EQ(link, 1);
    EXPECT_EQ(g.findNearestLowNodeOnLinks(false, g.mpGraph->getNode(2), &onChain1, &link), nullptr);
    EXPECT_EQ(link, 0) << "no low nodes on W2's links";
}

} // namespace
