#pragma once
#include <cstdint>

#include "engine/ai/path/ai_way_path_trace.h"

class cAISvOpenField;

// The way trace of the open field: searches the whole loaded window as one
// graph, builds points that remember their window cell and block, and drops
// its route as soon as the agent leaves the loaded cells, a block of the
// remaining route is unloaded or the window is reset.
class cAIFieldPathTrace : public cAIWayPathTrace {
    KX_DTI_DECLARE(cAIFieldPathTrace)

public:
    // A point with the window cell and block of its route node.
    class FieldTracePoint : public TracePoint {
        KX_DTI_DECLARE(FieldTracePoint)

    public:
        uint8_t mCellIndex = 0;
        uint16_t mBlock = 0;
    };

    cAIFieldPathTrace() = default;
    ~cAIFieldPathTrace() override = default;

    void addJobs(cAITaskJobPrimList* list) override;
    bool setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback) override;
    uint32_t getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                             bool skipReached) override;
    // The point placed by its cell's service, plus the origin when used;
    // the zero vector past the points.
    KxVector4* getPointPosition(KxVector4* out, uint32_t pointIndex) override;
    // The centre cell's service (the re-plan look-ups go through the path's
    // graph nodes directly).
    cAISvPathFinding* getService() const override;

    void fieldSearchJob();
    void buildFieldPointsJob();
    cAISvOpenField* openField() const;

    uint8_t mbUseOrigin = 0;
    cAISvOpenField* mpOpenField = nullptr;
    KxVector3 mOrigin{};
    uint32_t mLastResetCount = 0;

protected:
    TracePoint* newRoutePoint(uint32_t routeIndex) override;
    TracePoint* newPointLike(const TracePoint& source) override;
    bool replanNodes(cAISvPathFinding* service, cAIGraph::Node** outFirst, cAIGraph::Node** outSecond) override;

private:
    KxVector3 placePoint(const TracePoint& point) const;
    // Whether every point from the one passed last to the end lies on a
    // loaded block.
    bool routeBlocksLoaded(const cAISvOpenField& field) const;
    uint32_t dropRoute();

    // The window's centre block when the route was set.
    int32_t mRouteCenterBlock = -1;
};
