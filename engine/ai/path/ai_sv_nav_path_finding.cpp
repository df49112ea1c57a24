#include "engine/ai/path/ai_sv_nav_path_finding.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/ai/path/ai_quad_tree.h"
#include "engine/core/base/array.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/ray_sweep.h"
#include "engine/math/collision/triangle_point.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE(cAISvNavPathFinding, cAISvPathFinding, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvNavPathFinding::navCell, "cAISvNavPathFinding::navCell", KxObject, 0, 0,
                     KxDTIFor<cAISvNavPathFinding::navCell>)
KX_DTI_DEFINE_RECORD(cAISvNavPathFinding::NavArea, "cAISvNavPathFinding::NavArea", KxObject, 0, 0,
                     KxDTIFor<cAISvNavPathFinding::NavArea>)

namespace {

// The run-time records keep vertex and node numbers in 16 bits and
// per-node counts in 8: a mesh past them is refused whole.
bool fitsWidths(const rNavigationMesh& mesh)
{
    if (mesh.mNumberOfVertex > UINT16_MAX || mesh.mNumberOfNode > UINT16_MAX || (mesh.mNumberOfNode && !mesh.mpNode))
        return false;
    for (uint32_t i = 0; i < mesh.mNumberOfNode; ++i) {
        const rNavigationMesh::nodeData& n = mesh.mpNode[i];
        if (n.mNumberOfVertexIndex > UINT8_MAX || n.mNumberOfLink > UINT8_MAX || n.attributeCount() > UINT8_MAX)
            return false;
    }
    return true;
}

template <class T>
T* newPool(const KxDTI& owner, uint64_t n)
{
    return n ? static_cast<T*>(nAI::allocArray(owner, std::size_t(n) * sizeof(T))) : nullptr;
}

template <class T>
void freePool(const KxDTI& owner, T*& pool)
{
    nAI::freeArray(owner, pool);
    pool = nullptr;
}

} // namespace

cAISvNavPathFinding::NavArea::~NavArea()
{
    delete[] mpLink;
    delete[] mpChild;
}

cAISvNavPathFinding::cAISvNavPathFinding() : mMaxNearestDistance(FLT_MAX)
{
    mSearchHeight = 70.0f;
    mSearchDepth = FLT_MAX;
}

cAISvNavPathFinding::~cAISvNavPathFinding()
{
    clear();
}

void cAISvNavPathFinding::clear()
{
    releaseSearchData();
    allocateCells(0);
    allocateAreas(0);
    allocateVertices(0);
    freePool(DTI(), mpCornerPool);
    freePool(DTI(), mpEdgePool);
    mbBuilt = 0;
}

void cAISvNavPathFinding::allocateVertices(uint32_t n)
{
    freePool(DTI(), mpVertex);
    freePool(DTI(), mpVertexFlag);
    freePool(DTI(), mpVertexTag);
    mNumberOfVertex = 0;
    if (n == 0)
        return;
    mpVertex = nAI::newArray<KxVector3>(DTI(), n);
    mpVertexFlag = newPool<uint8_t>(DTI(), n);
    mpVertexTag = newPool<uint16_t>(DTI(), n);
    if (mpVertex && mpVertexFlag && mpVertexTag)
        mNumberOfVertex = uint16_t(n);
}

void cAISvNavPathFinding::allocateCells(uint32_t n)
{
    nAI::deleteArray(DTI(), mpCell, mNumberOfCell);
    mNumberOfCell = 0;
    if (n == 0)
        return;
    mpCell = nAI::newArray<navCell>(DTI(), n);
    mNumberOfCell = mpCell ? uint16_t(n) : 0;
}

void cAISvNavPathFinding::allocateAreas(uint32_t n)
{
    nAI::deleteArray(DTI(), mpArea, mNumberOfArea);
    mNumberOfArea = 0;
    if (n == 0)
        return;
    mpArea = nAI::newArray<NavArea>(DTI(), n);
    mNumberOfArea = mpArea ? uint16_t(n) : 0;
}

void cAISvNavPathFinding::setupCell(const rNavigationMesh& mesh, const rNavigationMesh::nodeData* node, uint32_t i,
                                    uint32_t* ioCornerRun, uint32_t* ioEdgeRun)
{
    navCell& cell = mpCell[i];
    cell.mNode = uint16_t(node->mIndex);
    cell.mNumberOfCorner = uint8_t(node->mNumberOfVertexIndex);
    cell.mpCorner = mpCornerPool ? mpCornerPool + *ioCornerRun : nullptr;
    for (uint32_t k = 0; cell.mpCorner && k < cell.mNumberOfCorner; ++k)
        cell.mpCorner[k] = uint16_t(mesh.getVertexIndex(node, k));
    cell.mpEdge = mpEdgePool ? mpEdgePool + *ioEdgeRun : nullptr;
    for (uint32_t k = 0; cell.mpEdge && k < node->mNumberOfLink; ++k)
        cell.mpEdge[k] = uint8_t(node->getLink(k).mSubIndex);
    *ioCornerRun += node->mNumberOfVertexIndex;
    *ioEdgeRun += node->mNumberOfLink;
}

void cAISvNavPathFinding::buildQuadTree(const rNavigationMesh& mesh)
{
    delete mpQuadTree;
    mpQuadTree = nullptr;
    const cAIQuadTree* source = mesh.mpQuadTree;
    if (!source)
        return;
    mpQuadTree = cAIQuadTree::copyOf(*source, [this](const void* object) -> void* {
        const auto* node = static_cast<const rNavigationMesh::nodeData*>(object);
        // An entry naming no cell of this mesh stays empty.
        const bool known = node && node->mIndex >= 0 && uint32_t(node->mIndex) < mNumberOfCell;
        return known ? &mpCell[node->mIndex] : nullptr;
    });
}

void cAISvNavPathFinding::buildNodes(rNavigationMesh& mesh)
{
    uint64_t links = 0, attributes = 0;
    for (uint32_t i = 0; i < mesh.mNumberOfNode; ++i) {
        links += mesh.mpNode[i].mNumberOfLink;
        attributes += mesh.mpNode[i].attributeCount();
    }
    mpGraph = new cAIGraph;
    mpGraph->mbOwnNodeObject = 0;
    mpGraph->mbOwnAreaObject = 0;
    mpGraph->setNodeNum(mesh.mNumberOfNode);
    allocateNodes(mesh.mNumberOfNode);
    mpLinkPool = nAI::newArray<NodeLink>(cAISvPathFinding::DTI(), uint32_t(links));
    mpAttributePool = newPool<uint32_t>(cAISvPathFinding::DTI(), attributes);
    mpLinkAttributePool = newPool<uint32_t>(cAISvPathFinding::DTI(), links);
    uint32_t linkRun = 0, attributeRun = 0;
    for (uint32_t i = 0; i < mNodeNum; ++i) {
        rNavigationMesh::nodeData& from = mesh.mpNode[i];
        Node& node = mpNode[i];
        node.mID = uint16_t(from.mIndex);
        node.mNumberOfAttribute = uint8_t(from.attributeCount());
        node.mNumberOfLink = uint8_t(from.mNumberOfLink);
        mesh.getNodeCenter(&node.mCenter, i);
        node.mFlag = from.mFlag;
        node.mPos = from.mPos;
        node.mParam = from.mParam;
        node.mpAttribute = mpAttributePool ? mpAttributePool + attributeRun : nullptr;
        for (uint32_t k = 0; node.mpAttribute && k < node.mNumberOfAttribute; ++k)
            node.mpAttribute[k] = from.getAttribute(k);
        node.mpLink = mpLinkPool ? mpLinkPool + linkRun : nullptr;
        for (uint32_t k = 0; node.mpLink && k < node.mNumberOfLink; ++k) {
            const rNavigationMesh::nodeLink source = from.getLink(k);
            NodeLink& link = node.mpLink[k];
            link.mTarget = source.mTarget;
            link.mCost = source.mCost;
            link.mpAttribute = mpLinkAttributePool + linkRun + k;
            *link.mpAttribute = source.mAttribute;
            link.mNumberOfAttribute = 1;
            link.mSize = source.mSize;
            link.mHeight = source.mHeight;
        }
        mpGraph->setNode(&node, i);
        linkRun += node.mNumberOfLink;
        attributeRun += node.mNumberOfAttribute;
    }
    mpGraph->setNodeLinkPool(linkRun);
}

void cAISvNavPathFinding::buildAreas(rNavigationMesh& mesh)
{
    const uint32_t count = mesh.areaCount();
    uint32_t children = 0, neighbours = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (rAIPathBase::HierarchyArea* area = mesh.getArea(i)) {
            children += area->childCount();
            neighbours += area->linkCount();
        }
    allocateAreas(count);
    mpGraph->setAreaNum(mNumberOfArea);
    mpGraph->setAreaChildLinkPool(uint16_t(std::min<uint32_t>(children, UINT16_MAX)));
    mpGraph->setAreaLinkPool(uint16_t(std::min<uint32_t>(neighbours, UINT16_MAX)));
    for (uint32_t i = 0; i < mNumberOfArea; ++i) {
        rAIPathBase::HierarchyArea* from = mesh.getArea(i);
        if (!from)
            continue;
        NavArea& area = mpArea[i];
        area.mID = from->mID;
        area.mFirstIndex = from->mFirstIndex;
        area.mLastIndex = from->mLastIndex;
        area.mNumberOfChild = uint8_t(from->childCount());
        area.mNumberOfLink = uint8_t(from->linkCount());
        area.mAttribute = from->mAttribute;
        area.mpChild = area.mNumberOfChild ? new NodeLink[area.mNumberOfChild] : nullptr;
        area.mpLink = area.mNumberOfLink ? new NodeLink[area.mNumberOfLink] : nullptr;
        for (uint32_t j = 0; j < area.mNumberOfChild; ++j) {
            const int32_t child = from->getChild(j);
            area.mpChild[j].mTarget = child;
            // A child outside the area table gets no parent.
            if (child >= 0 && uint32_t(child) < mNumberOfArea)
                mpArea[child].mpParent = &area;
        }
        for (uint32_t j = 0; j < area.mNumberOfLink; ++j)
            area.mpLink[j].mTarget = from->getLink(j);
        if (area.mNumberOfChild) {
            if (rAIPathBase::HierarchyArea* last =
                    mesh.getArea(uint32_t(area.mpChild[area.mNumberOfChild - 1].mTarget)))
                area.mChildLastIndex = last->mLastIndex;
        }
        mpGraph->setArea(&area, i);
    }
}

void cAISvNavPathFinding::build(rNavigationMesh* source)
{
    auto* mesh = static_cast<rNavigationMesh*>(takeBuildReference(source, rNavigationMesh::DTI()));
    if (!mesh)
        return;
    buildFrom(mesh);
    mesh->release();
}

void cAISvNavPathFinding::buildFrom(rNavigationMesh* mesh)
{
    clear();
    if (!fitsWidths(*mesh))
        return;

    allocateVertices(mesh->mpVertex ? mesh->mNumberOfVertex : 0);
    for (uint32_t i = 0; i < mNumberOfVertex; ++i) {
        mpVertex[i] = mesh->mpVertex[i];
        mpVertexFlag[i] = mesh->mpVertexFlag ? mesh->mpVertexFlag[i] : 0;
        mpVertexTag[i] = mesh->mpVertexTag ? mesh->mpVertexTag[i] : 0;
    }

    uint64_t corners = 0, edges = 0;
    for (uint32_t i = 0; i < mesh->mNumberOfNode; ++i) {
        corners += mesh->mpNode[i].mNumberOfVertexIndex;
        edges += mesh->mpNode[i].mNumberOfLink;
    }
    mpCornerPool = newPool<uint16_t>(DTI(), corners);
    mpEdgePool = newPool<uint8_t>(DTI(), edges);
    allocateCells(mesh->mNumberOfNode);
    uint32_t cornerRun = 0, edgeRun = 0;
    for (uint32_t i = 0; i < mNumberOfCell; ++i)
        setupCell(*mesh, &mesh->mpNode[i], i, &cornerRun, &edgeRun);
    buildQuadTree(*mesh);
    buildNodes(*mesh);
    if (mesh->areaCount()) {
        buildAreas(*mesh);
        mpGraph->buildLinks(&cAISvPathFinding::nodeLinkCallback, &cAISvPathFinding::areaLinkCallback, this, this);
    } else {
        mpGraph->buildNodeLinks(&cAISvPathFinding::nodeLinkCallback, this);
    }
    mbBuilt = 1;
}

bool cAISvNavPathFinding::getAreaLink(const void* area, uint32_t* ioIterator, int32_t* outTarget, float* outCost,
                                      uint32_t* outUserData, bool neighbours)
{
    const auto* a = static_cast<const NavArea*>(area);
    if (!a)
        return false;
    const NodeLink* list = neighbours ? a->mpLink : a->mpChild;
    const uint32_t count = neighbours ? a->mNumberOfLink : a->mNumberOfChild;
    if (*ioIterator >= count)
        return false;
    *outTarget = list[*ioIterator].mTarget;
    *outCost = list[*ioIterator].mCost;
    *outUserData = 0;
    ++*ioIterator;
    return true;
}

bool cAISvNavPathFinding::cellTriangle(const navCell& cell, KxTriangle* out) const
{
    if (cell.mNumberOfCorner < 3 || !cell.mpCorner)
        return false;
    for (int k = 0; k < 3; ++k)
        if (cell.mpCorner[k] >= mNumberOfVertex)
            return false;
    *out = {mpVertex[cell.mpCorner[0]], mpVertex[cell.mpCorner[1]], mpVertex[cell.mpCorner[2]]};
    return true;
}

cAIGraph::Node* cAISvNavPathFinding::filteredNode(const navCell* cell, uint32_t filterValue, uint32_t filterIndex,
                                                  uint32_t filterType, uint32_t filterMask) const
{
    cAIGraph::Node* g = cell && mpGraph ? mpGraph->getNode(cell->mNode) : nullptr;
    if (!g || !g->mpObject)
        return nullptr;
    return filterNode(static_cast<const Node*>(g->mpObject), filterValue, filterIndex, filterType, filterMask)
               ? g
               : nullptr;
}

bool cAISvNavPathFinding::rayTestCell(const navCell* cell, const KxVector3* origin, float* ioBest) const
{
    KxTriangle triangle;
    if (!cell || !cellTriangle(*cell, &triangle))
        return false;
    const KxRay ray{*origin, {0.0f, -1.0f, 0.0f}};
    float distance = 0.0f;
    if (!KxCollision::sweepRayTriangle(ray, triangle, &distance, nullptr, nullptr) || !(distance < *ioBest))
        return false;
    *ioBest = distance;
    return true;
}

cAIGraph::Node* cAISvNavPathFinding::findNode(bool worldPos, const KxVector3* pos, uint8_t mode, float depthBelow,
                                              float heightAbove, uint32_t filterValue, uint32_t filterIndex,
                                              uint32_t filterType, uint32_t filterMask)
{
    if (!mpQuadTree || !mpGraph || !pos)
        return nullptr;
    const float length = heightAbove > FLT_MAX - depthBelow ? depthBelow : depthBelow + heightAbove;
    KxVector3 q = toStored(*pos + KxVector3{0.0f, heightAbove, 0.0f}, worldPos);
    if (mbUseLocalTransform && mpTransform && mCurrentTransform < mNumberOfTransform) {
        const KxMatrix44& m = mpTransform[mCurrentTransform];
        const KxVector3 d = q - KxVector3{m.m[3][0], m.m[3][1], m.m[3][2]};
        q = {m.m[0][0] * d.x + m.m[0][1] * d.y + m.m[0][2] * d.z, m.m[1][0] * d.x + m.m[1][1] * d.y + m.m[1][2] * d.z,
             m.m[2][0] * d.x + m.m[2][1] * d.y + m.m[2][2] * d.z};
    }
    const cAITreeBase::Node* leaf =
        mpQuadTree->getLevelNum() ? mpQuadTree->getCell(mpQuadTree->getLevelNum() - 1u, &q) : nullptr;
    if (!leaf)
        return nullptr;
    float best = length;
    cAIGraph::Node* result = nullptr;
    for (uint32_t j = 0; j < leaf->mNumberOfEntry; ++j) {
        const auto* cell = static_cast<const navCell*>(leaf->mpEntry[j].mpObject);
        cAIGraph::Node* g = filteredNode(cell, filterValue, filterIndex, filterType, filterMask);
        if (g && rayTestCell(cell, &q, &best))
            result = g;
    }
    if (result || mode != 1)
        return result;
    return findNearestEdgeNode(&q, filterValue, filterIndex, filterType);
}

cAIGraph::Node* cAISvNavPathFinding::findNearestEdgeNode(const KxVector3* q, uint32_t filterValue, uint32_t filterIndex,
                                                         uint32_t filterType)
{
    TreeGrid grid;
    if (!mpGraph || !q || !getTreeGrid(&grid))
        return nullptr;
    const KxVector3 p = clampIntoTree(grid, *q);
    float best = mMaxNearestDistance;
    cAIGraph::Node* result = nullptr;
    bool found = false;
    auto visit = [&](const cAITreeBase::Node* leaf) {
        for (uint32_t j = 0; j < leaf->mNumberOfEntry; ++j) {
            const auto* cell = static_cast<const navCell*>(leaf->mpEntry[j].mpObject);
            KxTriangle t;
            cAIGraph::Node* g = filteredNode(cell, filterValue, filterIndex, filterType, 0);
            if (!g || !cellTriangle(*cell, &t))
                continue;
            const KxVector3 corners[3] = {t.p0, t.p1, t.p2};
            for (int e = 0; e < 3; ++e) {
                const KxVector3& a = corners[e];
                const KxVector3& b = corners[(e + 1) % 3];
                if (a.y > q->y + mHeightTolerance && b.y > q->y + mHeightTolerance)
                    continue;
                float along = 0.0f;
                KxCollision::distSqPointSegment({a, b}, *q, &along);
                const KxVector3 edge = b - a;
                const float len = std::sqrt(edge.x * edge.x + edge.y * edge.y + edge.z * edge.z);
                const KxVector3 c = len > 0.0f ? a + edge * (along / len) : a;
                const KxVector3 off = *q - c;
                const float d = off.x * off.x + off.y * off.y + off.z * off.z;
                if (d < best) {
                    best = d;
                    result = g;
                    found = true;
                }
                if (d > mMaxNearestDistance)
                    found = true;
            }
        }
    };
    for (int64_t ring = 1;; ++ring) {
        visitRing(grid, p, ring, false, visit);
        if (found || 2 * ring + 3 >= int64_t(grid.mResolution))
            return result;
    }
}

void cAISvNavPathFinding::gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos)
{
    out->setAutoDelete(false);
    TreeGrid grid;
    if (!mpGraph || !aabb || !getTreeGrid(&grid))
        return;
    std::vector<uint8_t> taken(mNumberOfCell, 0);
    const KxVector3 min = toStored(aabb->mAABB.minpos, worldPos);
    const KxVector3 max = toStored(aabb->mAABB.maxpos, worldPos);
    visitBoxCells(grid, min, max, [&](const cAITreeBase::Node* leaf) {
        for (uint32_t j = 0; j < leaf->mNumberOfEntry; ++j) {
            const auto* cell = static_cast<const navCell*>(leaf->mpEntry[j].mpObject);
            if (!cell || cell->mNumberOfCorner < 2 || cell->mNode >= mNumberOfCell || taken[cell->mNode])
                continue;
            if (cAIGraph::Node* g = mpGraph->getNode(cell->mNode)) {
                out->push(g);
                taken[cell->mNode] = 1;
            }
        }
    });
}

bool cAISvNavPathFinding::getCellTriangle(KxTriangle* out, const cAIGraph::Node* node, bool worldPos) const
{
    *out = {};
    const auto* object = node ? static_cast<const Node*>(node->mpObject) : nullptr;
    if (!object || object->mID >= mNumberOfCell || !cellTriangle(mpCell[object->mID], out)) {
        *out = {};
        return false;
    }
    if (worldPos && mEnableWorldOffset) {
        out->p0 += mWorldOffset;
        out->p1 += mWorldOffset;
        out->p2 += mWorldOffset;
    }
    return true;
}

bool cAISvNavPathFinding::testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos)
{
    KxTriangle t;
    return getCellTriangle(&t, node, worldPos) && KxCollision::testTriangleOBB(t, obb->mOBB);
}

bool cAISvNavPathFinding::testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos)
{
    KxTriangle t;
    return getCellTriangle(&t, node, worldPos) && KxCollision::testTriangleAABB(t, aabb->mAABB);
}

bool cAISvNavPathFinding::testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos)
{
    KxTriangle t;
    return getCellTriangle(&t, node, worldPos) && KxCollision::testTriangleCapsule(t, capsule->mCapsule);
}

bool cAISvNavPathFinding::testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos)
{
    KxTriangle t;
    return getCellTriangle(&t, node, worldPos) && KxCollision::testTriangleSphere(t, sphere->mSphere);
}
