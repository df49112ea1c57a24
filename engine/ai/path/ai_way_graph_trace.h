#pragma once
#include <cstdint>

#include "engine/ai/path/ai_path_trace.h"
#include "engine/core/base/array.h"

class cAISvWayPointGraph;

// The path trace over a two-level way-point graph: searches the way points
// first, then the chains of low nodes along each link of that route, and
// joins the route at both ends to the low nodes nearest the start and end
// positions. Owned by the agent that walks it.
class cAIWayGraphTrace : public cAIPathTrace {
    KX_DTI_DECLARE(cAIWayGraphTrace)

public:
    // The job chain's phases, recorded so that a chain run again from its
    // first job passes on to the phase whose search is under way.
    enum Phase : uint32_t {
        PHASE_WAY_POINTS = 0,
        PHASE_START_LEG = 1,
        PHASE_SEGMENTS = 2,
        PHASE_END_LEG = 3,
        PHASE_POINTS = 4,
    };

    cAIWayGraphTrace();
    ~cAIWayGraphTrace() override = default;

    void addJobs(cAITaskJobPrimList* list) override;
    bool setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback) override;
    uint32_t getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                             bool skipReached) override;
    // The route node a point was made for; null past the route.
    void* getPointNode(uint32_t pointIndex) override;
    void reset(bool clearNodes) override;
    bool projectPosition(const KxVector3* position, KxVector3* out) override;
    cAISvPathFinding* getService() const override;

    void wayPointSearchJob();
    void startLegJob();
    void segmentJob();
    void endLegJob();
    void buildPointsJob();
    // One point per route node, spread at random over the passage width of
    // the links when both the width keep and the agent size are set.
    void buildTracePoints();

    uint8_t mbStartRevision = 1;
    uint8_t mbEndRevision = 1;
    uint8_t mbArriveInArea = 0;
    KxArray mRouteNode;
    KxArray mLowRoute;
    uint32_t mSegmentIndex = 0;
    cAIGraph::Node* mpStartLow = nullptr;
    cAIGraph::Node* mpStartWay = nullptr;
    cAIGraph::Node* mpEndLink = nullptr;
    cAIGraph::Node* mpStartLink = nullptr;
    cAIGraph::Node* mpEndWay = nullptr;
    cAIGraph::Node* mpEndLow = nullptr;
    // The low-node chains the start and end low nodes lie on.
    int32_t mStartLowLink = -1;
    int32_t mEndLowLink = -1;
    uint32_t mPhase = PHASE_WAY_POINTS;

protected:
    void* routeNodeAt(uint32_t i) const override { return mRouteNode.get(i); }
    uint32_t routeLength() const override { return mRouteNode.getLength(); }

private:
    cAISvWayPointGraph* graphService() const;
    // Passes on when a later phase is current; true when phase is.
    bool atPhase(uint32_t phase);
    void enterPhase(uint32_t phase);
    // Begins a search over the graph's low nodes; false when it cannot.
    bool beginLowSearch(cAIGraph::Node* from, cAIGraph::Node* to);
    // Steps the running low-node search; true when it ended (its path
    // appended when found). Finishes the task when no search runs.
    bool lowSearchEnded();
    // Appends the objects of the found path's nodes to mLowRoute.
    void appendPath();
    // The assembled route replaces the way-point route; the state says
    // whether anything was found.
    void takeLowRoute();
    void spreadPoints(uint32_t n);
};
