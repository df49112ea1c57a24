#include "engine/ai/path/ai_sv_way_path_finding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/core/base/array.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE(cAISvWayPathFinding, cAISvPathFinding, 0, 0)

namespace {

bool fitsWidths(const rAIWayPoint& way)
{
    if (way.mNumberOfNode > UINT16_MAX || (way.mNumberOfNode && !way.mpNodeTable))
        return false;
    for (uint32_t i = 0; i < way.mNumberOfNode; ++i) {
        const rAIWayPoint::Node* n = way.mpNodeTable[i];
        if (n && (n->attributeCount() > UINT8_MAX || n->linkCount() > UINT8_MAX))
            return false;
    }
    return true;
}

} // namespace

cAISvWayPathFinding::cAISvWayPathFinding()
{
    mSearchHeight = FLT_MAX;
    mSearchDepth = FLT_MAX;
}

cAISvWayPathFinding::~cAISvWayPathFinding()
{
    clear();
}

void cAISvWayPathFinding::clear()
{
    releaseSearchData();
    mbBuilt = 0;
}

void cAISvWayPathFinding::build(rAIWayPoint* source)
{
    auto* way = static_cast<rAIWayPoint*>(takeBuildReference(source, rAIWayPoint::DTI()));
    if (!way)
        return;
    buildFrom(way);
    way->release();
}

void cAISvWayPathFinding::buildFrom(rAIWayPoint* way)
{
    clear();
    if (!fitsWidths(*way))
        return;
    // Pools sized from the way points' own counts, never the file's totals.
    uint64_t attributes = 0, links = 0, linkAttributes = 0, extras = 0;
    for (uint32_t i = 0; i < way->mNumberOfNode; ++i)
        if (rAIWayPoint::Node* n = way->mpNodeTable[i]) {
            attributes += n->attributeCount();
            links += n->linkCount();
            extras += n->expDataCount();
            for (uint32_t j = 0; j < n->linkCount(); ++j)
                linkAttributes += n->getLinkPtr(j)->attributeCount();
        }
    mpGraph = new cAIGraph;
    mpGraph->mbOwnNodeObject = 0;
    mpGraph->mbOwnAreaObject = 0;
    mpGraph->setNodeNum(way->mNumberOfNode);
    allocateNodes(way->mNumberOfNode);
    mpLinkPool = nAI::newArray<NodeLink>(cAISvPathFinding::DTI(), uint32_t(links));
    mpAttributePool =
        static_cast<uint32_t*>(attributes ? nAI::allocArray(cAISvPathFinding::DTI(), attributes * 4) : nullptr);
    mpLinkAttributePool =
        static_cast<uint32_t*>(linkAttributes ? nAI::allocArray(cAISvPathFinding::DTI(), linkAttributes * 4) : nullptr);
    mpExtraPool = static_cast<uint32_t*>(extras ? nAI::allocArray(cAISvPathFinding::DTI(), extras * 4) : nullptr);
    if ((links && !mpLinkPool) || (attributes && !mpAttributePool) || (linkAttributes && !mpLinkAttributePool) ||
        (extras && !mpExtraPool)) {
        clear();
        return;
    }
    uint32_t attributeRun = 0, linkRun = 0, linkAttributeRun = 0, extraRun = 0;
    for (uint32_t i = 0; i < mNodeNum; ++i) {
        Node& node = mpNode[i];
        mpGraph->setNode(&node, i);
        rAIWayPoint::Node* from = way->mpNodeTable[i];
        if (!from)
            continue;
        node.mID = from->mID;
        node.mNumberOfAttribute = uint8_t(from->attributeCount());
        node.mNumberOfLink = uint8_t(from->linkCount());
        node.mCenter = from->mPos;
        node.mpAttribute = mpAttributePool ? mpAttributePool + attributeRun : nullptr;
        for (uint32_t k = 0; k < node.mNumberOfAttribute; ++k)
            node.mpAttribute[k] = from->getAttribute(k);
        node.mpLink = mpLinkPool ? mpLinkPool + linkRun : nullptr;
        for (uint32_t j = 0; j < node.mNumberOfLink; ++j) {
            rAIWayPoint::Link* l = from->getLinkPtr(j);
            NodeLink& link = node.mpLink[j];
            link.mTarget = l->mID;
            link.mCost = l->mCost;
            link.mSize = l->mSize;
            link.mHeight = l->mHeight;
            link.mLowNodeLink = -1;
            link.mNumberOfAttribute = l->attributeCount();
            link.mpAttribute = link.mNumberOfAttribute ? mpLinkAttributePool + linkAttributeRun : nullptr;
            for (uint32_t k = 0; k < link.mNumberOfAttribute; ++k)
                link.mpAttribute[k] = l->getAttribute(k);
            linkAttributeRun += link.mNumberOfAttribute;
        }
        const KxGeometry* shape = from->mpGeometry;
        if (from->mType == 1 && shape && shape->getType() == uint32_t(KxGeomType::SPHERE)) {
            node.mpGeometry = new KxGeomSphere(static_cast<const KxGeomSphere*>(shape)->mSphere);
        } else if (from->mType == 2 && shape && shape->getType() == uint32_t(KxGeomType::OBB)) {
            node.mpGeometry = new KxGeomOBB(static_cast<const KxGeomOBB*>(shape)->mOBB);
        }
        node.mNumberOfExtra = from->expDataCount();
        if (node.mNumberOfExtra) {
            node.mpExtra = mpExtraPool + extraRun;
            for (uint32_t k = 0; k < node.mNumberOfExtra; ++k)
                node.mpExtra[k] = from->getExpData(k);
            extraRun += node.mNumberOfExtra;
        }
        linkRun += node.mNumberOfLink;
        attributeRun += node.mNumberOfAttribute;
    }
    mpGraph->setNodeLinkPool(linkRun);
    mpGraph->buildNodeLinks(&cAISvPathFinding::nodeLinkCallback, this);
    mbBuilt = 1;
    buildQuadTree(*way);
}

void cAISvWayPathFinding::buildQuadTree(const rAIWayPoint& way)
{
    const cAIQuadTree* source = way.mpQuadTree;
    if (!source)
        return;
    mpQuadTree = cAIQuadTree::copyOf(*source, [this](const void* object) -> void* {
        const auto* wayPoint = static_cast<const rAIWayPoint::Node*>(object);
        // An entry naming no way point of this network stays empty.
        return wayPoint && wayPoint->mID < mNodeNum ? &mpNode[wayPoint->mID] : nullptr;
    });
}

cAIGraph::Node* cAISvWayPathFinding::findNode(bool worldPos, const KxVector3* pos, uint8_t, float depthBelow,
                                              float heightAbove, uint32_t filterValue, uint32_t filterIndex,
                                              uint32_t filterType, uint32_t filterMask)
{
    if (!pos)
        return nullptr;
    const Filter filter{filterValue, filterIndex, filterType, filterMask};
    return findWayNode(toStored(*pos, worldPos), depthBelow, heightAbove, filter, mSearchRadius, LEVEL_ALL, 0);
}

void cAISvWayPathFinding::findNearestNodes(bool worldPos, const KxVector3* pos, uint32_t count, KxArray* out,
                                           uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                                           uint32_t filterMask)
{
    count = std::min(count, kMaxNearest);
    TreeGrid grid;
    if (!mpGraph || !pos || !out || count == 0 || !getTreeGrid(&grid))
        return;
    const int64_t limit = std::max<int64_t>(ringLimit(grid, mSearchRadius), 1);
    const KxVector3 q = toStored(*pos, worldPos);
    const KxVector3 p = clampIntoTree(grid, q);
    struct Entry {
        cAIGraph::Node* mpNode;
        float mDistance;
    };
    Entry list[kMaxNearest] = {};
    uint32_t length = 0;
    auto visit = [&](const cAITreeBase::Node* leaf) {
        for (uint32_t j = 0; j < leaf->mNumberOfEntry; ++j) {
            const auto* node = static_cast<const Node*>(leaf->mpEntry[j].mpObject);
            if (!node || !filterNode(node, filterValue, filterIndex, filterType, filterMask))
                continue;
            const float dy = node->mCenter.y - q.y;
            if (!(dy >= -mSearchDepth && dy <= mSearchHeight))
                continue;
            // Neighbouring samples can fall into the same cell: a way point
            // already listed is not listed again.
            cAIGraph::Node* g = graphNodeOf(node);
            if (!g || std::any_of(list, list + length, [&](const Entry& e) { return e.mpNode == g; }))
                continue;
            const float d = distanceSq(q, node->mCenter);
            uint32_t at = 0;
            while (at < length && !(list[at].mDistance > d))
                ++at;
            if (at >= count)
                continue;
            const uint32_t last = std::min(length, count - 1);
            for (uint32_t k = last; k > at; --k)
                list[k] = list[k - 1];
            list[at] = {g, d};
            length = std::min(length + 1, count);
        }
    };
    for (int64_t ring = 1;; ++ring) {
        visitRing(grid, p, ring, true, visit);
        const int64_t next = ring + 1;
        if (!((next < limit || length < count) && next < int64_t(grid.mResolution)))
            break;
    }
    for (uint32_t k = 0; k < length; ++k)
        if (list[k].mpNode)
            out->push(list[k].mpNode);
}

void cAISvWayPathFinding::gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos)
{
    out->setAutoDelete(false);
    TreeGrid grid;
    if (!mpGraph || !aabb || !getTreeGrid(&grid))
        return;
    std::vector<uint8_t> taken(mpGraph->getNodeNum(), 0);
    const KxVector3 min = toStored(aabb->mAABB.minpos, worldPos);
    const KxVector3 max = toStored(aabb->mAABB.maxpos, worldPos);
    visitBoxCells(grid, min, max, [&](const cAITreeBase::Node* leaf) {
        for (uint32_t j = 0; j < leaf->mNumberOfEntry; ++j) {
            const auto* node = static_cast<const Node*>(leaf->mpEntry[j].mpObject);
            cAIGraph::Node* g = graphNodeOf(node);
            if (!g || taken[node->mID])
                continue;
            out->push(g);
            taken[node->mID] = 1;
        }
    });
}

bool cAISvWayPathFinding::testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos)
{
    return centreInOBB(node, obb, worldPos);
}

bool cAISvWayPathFinding::testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos)
{
    return centreInAABB(node, aabb, worldPos);
}

bool cAISvWayPathFinding::testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos)
{
    return centreInCapsule(node, capsule, worldPos);
}

bool cAISvWayPathFinding::testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos)
{
    return centreInSphere(node, sphere, worldPos);
}
