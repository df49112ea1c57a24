#include "engine/ai/path/ai_nav_path_trace.h"

#include <algorithm>

#include "engine/ai/path/ai_sv_nav_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/core/property/property_list.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/math/collision/triangle_point.h"

KX_DTI_DEFINE(cAINavPathTrace, cAIPathTrace, 0, 0)

namespace {

constexpr float kNavSearchHeightAbove = 70.0f;
constexpr uint32_t kNavCurvePoints = 6;

} // namespace

cAINavPathTrace::cAINavPathTrace()
{
    mSearchHeightAbove = kNavSearchHeightAbove;
    mNumberOfCurvePoint = kNavCurvePoints;
}

void cAINavPathTrace::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cAIPathTrace::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mPreStraightExamination", mPreStraightExamination));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnableWidthRev", mEnableWidthRev));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWidthRev", mWidthRev));
    list->addProperty(P::member<P::TYPE_F32>(this, "mHeight", mHeight));
}

void cAINavPathTrace::addJobs(cAITaskJobPrimList* list)
{
    list->append(cAITaskJobPrim::create<&cAINavPathTrace::examineStraightPath>(this, cAITaskJobPrim::KIND_NORMAL, 0));
    list->append(cAITaskJobPrim::create<&cAINavPathTrace::areaSearchJob>(this, cAITaskJobPrim::KIND_NORMAL, 1));
    list->append(cAITaskJobPrim::create<&cAINavPathTrace::cellSearchJob>(this, cAITaskJobPrim::KIND_NORMAL, 2));
    list->append(cAITaskJobPrim::create<&cAINavPathTrace::buildPointsJob>(this, cAITaskJobPrim::KIND_NORMAL, 3));
}

cAISvPathFinding* cAINavPathTrace::getService() const
{
    if (mpService)
        return mpService;
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvNavPathFinding>() : nullptr;
}

cAISvNavPathFinding* cAINavPathTrace::navService() const
{
    cAISvPathFinding* service = getService();
    return service && service->getDTI()->isKindOf(&cAISvNavPathFinding::DTI())
               ? static_cast<cAISvNavPathFinding*>(service)
               : nullptr;
}

KxVector3 cAINavPathTrace::toMeshFrame(const KxVector3& p) const
{
    const KxMatrix44* m = placingTransform(getService());
    if (!m)
        return p;
    const KxVector3 d = p - KxVector3{m->m[3][0], m->m[3][1], m->m[3][2]};
    return {m->m[0][0] * d.x + m->m[0][1] * d.y + m->m[0][2] * d.z,
            m->m[1][0] * d.x + m->m[1][1] * d.y + m->m[1][2] * d.z,
            m->m[2][0] * d.x + m->m[2][1] * d.y + m->m[2][2] * d.z};
}

// ---- Route ----

void cAINavPathTrace::snapToCell(KxVector3* pos, const cAIGraph::Node* node) const
{
    const cAISvNavPathFinding* service = navService();
    KxTriangle triangle;
    if (!service || !service->getCellTriangle(&triangle, node, false))
        return;
    const bool local = placingTransform(service) != nullptr;
    const KxVector3 q = local ? toMeshFrame(*pos) : *pos;
    KxContactInfo contact;
    if (KxCollision::contactTrianglePoint(triangle, q, &contact))
        return;
    if (local)
        *pos += contact.point - q;
    else
        *pos = contact.point;
}

bool cAINavPathTrace::setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback)
{
    reset(true);
    cAISvPathFinding* service = getService();
    if (!service)
        return false;
    mpStartNode = service->findNodeUnfiltered(true, start, mHeight, mSearchHeightAbove, uint8_t(fallback));
    mpEndNode = service->findNodeUnfiltered(true, end, mHeight, mSearchHeightAbove, uint8_t(fallback));
    const KxVector3 offset = service->mEnableWorldOffset ? service->mWorldOffset : KxVector3{};
    mStartPos = *start - offset;
    mEndPos = *end - offset;
    if (mbSnapEnd && mpEndNode)
        snapToCell(&mEndPos, mpEndNode);
    if (mbSnapStart && mpStartNode)
        snapToCell(&mStartPos, mpStartNode);
    return mpStartNode && mpEndNode;
}

// ---- Jobs ----

void cAINavPathTrace::areaSearchJob()
{
    if (mState == STATE_ROUTE_SET) {
        cAISvPathFinding* service = getService();
        if (!service || !service->mpGraph) {
            finish();
            return;
        }
        cAIGraph* graph = service->mpGraph;
        if (graph->getAreaNum() < 2) {
            nextJob();
            return;
        }
        mAreaNum = graph->getAreaNum();
        if (!beganSearch(startAreaSearch(mpStartNode, mpEndNode, graph->getArea(0)), Search::Area))
            return;
    } else if (mState == STATE_FOUND) {
        passFound();
        return;
    } else if (mState == STATE_RESTRICTED || (mState == STATE_SEARCHING && mSearch != Search::Area)) {
        // The cell search begins or runs in the next job.
        nextJob();
        return;
    } else if (mState != STATE_SEARCHING) {
        finish();
        return;
    }
    const uint32_t result = searchStep();
    if (result == RESULT_FOUND) {
        mState = STATE_RESTRICTED;
        mSearch = Search::None;
        nextJob();
    } else if (result & STATE_FAILED) {
        mState = STATE_AREA_FAILED;
        mSearch = Search::None;
        finish();
    }
}

void cAINavPathTrace::cellSearchJob()
{
    searchJobOn(getService(), true);
}

void cAINavPathTrace::buildPointsJob()
{
    if (mState == STATE_FOUND && !mbSearchOnly) {
        if (mEnableWidthRev)
            buildTracePointsWidthRev(&mStartPos);
        else
            buildTracePoints(&mStartPos);
        if (mEnableCurve)
            makeCurve();
        mProgressIndex = 1;
    }
    finish();
}

// ---- Search hooks ----

void cAINavPathTrace::adjustCost(void* nodeObject, float* ioCost)
{
    if (isExactPathNode(nodeObject)) {
        if (mCostCallback.isSet())
            mCostCallback.mpFunction(mCostCallback.mpObject, nodeObject, ioCost);
    } else if (mAreaCostCallback.isSet()) {
        mAreaCostCallback.mpFunction(mAreaCostCallback.mpObject, nodeObject, ioCost);
    }
}

bool cAINavPathTrace::filterLink(void* nodeObject, void* fromObject)
{
    const Hook<LinkFilterHookFn>& hook = isExactPathNode(nodeObject) ? mLinkFilterCallback : mAreaLinkFilterCallback;
    return hook.isSet() ? hook.mpFunction(hook.mpObject, nodeObject, fromObject) : true;
}

bool cAINavPathTrace::areaContains(void* startObject, void* endObject, bool* inStart, bool* inEnd, void* areaObject)
{
    const auto* area = static_cast<const cAISvNavPathFinding::NavArea*>(areaObject);
    if (!area)
        return false;
    auto contains = [area](const void* object) {
        const uint32_t id = static_cast<const cAISvPathFinding::Node*>(object)->mID;
        return area->mFirstIndex <= id && id < area->mLastIndex;
    };
    if (startObject && contains(startObject))
        *inStart = true;
    if (endObject && contains(endObject))
        *inEnd = true;
    return *inStart && *inEnd;
}

void cAINavPathTrace::openAreaNodes(uint8_t* states, PathNode* path, uint32_t count)
{
    // Ranges come from the mesh file: never past the search's node count.
    const uint32_t nodes = mNodeNum;
    auto open = [&](uint32_t first, uint32_t last) {
        for (uint32_t i = first; i < std::min(last, nodes); ++i)
            states[i] = STATE_UNVISITED;
    };
    for (uint32_t k = 0; path && k < count; ++k) {
        const auto* area =
            path[k].mpNode ? static_cast<const cAISvNavPathFinding::NavArea*>(path[k].mpNode->mpObject) : nullptr;
        if (!area)
            continue;
        open(area->mFirstIndex, area->mLastIndex);
        if (k == 0 && area->mpParent)
            open(area->mpParent->mChildLastIndex, area->mpParent->mLastIndex);
    }
}

// ---- Points and following ----

void* cAINavPathTrace::getPointNode(uint32_t pointIndex)
{
    if (mEnableCurve) {
        const TracePoint* point = getPoint(pointIndex);
        return point ? getNodeObject(point->mInfo, true) : nullptr;
    }
    const uint32_t n = getPathNum();
    if (n == 0)
        return nullptr;
    return getNodeObject(pointIndex < n ? pointIndex : n - 1, true);
}

uint32_t cAINavPathTrace::getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                          bool skipReached)
{
    return nextPositionSkeleton(outTarget, current, arriveRadius, skipReached);
}

bool cAINavPathTrace::projectPosition(const KxVector3* position, KxVector3* out)
{
    *out = *position;
    cAISvNavPathFinding* service = navService();
    if (!service)
        return false;
    const cAIGraph::Node* node =
        service->findNodeUnfiltered(false, position, service->mSearchDepth, service->mSearchHeight, 1);
    KxTriangle t;
    if (!node || !service->getCellTriangle(&t, node, false))
        return false;
    const KxVector3 n = (t.p1 - t.p0).cross(t.p2 - t.p0).getNormalized();
    const KxPlane plane{n.x, n.y, n.z, -n.dot(t.p0)};
    KxContactInfo contact;
    KxCollision::contactPlanePoint(plane, *position, &contact);
    *out = contact.point;
    return true;
}

bool cAINavPathTrace::isOnMesh(const KxVector3* position)
{
    cAISvNavPathFinding* service = navService();
    return service &&
           service->findNodeUnfiltered(false, position, service->mSearchDepth, service->mSearchHeight, 0) != nullptr;
}

void cAINavPathTrace::assignCurvePointCells(uint32_t fromPoint, uint32_t toPoint, uint32_t firstNew, KxArray* points)
{
    const cAISvNavPathFinding* service = navService();
    const TracePoint* from = getPoint(fromPoint);
    const TracePoint* to = getPoint(toPoint);
    if (!service || !from || !to || !points)
        return;
    for (uint32_t p = firstNew; p < firstNew + mNumberOfCurvePoint; ++p) {
        auto* point = static_cast<TracePoint*>(points->get(p));
        if (!point)
            continue;
        for (uint32_t i = from->mInfo; i <= to->mInfo; ++i) {
            KxTriangle t;
            if (!service->getCellTriangle(&t, static_cast<const cAIGraph::Node*>(getNodeObject(i, false)), false))
                continue;
            const KxVector3 n = (t.p1 - t.p0).cross(t.p2 - t.p0).getNormalized();
            const KxPlane plane{n.x, n.y, n.z, -n.dot(t.p0)};
            KxContactInfo contact;
            KxCollision::contactPlanePoint(plane, point->mPos, &contact);
            if (KxCollision::testTrianglePoint(t, contact.point, true, 0.001f)) {
                point->mInfo = i;
                break;
            }
        }
    }
}
