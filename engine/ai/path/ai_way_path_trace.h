#pragma once
#include <cstdint>

#include "engine/ai/path/ai_path_trace.h"

// The path trace of agents that walk way points: searches a way-point
// path-finding service and puts one point on every way point of the route
// (shifted sideways, smoothed and with its ends moved next to the real
// start and end when asked). Owned by an enemy's intelligence unit.
class cAIWayPathTrace : public cAIPathTrace {
    KX_DTI_DECLARE(cAIWayPathTrace)

public:
    cAIWayPathTrace() = default;
    ~cAIWayPathTrace() override = default;

    // The search, then the point build.
    void addJobs(cAITaskJobPrimList* list) override;
    uint32_t getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                             bool skipReached) override;
    // The path node a point was made for; null past the route.
    void* getPointNode(uint32_t pointIndex) override;
    // The ground under position (castOntoStaticCollision).
    bool projectPosition(const KxVector3* position, KxVector3* out) override;
    cAISvPathFinding* getService() const override;

    void searchJob();
    void buildPointsJob();
    void buildTracePoints();

    uint8_t mbStartRevision = 1;
    uint8_t mbEndRevision = 1;
    // A point counts as reached while the agent stands inside its way
    // point's region.
    uint8_t mbArriveInArea = 0;
};
