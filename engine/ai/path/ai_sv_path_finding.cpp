#include "engine/ai/path/ai_sv_path_finding.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "engine/ai/path/ai_sv_dynamic_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/base/array.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "engine/framework/resource_system.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"

KX_DTI_DEFINE_ABSTRACT(cAISvPathFinding, cAIService, 0, 0)
KX_DTI_DEFINE_RECORD(cAISvPathFinding::Node, "cAISvPathFinding::Node", KxObject, 0, 0, KxDTIFor<cAISvPathFinding::Node>)

namespace {

// (p, 1) · m divided by the resulting w; a w of 0 gives a zero factor.
KxVector3 placePoint(const KxVector3& p, const KxMatrix44* m)
{
    if (!m)
        return p;
    const KxVector4 r = m->transform(KxVector4{p.x, p.y, p.z, 1.0f});
    const float f = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    return {r.x * f, r.y * f, r.z * f};
}

KxVector3 translationOf(const KxMatrix44* m)
{
    return m ? KxVector3{m->m[3][0], m->m[3][1], m->m[3][2]} : KxVector3{};
}

} // namespace

cAISvPathFinding::Node::~Node()
{
    delete mpGeometry;
}

void cAISvPathFinding::Node::release()
{
    for (uint32_t i = 0; mpLink && i < mNumberOfLink; ++i) {
        delete[] mpLink[i].mpAttribute;
        mpLink[i].mpAttribute = nullptr;
    }
    delete[] mpAttribute;
    delete[] mpLink;
    delete mpGeometry;
    mpAttribute = nullptr;
    mpLink = nullptr;
    mpGeometry = nullptr;
}

cAISvPathFinding::cAISvPathFinding() : mSearchHeight(FLT_MAX), mSearchDepth(FLT_MAX)
{
    // The first path-finding service brings the one dynamic path finding.
    sAI* ai = sAI::mpInstance;
    if (!ai || ai->findService<cAISvDynamicPathFinding>())
        return;
    auto* dynamic = new cAISvDynamicPathFinding;
    if (!ai->addService(dynamic, "DynamicPathFinding"))
        delete dynamic;
}

cAISvPathFinding::~cAISvPathFinding()
{
    releaseSearchData();
    nAI::deleteArray(DTI(), mpTransform, mNumberOfTransform);
}

void cAISvPathFinding::releaseSearchData()
{
    delete mpGraph;
    mpGraph = nullptr;
    delete mpQuadTree;
    mpQuadTree = nullptr;
    allocateNodes(0);
    for (uint32_t** pool : {&mpAttributePool, &mpLinkAttributePool, &mpExtraPool}) {
        nAI::freeArray(DTI(), *pool);
        *pool = nullptr;
    }
    nAI::freeArray(DTI(), mpLinkPool);
    mpLinkPool = nullptr;
}

void cAISvPathFinding::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cAIService::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cAISvPathFinding::getGraphObject, &cAISvPathFinding::setGraphObject>(this,
                                                                                                            "mpGraph"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnableWorldOffset", mEnableWorldOffset));
}

cResource* cAISvPathFinding::takeBuildReference(cResource* resource, const KxDTI& type)
{
    if (!resource)
        return nullptr;
    cResource* held = nullptr;
    if (resource->getAttr() & cResource::ATTR_HAS_NATIVE) {
        held = sResource::mpInstance ? sResource::mpInstance->getSameResource(resource, 1) : nullptr;
    } else {
        resource->addRef();
        held = resource;
    }
    if (held && !held->isKindOf(&type)) {
        held->release();
        held = nullptr;
    }
    return held;
}

KxObject* cAISvPathFinding::getGraphObject()
{
    return mpGraph;
}

void cAISvPathFinding::moveWorldOffset(const KxVector3* delta, const KxVector3* origin)
{
    if (origin->x == 0.0f && origin->y == 0.0f && origin->z == 0.0f)
        mWorldOffset += *delta;
    else
        mWorldOffset = *origin;
}

bool cAISvPathFinding::getNodeLink(const Node* node, uint32_t* ioIterator, int32_t* outTarget, float* outCost,
                                   uint32_t*)
{
    if (!node || *ioIterator >= node->mNumberOfLink)
        return false;
    *outTarget = node->mpLink[*ioIterator].mTarget;
    *outCost = node->mpLink[*ioIterator].mCost;
    ++*ioIterator;
    return true;
}

bool cAISvPathFinding::getAreaLink(const void*, uint32_t*, int32_t*, float*, uint32_t*, bool)
{
    return true;
}

cAIGraph::Node* cAISvPathFinding::findNode(bool, const KxVector3*, uint8_t, float, float, uint32_t, uint32_t, uint32_t,
                                           uint32_t)
{
    return nullptr;
}

void cAISvPathFinding::gatherNodes(KxArray*, const KxGeomAABB*, bool) {}

bool cAISvPathFinding::testNodeOBB(const cAIGraph::Node*, const KxGeomOBB*, bool)
{
    return true;
}

bool cAISvPathFinding::testNodeAABB(const cAIGraph::Node*, const KxGeomAABB*, bool)
{
    return true;
}

bool cAISvPathFinding::testNodeCapsule(const cAIGraph::Node*, const KxGeomCapsule*, bool)
{
    return true;
}

bool cAISvPathFinding::testNodeSphere(const cAIGraph::Node*, const KxGeomSphere*, bool)
{
    return true;
}

bool cAISvPathFinding::nodeLinkCallback(void* user, void* nodeObject, uint32_t* ioIterator, uint32_t* outTargetIndex,
                                        float* outCost, uint32_t* outUserData)
{
    int32_t target = 0;
    const bool more = static_cast<cAISvPathFinding*>(user)->getNodeLink(static_cast<const Node*>(nodeObject),
                                                                        ioIterator, &target, outCost, outUserData);
    *outTargetIndex = uint32_t(target);
    return more;
}

bool cAISvPathFinding::areaLinkCallback(void* user, void* areaObject, uint32_t* ioIterator, uint32_t* outTargetIndex,
                                        float* outCost, uint32_t* outUserData, bool neighbours)
{
    int32_t target = 0;
    const bool more = static_cast<cAISvPathFinding*>(user)->getAreaLink(areaObject, ioIterator, &target, outCost,
                                                                        outUserData, neighbours);
    *outTargetIndex = uint32_t(target);
    return more;
}

KxVector3* cAISvPathFinding::getNodePosition(KxVector3* out, const cAIGraph::Node* node, bool worldPos) const
{
    *out = KxVector3{};
    if (!node || !node->mpObject)
        return out;
    *out = static_cast<const Node*>(node->mpObject)->mCenter;
    if (worldPos && mEnableWorldOffset)
        *out += mWorldOffset;
    return out;
}

cAIGraph::Node* cAISvPathFinding::findNodeAt(const KxVector3* pos, bool worldPos)
{
    return findNode(worldPos, pos, 1, FLT_MAX, FLT_MAX, 0, 0, 1, 0);
}

cAIGraph::Node* cAISvPathFinding::findNodeUnfiltered(bool worldPos, const KxVector3* pos, float depthBelow,
                                                     float heightAbove, uint8_t mode)
{
    return findNode(worldPos, pos, mode, depthBelow, heightAbove, 0, 0, 0, 0);
}

void cAISvPathFinding::allocateNodes(uint32_t n)
{
    nAI::deleteArray(DTI(), mpNode, mNodeNum);
    mNodeNum = 0;
    if (n == 0)
        return;
    mpNode = nAI::newArray<Node>(DTI(), n);
    mNodeNum = mpNode ? n : 0;
}

void cAISvPathFinding::removeTransform(uint16_t index)
{
    if (mNumberOfTransform == 0 || index >= mNumberOfTransform)
        return;
    const uint16_t count = uint16_t(mNumberOfTransform - 1);
    KxMatrix44* kept = count ? nAI::newArray<KxMatrix44>(DTI(), count) : nullptr;
    if (count && !kept)
        return;
    uint16_t copied = 0;
    for (uint16_t i = 0; i < mNumberOfTransform; ++i)
        if (i != index)
            kept[copied++] = mpTransform[i];
    nAI::deleteArray(DTI(), mpTransform, mNumberOfTransform);
    mpTransform = kept;
    mNumberOfTransform = copied;
}

uint32_t cAISvPathFinding::loadWord(const uint32_t& word)
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_relaxed);
}

void cAISvPathFinding::storeWord(uint32_t& word, uint32_t value)
{
    std::atomic_ref<uint32_t>(word).store(value, std::memory_order_relaxed);
}

bool cAISvPathFinding::filterNode(const Node* node, uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                                  uint32_t filterMask) const
{
    if (mExcludeAttributeMask != 0 && mExcludeAttributeIndex < node->mNumberOfAttribute &&
        (loadWord(node->mpAttribute[mExcludeAttributeIndex]) & mExcludeAttributeMask) != 0)
        return false;
    if (filterValue == 0 || filterIndex >= node->mNumberOfAttribute)
        return true;
    const uint32_t w = loadWord(node->mpAttribute[filterIndex]);
    if (filterMask != 0 && (w & filterMask) == 0)
        return true;
    switch (filterType) {
        case 0:
            return w == filterValue;
        case 1:
            return (w & filterValue) != 0;
        case 2:
            return (w & filterValue) == 0;
        case 3:
            return w != filterValue;
        default:
            return true;
    }
}

KxVector3 cAISvPathFinding::toStored(const KxVector3& pos, bool worldPos) const
{
    return worldPos && mEnableWorldOffset ? pos - mWorldOffset : pos;
}

namespace {

// Finest-cell spacing along one axis; 0 for a tree without width there.
float cellSpan(float size, uint32_t resolution)
{
    const float span = resolution ? size / float(resolution) : 0.0f;
    return std::isfinite(span) && span > 0.0f ? span : 0.0f;
}

} // namespace

bool cAISvPathFinding::getTreeGrid(TreeGrid* out) const
{
    if (!mpQuadTree || mpQuadTree->getLevelNum() == 0)
        return false;
    KxGeomAABB box;
    mpQuadTree->getBox(&box);
    out->mMin = box.mAABB.minpos;
    out->mMax = box.mAABB.maxpos;
    out->mResolution = mpQuadTree->getResolution();
    out->mWidth = cellSpan(out->mMax.x - out->mMin.x, out->mResolution);
    out->mDepth = cellSpan(out->mMax.z - out->mMin.z, out->mResolution);
    out->mLevel = mpQuadTree->getLevelNum() - 1u;
    return true;
}

KxVector3 cAISvPathFinding::clampIntoTree(const TreeGrid& grid, const KxVector3& q)
{
    return {std::clamp(q.x, grid.mMin.x, std::max(grid.mMin.x, grid.mMax.x)),
            std::clamp(q.y, grid.mMin.y, std::max(grid.mMin.y, grid.mMax.y)),
            std::clamp(q.z, grid.mMin.z, std::max(grid.mMin.z, grid.mMax.z))};
}

uint32_t cAISvPathFinding::sampleCount(float from, float to, float lo, float hi, float span, uint32_t resolution,
                                       float* start)
{
    *start = std::clamp(from, lo, std::max(lo, hi));
    const float end = std::clamp(to, lo, std::max(lo, hi));
    if (span <= 0.0f || !(end > *start))
        return 1u;
    return std::min<uint32_t>(uint32_t((end - *start) / span) + 2u, resolution + 2u);
}

template <class Test, class Visit>
void cAISvPathFinding::forNodesInBox(bool worldPos, const KxVector3& min, const KxVector3& max, Test&& test,
                                     Visit&& visit)
{
    KxArray gathered;
    const KxGeomAABB box(min, max);
    gatherNodes(&gathered, &box, worldPos);
    for (KxObject* element : gathered.elements()) {
        auto* node = static_cast<cAIGraph::Node*>(element);
        if (node && test(node))
            visit(node);
    }
    gathered.clear(true);
}

void cAISvPathFinding::markNode(const cAIGraph::Node* node, uint32_t attributeIndex, uint32_t bits, bool set)
{
    auto* object = static_cast<Node*>(node->mpObject);
    if (!object)
        return;
    lock();
    if (attributeIndex < object->mNumberOfAttribute) {
        uint32_t& word = object->mpAttribute[attributeIndex];
        const uint32_t old = loadWord(word);
        storeWord(word, set ? old | bits : old & ~bits);
    }
    unlock();
}

void cAISvPathFinding::setNodeLinksEnabled(const cAIGraph::Node* node, bool enable)
{
    lock();
    for (cAIGraph::Link* link = node->mpLink; link; link = link->mpNext) {
        if (!mbCountedLinkSwitch) {
            nAI::setLinkEnabled(*link, enable);
        } else if (enable) {
            if (link->mDisableCount > 0)
                --link->mDisableCount;
            if (link->mDisableCount == 0)
                nAI::setLinkEnabled(*link, true);
        } else {
            if (link->mDisableCount == 0)
                nAI::setLinkEnabled(*link, false);
            if (link->mDisableCount < UINT16_MAX)
                ++link->mDisableCount;
        }
    }
    unlock();
}

// Each form places the shape in the service's frame, gathers under its box
// and hands visit the nodes that pass the exact test.

template <class Visit>
void cAISvPathFinding::visitAABB(bool worldPos, const KxGeomAABB* shape, const KxMatrix44* transform, Visit&& visit)
{
    const KxVector3 t = translationOf(transform);
    const KxGeomAABB placed(shape->mAABB.minpos + t, shape->mAABB.maxpos + t);
    forNodesInBox(
        worldPos, placed.mAABB.minpos, placed.mAABB.maxpos,
        [&](const cAIGraph::Node* n) { return testNodeAABB(n, &placed, worldPos); }, visit);
}

template <class Visit>
void cAISvPathFinding::visitCapsule(bool worldPos, const KxGeomCapsule* shape, const KxMatrix44* transform,
                                    Visit&& visit)
{
    const KxGeomCapsule placed(placePoint(shape->mCapsule.p0, transform), placePoint(shape->mCapsule.p1, transform),
                               shape->mCapsule.r);
    KxVector3 min, max;
    placed.getAABB(&min, &max);
    forNodesInBox(
        worldPos, min, max, [&](const cAIGraph::Node* n) { return testNodeCapsule(n, &placed, worldPos); }, visit);
}

template <class Visit>
void cAISvPathFinding::visitOBB(bool worldPos, const KxGeomOBB* shape, const KxMatrix44* transform, Visit&& visit)
{
    const KxGeomOBB placed(transform ? shape->mOBB.coord * *transform : shape->mOBB.coord, shape->mOBB.extent);
    KxVector3 min, max;
    placed.getAABB(&min, &max);
    forNodesInBox(
        worldPos, min, max, [&](const cAIGraph::Node* n) { return testNodeOBB(n, &placed, worldPos); }, visit);
}

template <class Visit>
void cAISvPathFinding::visitSphere(bool worldPos, const KxGeomSphere* shape, const KxMatrix44* transform, Visit&& visit)
{
    const KxGeomSphere placed(placePoint(shape->mSphere.getPos(), transform), shape->mSphere.r);
    const KxVector3 r{placed.mSphere.r, placed.mSphere.r, placed.mSphere.r};
    forNodesInBox(
        worldPos, placed.mSphere.getPos() - r, placed.mSphere.getPos() + r,
        [&](const cAIGraph::Node* n) { return testNodeSphere(n, &placed, worldPos); }, visit);
}

void cAISvPathFinding::markRegionAABB(bool worldPos, const KxGeomAABB* shape, uint32_t attributeIndex, uint32_t bits,
                                      bool set, const KxMatrix44* transform)
{
    visitAABB(worldPos, shape, transform, [&](const cAIGraph::Node* n) { markNode(n, attributeIndex, bits, set); });
}

void cAISvPathFinding::markRegionCapsule(bool worldPos, const KxGeomCapsule* shape, uint32_t attributeIndex,
                                         uint32_t bits, bool set, const KxMatrix44* transform)
{
    visitCapsule(worldPos, shape, transform, [&](const cAIGraph::Node* n) { markNode(n, attributeIndex, bits, set); });
}

void cAISvPathFinding::markRegionOBB(bool worldPos, const KxGeomOBB* shape, uint32_t attributeIndex, uint32_t bits,
                                     bool set, const KxMatrix44* transform)
{
    visitOBB(worldPos, shape, transform, [&](const cAIGraph::Node* n) { markNode(n, attributeIndex, bits, set); });
}

void cAISvPathFinding::markRegionSphere(bool worldPos, const KxGeomSphere* shape, uint32_t attributeIndex,
                                        uint32_t bits, bool set, const KxMatrix44* transform)
{
    visitSphere(worldPos, shape, transform, [&](const cAIGraph::Node* n) { markNode(n, attributeIndex, bits, set); });
}

void cAISvPathFinding::enableLinksInAABB(bool worldPos, const KxGeomAABB* shape, bool enable,
                                         const KxMatrix44* transform)
{
    visitAABB(worldPos, shape, transform, [&](const cAIGraph::Node* n) { setNodeLinksEnabled(n, enable); });
}

void cAISvPathFinding::enableLinksInCapsule(bool worldPos, const KxGeomCapsule* shape, bool enable,
                                            const KxMatrix44* transform)
{
    visitCapsule(worldPos, shape, transform, [&](const cAIGraph::Node* n) { setNodeLinksEnabled(n, enable); });
}

void cAISvPathFinding::enableLinksInOBB(bool worldPos, const KxGeomOBB* shape, bool enable, const KxMatrix44* transform)
{
    visitOBB(worldPos, shape, transform, [&](const cAIGraph::Node* n) { setNodeLinksEnabled(n, enable); });
}

void cAISvPathFinding::enableLinksInSphere(bool worldPos, const KxGeomSphere* shape, bool enable,
                                           const KxMatrix44* transform)
{
    visitSphere(worldPos, shape, transform, [&](const cAIGraph::Node* n) { setNodeLinksEnabled(n, enable); });
}

void cAISvPathFinding::gatherNodesInShape(bool worldPos, KxArray* out, const KxGeometry* shape, bool precise)
{
    KxVector3 min, max;
    shape->getAABB(&min, &max);
    const KxGeomAABB box(min, max);
    gatherNodes(out, &box, worldPos);
    if (!precise)
        return;
    const auto type = KxGeomType(shape->getType());
    for (uint32_t i = 0; i < out->getLength();) {
        const auto* node = static_cast<const cAIGraph::Node*>(out->get(i));
        bool keep = false;
        switch (type) {
            case KxGeomType::SPHERE:
                keep = testNodeSphere(node, static_cast<const KxGeomSphere*>(shape), worldPos);
                break;
            case KxGeomType::CAPSULE:
                keep = testNodeCapsule(node, static_cast<const KxGeomCapsule*>(shape), worldPos);
                break;
            case KxGeomType::AABB:
                keep = testNodeAABB(node, static_cast<const KxGeomAABB*>(shape), worldPos);
                break;
            case KxGeomType::OBB:
                keep = testNodeOBB(node, static_cast<const KxGeomOBB*>(shape), worldPos);
                break;
            default:
                break;
        }
        if (keep)
            ++i;
        else
            out->removeAt(i);
    }
}

float cAISvPathFinding::distanceSq(const KxVector3& a, const KxVector3& b)
{
    const KxVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

cAIGraph::Node* cAISvPathFinding::graphNodeOf(const Node* node) const
{
    return node && mpGraph ? mpGraph->getNode(node->mID) : nullptr;
}

int64_t cAISvPathFinding::ringLimit(const TreeGrid& grid, float radius)
{
    const float cell = std::max(grid.mWidth, grid.mDepth);
    const float rings = cell > 0.0f ? radius / cell : 0.0f;
    if (!(rings > 0.0f))
        return 0;
    return rings >= 1e9f ? int64_t(1e9) : int64_t(rings);
}

cAIGraph::Node* cAISvPathFinding::findWayNode(const KxVector3& q, float depthBelow, float heightAbove,
                                              const Filter& filter, float radius, Level level, uint32_t wayValue) const
{
    TreeGrid grid;
    if (!mpGraph || !getTreeGrid(&grid))
        return nullptr;
    const int64_t limit = ringLimit(grid, radius);
    const KxVector3 p = clampIntoTree(grid, q);
    RegionPick<cAIGraph::Node> pick;
    bool insideFound = false;
    auto visit = [&](const cAITreeBase::Node* leaf) {
        for (uint32_t j = 0; j < leaf->mNumberOfEntry; ++j) {
            const cAITreeBase::Entry& entry = leaf->mpEntry[j];
            if (level != LEVEL_ALL && (entry.mValue == wayValue) != (level == LEVEL_WAY_POINTS))
                continue;
            const auto* node = static_cast<const Node*>(entry.mpObject);
            if (!node || !filterNode(node, filter.mValue, filter.mIndex, filter.mType, filter.mMask))
                continue;
            const float dy = node->mCenter.y - q.y;
            if (!(dy >= -depthBelow && dy <= heightAbove))
                continue;
            cAIGraph::Node* g = level == LEVEL_LOW_NODES ? mpGraph->getArea(node->mID) : graphNodeOf(node);
            insideFound |= pick.offer(node, q, distanceSq(q, node->mCenter), g);
        }
    };
    for (int64_t ring = 1;; ++ring) {
        visitRing(grid, p, ring, false, visit);
        const int64_t next = ring + 1;
        if ((next >= limit && pick.result()) || next >= int64_t(grid.mResolution) || insideFound)
            break;
    }
    return pick.result();
}

bool cAISvPathFinding::centreInOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos) const
{
    KxVector3 p;
    return KxCollision::testOBBPoint(obb->mOBB, *getNodePosition(&p, node, worldPos));
}

bool cAISvPathFinding::centreInAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos) const
{
    KxVector3 p;
    getNodePosition(&p, node, worldPos);
    const KxAABB& b = aabb->mAABB;
    return b.minpos.x <= p.x && p.x <= b.maxpos.x && b.minpos.y <= p.y && p.y <= b.maxpos.y && b.minpos.z <= p.z &&
           p.z <= b.maxpos.z;
}

bool cAISvPathFinding::centreInCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos) const
{
    KxVector3 p;
    return KxCollision::testCapsulePoint(capsule->mCapsule, *getNodePosition(&p, node, worldPos));
}

bool cAISvPathFinding::centreInSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos) const
{
    KxVector3 p;
    return KxCollision::testSpherePoint(sphere->mSphere, *getNodePosition(&p, node, worldPos));
}
