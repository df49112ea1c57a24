#pragma once
// A path-finding service over a square grid of way-point-like nodes 10
// apart in the x-z plane (node i at column i % side, row i / side), each
// with two attribute words and links to its four neighbours. Gathering and
// the exact tests use the node centres, so the base's region operations,
// filter and link switching can be checked against known node sets.
#include <set>
#include <vector>

#include "engine/ai/path/ai_sv_path_finding.h"
#include "engine/core/base/array.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace ai_test {

class PathGridService : public cAISvPathFinding {
public:
    static constexpr float kSpacing = 10.0f;

    explicit PathGridService(uint32_t side) : mSide(side)
    {
        const uint32_t n = side * side;
        allocateNodes(n);
        mAttributes.assign(size_t(n) * 2, 0);
        mLinks.resize(size_t(n) * 4);
        for (uint32_t i = 0; i < n; ++i) {
            Node& node = mpNode[i];
            node.mID = uint16_t(i);
            node.mCenter = {float(i % side) * kSpacing, 0.0f, float(i / side) * kSpacing};
            node.mNumberOfAttribute = 2;
            node.mpAttribute = &mAttributes[size_t(i) * 2];
            node.mpLink = &mLinks[size_t(i) * 4];
            const int x = int(i % side), z = int(i / side);
            const int around[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& d : around) {
                const int nx = x + d[0], nz = z + d[1];
                if (nx < 0 || nz < 0 || nx >= int(side) || nz >= int(side))
                    continue;
                NodeLink& link = node.mpLink[node.mNumberOfLink++];
                link.mTarget = nz * int(side) + nx;
                link.mCost = kSpacing;
            }
        }
        mpGraph = new cAIGraph;
        mpGraph->setNodeNum(n);
        uint32_t links = 0;
        for (uint32_t i = 0; i < n; ++i) {
            mpGraph->setNode(&mpNode[i], i);
            links += mpNode[i].mNumberOfLink;
        }
        mpGraph->setNodeLinkPool(links);
        mpGraph->buildNodeLinks(&cAISvPathFinding::nodeLinkCallback, this);
    }
    void gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos) override
    {
        ++mGatherCalls;
        const KxVector3 min = toStored(aabb->mAABB.minpos, worldPos);
        const KxVector3 max = toStored(aabb->mAABB.maxpos, worldPos);
        for (uint32_t i = 0; i < mNodeNum; ++i) {
            const KxVector3& c = mpNode[i].mCenter;
            if (c.x >= min.x && c.x <= max.x && c.y >= min.y && c.y <= max.y && c.z >= min.z && c.z <= max.z)
                out->push(mpGraph->getNode(i));
        }
    }
    bool testNodeOBB(const cAIGraph::Node* n, const KxGeomOBB* s, bool w) override { return inside(n, *s, w); }
    bool testNodeAABB(const cAIGraph::Node* n, const KxGeomAABB* s, bool w) override { return inside(n, *s, w); }
    bool testNodeCapsule(const cAIGraph::Node* n, const KxGeomCapsule* s, bool w) override { return inside(n, *s, w); }
    bool testNodeSphere(const cAIGraph::Node* n, const KxGeomSphere* s, bool w) override { return inside(n, *s, w); }

    uint32_t index(uint32_t x, uint32_t z) const { return z * mSide + x; }
    uint32_t& attribute(uint32_t node, uint32_t word) { return mAttributes[size_t(node) * 2 + word]; }
    // The nodes whose attribute word has any of bits.
    std::set<uint32_t> marked(uint32_t word, uint32_t bits) const
    {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < mNodeNum; ++i)
            if (mAttributes[size_t(i) * 2 + word] & bits)
                out.insert(i);
        return out;
    }
    // The nodes with at least one switched-off outgoing link.
    std::set<uint32_t> blocked() const
    {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < mNodeNum; ++i)
            for (const cAIGraph::Link* l = mpGraph->getNode(i)->mpLink; l; l = l->mpNext)
                if (!l->mbEnable)
                    out.insert(i);
        return out;
    }

    int mGatherCalls = 0;

private:
    bool inside(const cAIGraph::Node* node, const KxGeometry& shape, bool worldPos) const
    {
        KxVector3 centre = static_cast<const Node*>(node->mpObject)->mCenter;
        if (worldPos && mEnableWorldOffset)
            centre += mWorldOffset;
        return shape.testPoint(centre);
    }

    uint32_t mSide;
    std::vector<uint32_t> mAttributes;
    std::vector<NodeLink> mLinks;
};

} // namespace ai_test
