#include "engine/ai/path/ai_way_path_trace.h"

#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/geometry/geometry.h"

KX_DTI_DEFINE(cAIWayPathTrace, cAIPathTrace, 0, 0)

void cAIWayPathTrace::addJobs(cAITaskJobPrimList* list)
{
    list->append(cAITaskJobPrim::create<&cAIWayPathTrace::searchJob>(this, cAITaskJobPrim::KIND_NORMAL, 0));
    list->append(cAITaskJobPrim::create<&cAIWayPathTrace::buildPointsJob>(this, cAITaskJobPrim::KIND_NORMAL, 1));
}

cAISvPathFinding* cAIWayPathTrace::getService() const
{
    if (mpService)
        return mpService;
    return sAI::mpInstance ? sAI::mpInstance->findService<cAISvWayPathFinding>() : nullptr;
}

void cAIWayPathTrace::searchJob()
{
    searchJobOn(getService(), false);
}

void cAIWayPathTrace::buildPointsJob()
{
    if (mState == STATE_FOUND && !mbSearchOnly)
        buildTracePoints();
    finish();
}

void cAIWayPathTrace::buildTracePoints()
{
    const uint32_t n = getPathNum();
    auto nodeAt = [this](uint32_t j) { return static_cast<cAISvPathFinding::Node*>(getNodeObject(j, true)); };
    if (appendRoutePoints(n, nodeAt, mbWidthKeep != 0))
        finishRoutePoints(n, mbStartRevision != 0, mbEndRevision != 0);
}

void* cAIWayPathTrace::getPointNode(uint32_t pointIndex)
{
    if (!mEnableCurve)
        return getNodeObject(pointIndex, true);
    const TracePoint* point = getPoint(pointIndex);
    return point ? getNodeObject(point->mRouteIndex, true) : nullptr;
}

void cAIWayPathTrace::keepProgress()
{
    if (!mbKeepProgress || getPointNum() == 0 || getPathNum() < 2)
        return;
    const auto* first = static_cast<const cAISvPathFinding::Node*>(getNodeObject(0, true));
    const auto* second = static_cast<const cAISvPathFinding::Node*>(getNodeObject(1, true));
    if (first && second && first->mID == mPrevNodeID && second->mID == mCurrentNodeID)
        ++mProgressIndex;
}

uint32_t cAIWayPathTrace::followPoints(KxVector3* outTarget, const KxVector3& here, float arriveRadius,
                                       bool skipReached, const std::function<KxVector3(const TracePoint&)>& place)
{
    const float radiusSq = arriveRadius * arriveRadius;
    for (;;) {
        const TracePoint& point = *getPoint(mProgressIndex);
        *outTarget = place(point);
        const auto* area = static_cast<const KxGeometry*>(point.mpArea);
        const bool reached = mbArriveInArea && area ? area->testPoint(here) : (point.mPos - here).lengthSq() < radiusSq;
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

uint32_t cAIWayPathTrace::getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                          bool skipReached)
{
    cAISvPathFinding* service = getService();
    const bool hadPoints = getPointNum() != 0;
    if (!runIfDue())
        return NEXT_NONE;
    if (!hadPoints)
        keepProgress();
    if (getPointNum() == 0)
        return getTaskStatus() == STATUS_BUILDING ? NEXT_BUILDING : NEXT_NONE;
    if (mbReplan && replanDue()) {
        reset(true);
        return NEXT_REPLAN;
    }
    const bool offset = service && service->mEnableWorldOffset;
    KxVector3 here = offset ? *current - service->mWorldOffset : *current;
    const KxMatrix44* m = placingTransform(service);
    if (m)
        here = transformDivide(m->getInverse(), here);
    return followPoints(outTarget, here, arriveRadius, skipReached, [&](const TracePoint& point) {
        KxVector3 p = m ? transformDivide(*m, point.mPos) : point.mPos;
        return offset ? p + service->mWorldOffset : p;
    });
}

bool cAIWayPathTrace::projectPosition(const KxVector3* position, KxVector3* out)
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
