#include "engine/ai/path/ai_sv_way_point_graph.h"

#include <cfloat>
#include <vector>

#include "engine/core/base/array.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE(cAISvWayPointGraph, cAISvPathFinding, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvWayPointGraph::LowNode, "cAISvWayPointGraph::LowNode", cAISvPathFinding::Node, 0, 0,
                     KxDTIFor<cAISvWayPointGraph::LowNode>)

cAISvWayPointGraph::LowNode::~LowNode()
{
    delete[] mpLink;
    mpLink = nullptr;
}

cAISvWayPointGraph::cAISvWayPointGraph()
{
    mSearchHeight = FLT_MAX;
    mSearchDepth = FLT_MAX;
}

cAISvWayPointGraph::~cAISvWayPointGraph()
{
    allocateLowNodes(0);
    allocateLowNodeStarts(0);
}

void cAISvWayPointGraph::allocateLowNodes(uint32_t n)
{
    nAI::deleteArray(DTI(), mpLowNode, mNumberOfLowNode);
    mpLowNode = n ? nAI::newArray<LowNode>(DTI(), n) : nullptr;
    mNumberOfLowNode = mpLowNode ? n : 0;
}

void cAISvWayPointGraph::allocateLowNodeStarts(uint32_t n)
{
    nAI::freeArray(DTI(), mpLowNodeStart);
    mpLowNodeStart = n ? static_cast<uint32_t*>(nAI::allocArray(DTI(), std::size_t(n) * 4)) : nullptr;
    mNumberOfLowNodeStart = mpLowNodeStart ? n : 0;
    for (uint32_t i = 0; i < mNumberOfLowNodeStart; ++i)
        mpLowNodeStart[i] = 0;
}

bool cAISvWayPointGraph::getAreaLink(const void* area, uint32_t* ioIterator, int32_t* outTarget, float* outCost,
                                     uint32_t* outUserData, bool neighbours)
{
    if (!neighbours || !area)
        return false;
    if (!getNodeLink(static_cast<const LowNode*>(area), ioIterator, outTarget, outCost, outUserData))
        return false;
    *outUserData = 0;
    return true;
}

cAIGraph::Node* cAISvWayPointGraph::findNode(bool worldPos, const KxVector3* pos, uint8_t level, float depthBelow,
                                             float heightAbove, uint32_t filterValue, uint32_t filterIndex,
                                             uint32_t filterType, uint32_t filterMask)
{
    if (!pos || level > 1)
        return nullptr;
    const Filter filter{filterValue, filterIndex, filterType, filterMask};
    return findWayNode(toStored(*pos, worldPos), depthBelow, heightAbove, filter, mSearchRadius,
                       level ? LEVEL_WAY_POINTS : LEVEL_LOW_NODES, mNumberOfLowNodeStart);
}

void cAISvWayPointGraph::getLowNodeRange(uint32_t link, uint32_t* outFirst, uint32_t* outEnd) const
{
    *outFirst = *outEnd = 0;
    if (link >= mNumberOfLowNodeStart)
        return;
    *outFirst = mpLowNodeStart[link];
    *outEnd = link + 1 < mNumberOfLowNodeStart ? mpLowNodeStart[link + 1] : (mpGraph ? mpGraph->getAreaNum() : 0u);
}

cAIGraph::Area* cAISvWayPointGraph::getLowNodeArea(int32_t link, uint32_t offset) const
{
    if (link < 0 || uint32_t(link) >= mNumberOfLowNodeStart || !mpGraph)
        return nullptr;
    return mpGraph->getArea(mpLowNodeStart[link] + offset);
}

cAISvPathFinding::NodeLink* cAISvWayPointGraph::getLowNodeLink(const KxObject* object) const
{
    if (!object || object->getDTI() != &LowNode::DTI())
        return nullptr;
    const uint16_t index = static_cast<const LowNode*>(object)->mLinkIndex;
    return mpLinkPool ? &mpLinkPool[index] : nullptr;
}

void cAISvWayPointGraph::gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos)
{
    out->setAutoDelete(false);
    TreeGrid grid;
    if (!mpGraph || !aabb || !getTreeGrid(&grid))
        return;
    std::vector<uint8_t> nodeTaken(mpGraph->getNodeNum(), 0);
    std::vector<uint8_t> linkTaken(mNumberOfLowNodeStart, 0);
    const KxVector3 min = toStored(aabb->mAABB.minpos, worldPos);
    const KxVector3 max = toStored(aabb->mAABB.maxpos, worldPos);
    visitBoxCells(grid, min, max, [&](const cAITreeBase::Node* leaf) {
        for (uint32_t j = 0; j < leaf->mNumberOfEntry; ++j) {
            if (leaf->mpEntry[j].mValue != mNumberOfLowNodeStart)
                continue;
            const auto* node = static_cast<const Node*>(leaf->mpEntry[j].mpObject);
            cAIGraph::Node* g = graphNodeOf(node);
            if (!g || nodeTaken[node->mID])
                continue;
            nodeTaken[node->mID] = 1;
            if (mGatherMode != GATHER_LOW_NODES)
                out->push(g);
            if (mGatherMode == GATHER_WAY_POINTS)
                continue;
            for (uint32_t k = 0; node->mpLink && k < node->mNumberOfLink; ++k) {
                const int32_t link = node->mpLink[k].mLowNodeLink;
                if (link < 0 || uint32_t(link) >= mNumberOfLowNodeStart || linkTaken[link])
                    continue;
                linkTaken[link] = 1;
                uint32_t first = 0, end = 0;
                getLowNodeRange(uint32_t(link), &first, &end);
                for (uint32_t a = first; a < end; ++a)
                    if (cAIGraph::Area* area = mpGraph->getArea(a))
                        out->push(area);
            }
        }
    });
}

cAIGraph::Area* cAISvWayPointGraph::findNearestLowNodeOnLinks(bool worldPos, const cAIGraph::Node* node,
                                                              const KxVector3* pos, int32_t* outLink) const
{
    if (outLink)
        *outLink = 0;
    const auto* object = node ? static_cast<const Node*>(node->mpObject) : nullptr;
    if (!object || !pos || !mpGraph)
        return nullptr;
    const KxVector3 q = toStored(*pos, worldPos);
    RegionPick<cAIGraph::Area> pick;
    for (uint32_t k = 0; object->mpLink && k < object->mNumberOfLink; ++k) {
        const int32_t link = object->mpLink[k].mLowNodeLink;
        if (link < 0)
            continue;
        uint32_t first = 0, end = 0;
        getLowNodeRange(uint32_t(link), &first, &end);
        for (uint32_t a = first; a < end; ++a) {
            cAIGraph::Area* area = mpGraph->getArea(a);
            const auto* low = area ? static_cast<const Node*>(area->mpObject) : nullptr;
            if (low)
                pick.offer(low, q, distanceSq(low->mCenter, q), area, link);
        }
    }
    if (outLink)
        *outLink = pick.result() ? pick.resultTag() : 0;
    return pick.result();
}

bool cAISvWayPointGraph::testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos)
{
    return centreInOBB(node, obb, worldPos);
}

bool cAISvWayPointGraph::testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos)
{
    return centreInAABB(node, aabb, worldPos);
}

bool cAISvWayPointGraph::testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos)
{
    return centreInCapsule(node, capsule, worldPos);
}

bool cAISvWayPointGraph::testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos)
{
    return centreInSphere(node, sphere, worldPos);
}
