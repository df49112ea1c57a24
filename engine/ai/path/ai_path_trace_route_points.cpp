// The point geometry every trace kind shares: the curve pass, the nearest
// point on a segment, the start and end revisions, and the route points and
// arrival loop of the way kinds.
#include <algorithm>
#include <cmath>

#include "engine/ai/path/ai_path_trace.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/geometry/geometry.h"

namespace {

// Squared lengths below this make a segment degenerate.
constexpr float kDegenerateSq = 1e-6f;
// Squared distances below this count two points as one.
constexpr float kSamePointSq = 0.001f;
// Slots the new point list grows by.
constexpr uint32_t kGrowth = 16;

KxVector3 unitOf(const KxVector3& v)
{
    return v.getNormalized();
}

} // namespace

bool cAIPathTrace::isSteep(const KxVector3& v, float slopeLimit)
{
    const float lengthSq = v.lengthSq();
    if (!(lengthSq > kDegenerateSq))
        return false;
    const float y = std::clamp(v.y / std::sqrt(lengthSq), -1.0f, 1.0f);
    return std::fabs(y) > slopeLimit;
}

cAIPathTrace::TracePoint* cAIPathTrace::newPointLike(const TracePoint&)
{
    return new TracePoint;
}

void cAIPathTrace::closestOnSegment(KxVector3* out, uint32_t a, uint32_t b, const KxVector3& p) const
{
    const KxVector3 from = getPoint(a)->mPos;
    const KxVector3 d = getPoint(b)->mPos - from;
    const float length = d.length();
    const KxVector3 u = unitOf(d);
    const float t = std::clamp(u.dot(p - from), 0.0f, length);
    *out = from + u * t;
}

void cAIPathTrace::reviseEnds(bool start, bool end)
{
    const uint32_t count = getPointNum();
    if (start && count > 1 && (getPoint(1)->mPos - getPoint(0)->mPos).lengthSq() > kSamePointSq)
        closestOnSegment(&getPoint(0)->mPos, 0, 1, mStartPos);
    if (end && count > 2 && (getPoint(count - 2)->mPos - getPoint(count - 3)->mPos).lengthSq() > kSamePointSq)
        closestOnSegment(&getPoint(count - 2)->mPos, count - 2, count - 3, mEndPos);
}

void cAIPathTrace::makeCurve()
{
    const uint32_t count = getPointNum();
    if (count < 3)
        return;
    const float slopeLimit = (90.0f - mSlope) * kDegree;
    const uint32_t samples = mNumberOfCurvePoint;
    KxArray points;
    points.setAutoDelete(true);
    bool ok = true;
    // A new point of the source's kind at pos; info and the route index
    // copied only for copies of route points.
    auto append = [&](const TracePoint& source, const KxVector3& pos, bool copy) {
        TracePoint* point = newPointLike(source);
        if (!point)
            return false;
        point->mPos = pos;
        point->mInfo = copy ? source.mInfo : 0;
        point->mRouteIndex = source.mRouteIndex;
        if (points.getLength() == points.getCapacity() && !points.reserve(points.getCapacity() + kGrowth)) {
            delete point;
            return false;
        }
        if (!points.push(point)) {
            delete point;
            return false;
        }
        return true;
    };

    for (uint32_t g = 0; ok && g + 1 < count; ++g) {
        const TracePoint& from = *getPoint(g);
        const TracePoint& to = *getPoint(g + 1);
        const KxVector3 p0 = from.mPos;
        const KxVector3 p3 = to.mPos;
        if (isSteep(p3 - p0, slopeLimit)) {
            ok = append(from, p0, true) && append(to, p3, true);
            continue;
        }
        const float weighted = (p3 - p0).length() * mWeight;
        const KxVector3 p1 = p0 + unitOf(g == 0 ? p3 - p0 : p0 - getPoint(g - 1)->mPos) * weighted;
        const KxVector3 p2 = p3 + unitOf(g + 2 == count ? p0 - p3 : p3 - getPoint(g + 2)->mPos) * weighted;
        const uint32_t first = points.getLength();
        for (uint32_t i = 0; ok && i < samples; ++i) {
            const float t = float(i) / float(samples);
            const float s = 1.0f - t;
            KxVector3 p = p0 * (s * s * s) + p1 * (3.0f * t * s * s) + p2 * (3.0f * t * t * s) + p3 * (t * t * t);
            if (!mEnableAxisY)
                p.y = p0.y + (p3.y - p0.y) * t;
            ok = append(from, p, false);
        }
        if (ok)
            assignCurvePointCells(g, g + 1, first, &points);
    }
    if (ok)
        ok = append(*getPoint(count - 1), getPoint(count - 1)->mPos, true);
    if (!ok)
        return; // the new points go with the local list; the old ones stay
    clearPoints();
    if (!mTracePoints.reserve(points.getLength()))
        return;
    points.setAutoDelete(false);
    for (uint32_t i = 0; i < points.getLength(); ++i)
        mTracePoints.push(points.get(i));
    points.clear(true);
}

cAIPathTrace::TracePoint* cAIPathTrace::newRoutePoint(uint32_t)
{
    return new TracePoint;
}

bool cAIPathTrace::appendRoutePoints(uint32_t n, const std::function<cAISvPathFinding::Node*(uint32_t)>& nodeAt,
                                     bool sideShift)
{
    auto* endObject = mpEndNode ? static_cast<const cAISvPathFinding::Node*>(mpEndNode->mpObject) : nullptr;
    for (uint32_t j = 0; j < n; ++j) {
        const cAISvPathFinding::Node* node = nodeAt(j);
        TracePoint* point = newRoutePoint(j);
        if (!node || !pushPoint(point, node->mCenter, 0)) {
            if (!node)
                delete point;
            clearPoints();
            return false;
        }
        point->mRouteIndex = j;
        if (sideShift && n > 1) {
            const cAISvPathFinding::Node* a = nodeAt(j == 0 ? 0 : j - 1);
            const cAISvPathFinding::Node* b = nodeAt(j == 0 ? 1 : j);
            const KxVector3 d = a && b ? b->mCenter - a->mCenter : KxVector3{};
            if (d.lengthSq() > kDegenerateSq) {
                const KxVector3 u = d * (1.0f / d.length());
                point->mPos += KxVector3{u.z, 0.0f, -u.x} * mSideShift;
            }
        }
        const cAISvPathFinding::Node* next = j + 1 < n ? nodeAt(j + 1) : endObject;
        for (uint32_t k = 0; next && node->mpLink && k < node->mNumberOfLink; ++k) {
            const cAISvPathFinding::NodeLink& link = node->mpLink[k];
            if (link.mTarget == int32_t(next->mID) && link.mpAttribute && link.mNumberOfAttribute) {
                point->mInfo = cAISvPathFinding::loadWord(link.mpAttribute[0]);
                break;
            }
        }
        point->mpArea = node->mpGeometry;
    }
    return true;
}

bool cAIPathTrace::finishRoutePoints(uint32_t n, bool startRevision, bool endRevision)
{
    TracePoint* end = pushPoint(newRoutePoint(n ? n - 1 : 0), mEndPos, 0);
    if (!end) {
        clearPoints();
        return false;
    }
    end->mRouteIndex = n;
    if (mEnableCurve)
        makeCurve();
    reviseEnds(startRevision, endRevision);
    addPolylineLength();
    mProgressIndex = 0;
    return true;
}

void cAIPathTrace::keepProgress()
{
    if (!mbKeepProgress || getPointNum() == 0 || routeLength() < 2)
        return;
    const auto* first = static_cast<const cAISvPathFinding::Node*>(routeNodeAt(0));
    const auto* second = static_cast<const cAISvPathFinding::Node*>(routeNodeAt(1));
    if (first && second && first->mID == mPrevNodeID && second->mID == mCurrentNodeID)
        ++mProgressIndex;
}

uint32_t cAIPathTrace::followPoints(KxVector3* outTarget, const KxVector3& here, float arriveRadius, bool skipReached,
                                    bool arriveInArea, bool worldDistance,
                                    const std::function<KxVector3(const TracePoint&)>& place)
{
    const float radiusSq = arriveRadius * arriveRadius;
    for (;;) {
        const TracePoint& point = *getPoint(mProgressIndex);
        *outTarget = place(point);
        const auto* area = static_cast<const KxGeometry*>(point.mpArea);
        const KxVector3 from = worldDistance ? *outTarget : point.mPos;
        const bool reached = arriveInArea && area ? area->testPoint(here) : (from - here).lengthSq() < radiusSq;
        if (!reached)
            return NEXT_TARGET;
        if (mbReplan)
            mReplanTimer = 0.0f;
        if (++mProgressIndex >= getPointNum()) {
            reset(true);
            return NEXT_ARRIVED;
        }
        if (!skipReached)
            return NEXT_TARGET;
    }
}

bool cAIPathTrace::castOntoStaticCollision(const KxVector3* position, KxVector3* out)
{
    *out = *position;
    if (!sCollision::mpInstance)
        return false;
    const KxLineSegment segment{*position, {position->x, -position->y, position->z}};
    sCollision::TriangleInfo hit;
    const sCollision::Param param;
    if (!sCollision::mpInstance->findLineSegment(segment, false, &hit, param))
        return false;
    *out = {hit.mPos.x, hit.mPos.y, hit.mPos.z};
    return true;
}

bool cAIPathTrace::readyToFollow(uint32_t* outResult)
{
    const bool hadPoints = getPointNum() != 0;
    *outResult = NEXT_NONE;
    if (!runIfDue())
        return false;
    if (!hadPoints)
        keepProgress();
    if (getPointNum() == 0) {
        *outResult = getTaskStatus() == STATUS_BUILDING ? NEXT_BUILDING : NEXT_NONE;
        return false;
    }
    if (mbReplan && replanDue()) {
        reset(true);
        *outResult = NEXT_REPLAN;
        return false;
    }
    return true;
}
