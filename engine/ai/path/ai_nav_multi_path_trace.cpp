#include "engine/ai/path/ai_nav_multi_path_trace.h"

#include <vector>

#include "engine/ai/path/ai_sv_nav_path_finding.h"
#include "engine/ai/path/ai_sv_path_manager.h"
#include "engine/ai/system/ai_system.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/triangle_point.h"

KX_DTI_DEFINE(cAINavMultiPathTrace, cAINavPathTrace, 0, 0)
KX_DTI_DEFINE_RECORD(cAINavMultiPathTrace::MultiTracePoint, "cAINavMultiPathTrace::MultiTracePoint",
                     cAIPathTrace::TracePoint, 0, 0, KxDTIFor<cAINavMultiPathTrace::MultiTracePoint>)

namespace {

constexpr float kEpsSq = 1e-6f;
constexpr float kEpsLen = 1.1920929e-07f;
constexpr uint8_t kPartIndexMask = 0xFF;

KxVector3 midpoint(const KxVector3& a, const KxVector3& b)
{
    return (a + b) * 0.5f;
}

// Whether p->q misses a portal, a touch counting as a miss.
bool missesOrTouches(const KxVector3& p, const KxVector3& q, const KxVector3& a, const KxVector3& b, int axis)
{
    auto flat = [axis](const KxVector3& v) {
        return axis == 0 ? std::pair{v.y, v.z} : axis == 1 ? std::pair{v.z, v.x} : std::pair{v.y, v.x};
    };
    auto cross = [](std::pair<float, float> u, std::pair<float, float> v) {
        return u.first * v.second - u.second * v.first;
    };
    auto sub = [](std::pair<float, float> u, std::pair<float, float> v) {
        return std::pair{u.first - v.first, u.second - v.second};
    };
    const auto fp = flat(p), fq = flat(q), fa = flat(a), fb = flat(b);
    const auto d = sub(fq, fp);
    if (cross(d, sub(fa, fp)) * cross(d, sub(fb, fp)) >= 0.0f)
        return true;
    const auto e = sub(fb, fa);
    return cross(e, sub(fp, fa)) * cross(e, sub(fq, fa)) >= 0.0f;
}

} // namespace

void cAINavMultiPathTrace::addJobs(cAITaskJobPrimList* list)
{
    list->append(cAITaskJobPrim::create<&cAINavMultiPathTrace::multiSearchJob>(this, cAITaskJobPrim::KIND_NORMAL, 0));
    list->append(cAITaskJobPrim::create<&cAINavMultiPathTrace::multiPointsJob>(this, cAITaskJobPrim::KIND_NORMAL, 1));
}

cAISvPathManager* cAINavMultiPathTrace::pathManager() const
{
    if (mpPathManager)
        return mpPathManager;
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvPathManager>() : nullptr;
}

bool cAINavMultiPathTrace::setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback)
{
    reset(true);
    cAISvPathManager* manager = pathManager();
    if (!manager)
        return false;
    mpStartNode = manager->findNodeAt(start, fallback != 0);
    mpEndNode = manager->findNodeAt(end, fallback != 0);
    mStartPos = *start;
    mEndPos = *end;
    return mpStartNode && mpEndNode;
}

void cAINavMultiPathTrace::multiSearchJob()
{
    cAISvPathManager* manager = pathManager();
    searchJobOver(manager != nullptr, manager ? manager->mTotalNumberOfNode : 0, true);
}

void cAINavMultiPathTrace::multiPointsJob()
{
    if (mState == STATE_FOUND && !mbSearchOnly) {
        buildTracePoints(&mStartPos);
        mProgressIndex = 1;
    }
    finish();
}

// ---- Parts ----

bool cAINavMultiPathTrace::partAt(uint32_t partIndex, PartView* out) const
{
    const cAISvPathManager* manager = pathManager();
    const cAISvPathManager::PartsInfo* part = manager ? manager->getPart(partIndex) : nullptr;
    const cAISvPathFinding* service = part ? manager->getService(part->mServiceID) : nullptr;
    if (!service || !service->getDTI()->isKindOf(&cAISvNavPathFinding::DTI()))
        return false;
    out->service = static_cast<const cAISvNavPathFinding*>(service);
    out->placing = part->mMatrixID < service->mNumberOfTransform && service->mpTransform
                       ? service->mpTransform[part->mMatrixID]
                       : KxMatrix44();
    out->index = uint8_t(partIndex & kPartIndexMask);
    return true;
}

bool cAINavMultiPathTrace::partOf(uint32_t i, PartView* out) const
{
    const auto* node = static_cast<const cAIGraph::Node*>(getNodeObject(i, false));
    return node && node->mpOwner && partAt(node->mpOwner->mGraphIndex, out);
}

KxVector3 cAINavMultiPathTrace::toPartFrame(const PartView& part, const KxVector3& p)
{
    const KxMatrix44& m = part.placing;
    const KxVector3 d = p - KxVector3{m.m[3][0], m.m[3][1], m.m[3][2]};
    return {m.m[0][0] * d.x + m.m[0][1] * d.y + m.m[0][2] * d.z, m.m[1][0] * d.x + m.m[1][1] * d.y + m.m[1][2] * d.z,
            m.m[2][0] * d.x + m.m[2][1] * d.y + m.m[2][2] * d.z};
}

cAINavMultiPathTrace::MultiTracePoint* cAINavMultiPathTrace::appendMultiPoint(const KxVector3& pos, uint32_t info,
                                                                              uint8_t part)
{
    auto* point = static_cast<MultiTracePoint*>(pushPoint(new MultiTracePoint, pos, info));
    if (point)
        point->mPartIndex = part;
    return point;
}

// ---- Points ----

void cAINavMultiPathTrace::buildTracePoints(const KxVector3* start)
{
    clearPoints();
    const uint32_t n = getPathNum();
    PartView first;
    if (n == 0 || !partOf(0, &first))
        return;
    appendMultiPoint(toPartFrame(first, *start), 0, first.index);
    auto graphIndex = [this](uint32_t i) {
        const auto* node = static_cast<const cAIGraph::Node*>(getNodeObject(i, false));
        return node && node->mpOwner ? node->mpOwner->mGraphIndex : UINT32_MAX;
    };
    uint32_t a = 0;
    for (uint32_t i = 1; i <= n; ++i)
        if (i == n || graphIndex(i - 1) != graphIndex(i)) {
            buildSectionPoints(a, i);
            a = i;
        }
    PartView last;
    if (getPointNum() < 2 && partOf(n - 1, &last))
        appendMultiPoint(toPartFrame(last, mEndPos), 0, last.index);
    addPolylineLength();
}

void cAINavMultiPathTrace::buildSectionPoints(uint32_t a, uint32_t b)
{
    PartView part;
    if (b <= a + 1 || !partOf(a, &part))
        return;
    const uint32_t n = getPathNum();
    std::vector<Portal> portals;
    collectPortals(*part.service, a, b - 1, &portals);
    const uint32_t count = uint32_t(portals.size());
    auto centre = [this](uint32_t i) {
        const auto* node = static_cast<const cAISvPathFinding::Node*>(getNodeObject(i, true));
        return node ? node->mCenter : KxVector3{};
    };
    KxVector3 apex = a == 0 ? toPartFrame(part, mStartPos) : centre(a);
    const float slopeLimit = (90.0f - mSlope) * kDegree;
    const uint32_t length = b - a;
    uint32_t q = 0;

    // Points on the portals q .. to-1 along the line from apex to t.
    auto crossings = [&](const KxVector3& t, uint32_t to, bool moveApex) {
        KxVector3 normal{-(t.z - apex.z), 0.0f, t.x - apex.x};
        const float size = normal.length();
        if (size >= kEpsLen)
            normal = normal * (1.0f / size);
        const KxPlane plane{normal.x, normal.y, normal.z, -normal.dot(t)};
        for (uint32_t d = q; d < to; ++d) {
            if ((apex - t).lengthSq() < kEpsSq)
                continue;
            const KxVector3 x = crossing(plane, portals[d].e0, portals[d].e1);
            if (mEnableCurve) {
                const KxVector3 mid = midpoint(portals[d].e0, portals[d].e1);
                const KxVector3 v = d + 1 < count ? midpoint(portals[d + 1].e0, portals[d + 1].e1) - mid : x - mid;
                if (!isSteep(v, slopeLimit))
                    continue;
                appendMultiPoint(x, d, part.index);
            } else {
                appendMultiPoint(x, 0, part.index);
            }
            if (moveApex)
                apex = x;
        }
    };

    for (uint32_t o = 1; o < length && q < length;) {
        const KxVector3 target = a + o == n - 1 ? toPartFrame(part, mEndPos) : centre(a + o);
        bool missed = false;
        for (uint32_t d = q; d < o && d < count && !missed; ++d) {
            const int axis = portalAxis(portals[d].e0, portals[d].e1, apex);
            missed = o != q + 1 && missesOrTouches(apex, target, portals[d].e0, portals[d].e1, axis);
        }
        if (!missed) {
            if (o >= count)
                break;
            ++o;
            continue;
        }
        const uint32_t to = o - 1;
        crossings(centre(a + to), to, true);
        q = to == count ? length : to;
        o = to + 1;
    }

    KxVector3 end;
    if (b == n) {
        end = toPartFrame(part, mEndPos);
    } else {
        // The exit point of the section's last cell, on its triangle.
        const auto* last = static_cast<const cAISvPathFinding::Node*>(getNodeObject(b - 1, true));
        end = last ? last->mCenter + last->mPos * last->mParam : KxVector3{};
        KxTriangle t;
        if (part.service->getCellTriangle(&t, static_cast<const cAIGraph::Node*>(getNodeObject(b - 1, false)), false)) {
            KxContactInfo contact;
            KxCollision::contactTrianglePoint(t, end, &contact);
            end = contact.point;
        }
    }
    if ((apex - end).lengthSq() > kEpsSq && q < count)
        crossings(end, count, false);
    appendMultiPoint(end, 0, part.index);
}

// ---- Following ----

KxVector4* cAINavMultiPathTrace::getPointPosition(KxVector4* out, uint32_t pointIndex)
{
    *out = {};
    const auto* point = static_cast<const MultiTracePoint*>(getPoint(pointIndex));
    if (point)
        *out = {placeTarget(*point), 0.0f};
    return out;
}

KxVector3 cAINavMultiPathTrace::placeTarget(const TracePoint& point)
{
    // Detour points carry no part: they are placed by the trace's service.
    if (point.getDTI() != &MultiTracePoint::DTI())
        return cAINavPathTrace::placeTarget(point);
    PartView part;
    if (!partAt(static_cast<const MultiTracePoint&>(point).mPartIndex, &part))
        return point.mPos;
    return transformDivide(part.placing, point.mPos);
}

bool cAINavMultiPathTrace::replanNodes(cAISvPathFinding*, cAIGraph::Node** outFirst, cAIGraph::Node** outSecond)
{
    *outFirst = static_cast<cAIGraph::Node*>(getNodeObject(mProgressIndex, false));
    *outSecond = static_cast<cAIGraph::Node*>(getNodeObject(mProgressIndex + 1, false));
    return *outFirst && *outSecond;
}

void cAINavMultiPathTrace::checkDynamicBoxes(const KxVector3& current)
{
    // Detours are built in the part of the point just passed.
    const auto* previous = static_cast<const MultiTracePoint*>(getPoint(mProgressIndex ? mProgressIndex - 1 : 0));
    const cAISvPathManager* manager = pathManager();
    const cAISvPathManager::PartsInfo* part = previous && manager ? manager->getPart(previous->mPartIndex) : nullptr;
    if (part)
        setService(manager->getService(part->mServiceID), int32_t(part->mMatrixID));
    cAINavPathTrace::checkDynamicBoxes(current);
}

uint32_t cAINavMultiPathTrace::getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                               bool skipReached)
{
    // With dynamic paths at most one point (or detour point) a call.
    return nextPositionSkeleton(outTarget, current, arriveRadius, skipReached && !mDynamicPathEnable);
}

// ---- Hooks ----

bool cAINavMultiPathTrace::copyToWork(const cAIGraph::Node* cell, cAISvPathFinding::Node* work) const
{
    const auto* from = cell ? static_cast<const cAISvPathFinding::Node*>(cell->mpObject) : nullptr;
    if (!isPathNode(from))
        return false;
    work->mID = cell->mID;
    work->mCenter = from->mCenter;
    work->mPos = from->mPos;
    work->mParam = from->mParam;
    work->mFlag = from->mFlag;
    work->mNumberOfAttribute = from->mNumberOfAttribute;
    work->mpAttribute = from->mpAttribute;
    work->mNumberOfLink = from->mNumberOfLink;
    work->mpLink = from->mpLink;
    return true;
}

void cAINavMultiPathTrace::adjustCost(void* nodeObject, float* ioCost)
{
    auto* work = const_cast<cAISvPathFinding::Node*>(&mWorkNode[0]);
    if (mCostCallback.isSet() && copyToWork(static_cast<const cAIGraph::Node*>(nodeObject), work))
        mCostCallback.mpFunction(mCostCallback.mpObject, work, ioCost);
}

bool cAINavMultiPathTrace::filterLink(void* nodeObject, void* fromObject)
{
    auto* work = const_cast<cAISvPathFinding::Node*>(mWorkNode);
    if (!copyToWork(static_cast<const cAIGraph::Node*>(nodeObject), &work[0]) ||
        !copyToWork(static_cast<const cAIGraph::Node*>(fromObject), &work[1]))
        return false;
    return mLinkFilterCallback.isSet()
               ? mLinkFilterCallback.mpFunction(mLinkFilterCallback.mpObject, &work[0], &work[1])
               : true;
}
