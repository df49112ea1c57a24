#pragma once
// Two-level way-point graphs filled by hand (no file form builds them):
// way points with one-way links that name a low-node chain (negative for
// none), the low nodes of each chain linked to their chain neighbours, and
// a three-level quad tree listing every way point (value: the chain count)
// and low node (value 0) in its finest cell.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/ai/path/ai_sv_way_point_graph.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace ai_test {

struct WayGraphDesc {
    struct Link {
        uint16_t from;
        uint16_t to;
        int32_t chain;
        float size = 0.0f;
    };
    std::vector<KxVector3> ways;
    std::vector<Link> links;
    // Low-node centres of each chain, in chain order.
    std::vector<std::vector<KxVector3>> chains;
    // Low nodes (graph areas) with a sphere region of the given radius.
    std::vector<std::pair<uint16_t, float>> spheres;
    // Neighbouring low nodes left unlinked.
    std::vector<std::pair<uint16_t, uint16_t>> cuts;
    KxVector3 boxMin{-5, -1, -5};
    KxVector3 boxMax{25, 1, 25};
    // Links between low nodes cost their distance when set, else 0.
    bool lowCost = true;
};

class TestWayGraph : public cAISvWayPointGraph {
public:
    explicit TestWayGraph(const WayGraphDesc& d)
    {
        const uint32_t wayCount = uint32_t(d.ways.size());
        allocateNodes(wayCount);
        mpLinkPool = nAI::newArray<NodeLink>(cAISvPathFinding::DTI(), uint32_t(d.links.size()));
        std::vector<int32_t> chainLink(d.chains.size(), -1);
        uint32_t run = 0;
        for (uint32_t i = 0; i < wayCount; ++i) {
            mpNode[i].mID = uint16_t(i);
            mpNode[i].mCenter = d.ways[i];
            mpNode[i].mpLink = mpLinkPool + run;
            for (const WayGraphDesc::Link& l : d.links) {
                if (l.from != i)
                    continue;
                NodeLink& link = mpLinkPool[run];
                link.mTarget = l.to;
                link.mCost = (d.ways[l.to] - d.ways[i]).length();
                link.mLowNodeLink = l.chain;
                link.mSize = l.size;
                if (l.chain >= 0 && chainLink[size_t(l.chain)] < 0)
                    chainLink[size_t(l.chain)] = int32_t(run);
                ++mpNode[i].mNumberOfLink;
                ++run;
            }
        }
        allocateLowNodeStarts(uint32_t(d.chains.size()));
        uint32_t lowCount = 0;
        for (size_t c = 0; c < d.chains.size(); ++c) {
            mpLowNodeStart[c] = lowCount;
            lowCount += uint32_t(d.chains[c].size());
        }
        allocateLowNodes(lowCount);
        auto cut = [&](uint32_t a, uint32_t b) {
            for (const auto& [x, y] : d.cuts)
                if ((x == a && y == b) || (x == b && y == a))
                    return true;
            return false;
        };
        uint32_t a = 0;
        for (size_t c = 0; c < d.chains.size(); ++c) {
            const uint32_t first = a, last = a + uint32_t(d.chains[c].size()) - 1;
            for (const KxVector3& centre : d.chains[c]) {
                LowNode& low = mpLowNode[a];
                low.mID = uint16_t(a);
                low.mCenter = centre;
                low.mLinkIndex = uint16_t(std::max(chainLink[c], 0));
                low.mpLink = new NodeLink[2];
                for (const uint32_t n : {a - 1, a + 1}) {
                    if (n < first || n > last || cut(a, n))
                        continue;
                    NodeLink& link = low.mpLink[low.mNumberOfLink++];
                    link.mTarget = int32_t(n);
                    link.mCost = d.lowCost ? (d.chains[c][n - first] - centre).length() : 0.0f;
                }
                ++a;
            }
        }
        for (const auto& [area, radius] : d.spheres)
            mpLowNode[area].mpGeometry = new KxGeomSphere(mpLowNode[area].mCenter, radius);

        mpGraph = new cAIGraph;
        mpGraph->setNodeNum(wayCount);
        for (uint32_t i = 0; i < wayCount; ++i)
            mpGraph->setNode(&mpNode[i], i);
        mpGraph->setAreaNum(uint16_t(lowCount));
        for (uint32_t i = 0; i < lowCount; ++i)
            mpGraph->setArea(&mpLowNode[i], i);
        mpGraph->setNodeLinkPool(run);
        mpGraph->setAreaLinkPool(uint16_t(lowCount * 2));
        mpGraph->buildLinks(&nodeLinkCallback, &areaLinkCallback, this, this);

        mpQuadTree = new cAIQuadTree;
        const KxGeomAABB box(d.boxMin, d.boxMax);
        mpQuadTree->initByDepth(&box, 3, 1);
        std::vector<std::vector<cAITreeBase::Entry>> cells(21);
        auto add = [&](Node* node, uint32_t value) {
            const uint32_t code = mpQuadTree->getCellCode(&node->mCenter);
            cells[5 + code].push_back({value, node});
        };
        for (uint32_t i = 0; i < wayCount; ++i)
            add(&mpNode[i], uint32_t(d.chains.size()));
        for (uint32_t i = 0; i < lowCount; ++i)
            add(&mpLowNode[i], 0);
        for (uint32_t c = 0; c < 21; ++c) {
            cAITreeBase::Node* cell = mpQuadTree->getNode(c);
            if (cells[c].empty() || !cell->setEntryCount(uint32_t(cells[c].size())))
                continue;
            for (uint32_t j = 0; j < cells[c].size(); ++j)
                cell->mpEntry[j] = cells[c][j];
        }
        mbBuilt = 1;
    }
};

} // namespace ai_test
