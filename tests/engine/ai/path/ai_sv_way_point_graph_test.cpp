#include "engine/ai/path/ai_sv_way_point_graph.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

#include "engine/core/base/array.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

// Way points W0 (0, 0, 0), W1 (20, 0, 0), W2 (20, 0, 20). W0 -> W1 and
// W1 -> W0 share low-node chain 0 (areas 0, 1, 2 at x = 5, 10, 15; area 1
// with a sphere of radius 4), W1 -> W2 has chain 1 (areas 3, 4 at z = 7,
// 14), W2 -> W1 has none. A three-level tree over (-5..25)² lists every
// way point (value 2, the chain count) and low node (value 0) in its finest
// cell.
class Graph : public cAISvWayPointGraph {
public:
    Graph()
    {
        allocateNodes(3);
        const KxVector3 centres[3] = {{0, 0, 0}, {20, 0, 0}, {20, 0, 20}};
        struct L {
            int32_t target;
            int32_t chain;
        };
        const std::vector<std::vector<L>> links = {{{1, 0}}, {{0, 0}, {2, 1}}, {{1, -1}}};
        mpLinkPool = nAI::newArray<NodeLink>(cAISvPathFinding::DTI(), 4);
        uint32_t run = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            mpNode[i].mID = uint16_t(i);
            mpNode[i].mCenter = centres[i];
            mpNode[i].mpLink = mpLinkPool + run;
            mpNode[i].mNumberOfLink = uint8_t(links[i].size());
            for (const L& l : links[i]) {
                mpLinkPool[run].mTarget = l.target;
                mpLinkPool[run].mCost = 20.0f;
                mpLinkPool[run].mLowNodeLink = l.chain;
                ++run;
            }
        }
        allocateLowNodeStarts(2);
        mpLowNodeStart[0] = 0;
        mpLowNodeStart[1] = 3;
        allocateLowNodes(5);
        const KxVector3 lows[5] = {{5, 0, 0}, {10, 0, 0}, {15, 0, 0}, {20, 0, 7}, {20, 0, 14}};
        for (uint32_t a = 0; a < 5; ++a) {
            LowNode& low = mpLowNode[a];
            low.mID = uint16_t(a);
            low.mCenter = lows[a];
            low.mLinkIndex = uint16_t(a < 3 ? 0 : 2);
            const uint32_t chainEnd = a < 3 ? 2 : 4, chainStart = a < 3 ? 0 : 3;
            low.mpLink = new NodeLink[2];
            if (a > chainStart)
                low.mpLink[low.mNumberOfLink++].mTarget = int32_t(a - 1);
            if (a < chainEnd)
                low.mpLink[low.mNumberOfLink++].mTarget = int32_t(a + 1);
        }
        mpLowNode[1].mpGeometry = new KxGeomSphere(KxVector3{10, 0, 0}, 4.0f);

        mpGraph = new cAIGraph;
        mpGraph->setNodeNum(3);
        for (uint32_t i = 0; i < 3; ++i)
            mpGraph->setNode(&mpNode[i], i);
        mpGraph->setAreaNum(5);
        for (uint32_t a = 0; a < 5; ++a)
            mpGraph->setArea(&mpLowNode[a], a);
        mpGraph->setNodeLinkPool(run);
        mpGraph->setAreaLinkPool(8);
        mpGraph->buildLinks(&nodeLinkCallback, &areaLinkCallback, this, this);

        mpQuadTree = new cAIQuadTree;
        const KxGeomAABB box(KxVector3{-5, -1, -5}, KxVector3{25, 1, 25});
        mpQuadTree->initByDepth(&box, 3, 1);
        std::vector<std::vector<cAITreeBase::Entry>> cells(21);
        auto add = [&](Node* node, uint32_t value) {
            const uint32_t code = mpQuadTree->getCellCode(&node->mCenter);
            cells[5 + code].push_back({value, node});
        };
        for (uint32_t i = 0; i < 3; ++i)
            add(&mpNode[i], 2);
        for (uint32_t a = 0; a < 5; ++a)
            add(&mpLowNode[a], 0);
        for (uint32_t c = 0; c < 21; ++c) {
            cAITreeBase::Node* cell = mpQuadTree->getNode(c);
            if (cells[c].empty() || !cell->setEntryCount(uint32_t(cells[c].size())))
                continue;
            for (uint32_t j = 0; j < cells[c].size(); ++j)
                cell->mpEntry[j] = cells[c][j];
        }
        mbBuilt = 1;
    }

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
