#include "engine/ai/path/ai_way_path_trace.h"

#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "engine/ai/system/ai_system.h"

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

uint32_t cAIWayPathTrace::getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                                          bool skipReached)
{
    cAISvPathFinding* service = getService();
    uint32_t result = NEXT_NONE;
    if (!readyToFollow(&result))
        return result;
    const bool offset = service && service->mEnableWorldOffset;
    KxVector3 here = offset ? *current - service->mWorldOffset : *current;
    const KxMatrix44* m = placingTransform(service);
    if (m)
        here = transformDivide(m->getInverse(), here);
    return followPoints(outTarget, here, arriveRadius, skipReached, mbArriveInArea != 0, false,
                        [&](const TracePoint& point) {
                            KxVector3 p = m ? transformDivide(*m, point.mPos) : point.mPos;
                            return offset ? p + service->mWorldOffset : p;
                        });
}

bool cAIWayPathTrace::projectPosition(const KxVector3* position, KxVector3* out)
{
    return castOntoStaticCollision(position, out);
}
