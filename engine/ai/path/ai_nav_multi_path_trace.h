#pragma once
#include <cstdint>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/ai/path/ai_sv_path_finding.h"

class cAISvPathManager;

// The navigation trace over a path manager's joined parts, some riding on
// moving units: one search over every part's cells, points straightened
// part by part in each part's own frame and placed through that part's
// transform when handed out. Owned by the agent that walks it.
class cAINavMultiPathTrace : public cAINavPathTrace {
    KX_DTI_DECLARE(cAINavMultiPathTrace)

public:
    // A point that remembers its part.
    class MultiTracePoint : public TracePoint {
        KX_DTI_DECLARE(MultiTracePoint)

    public:
        uint8_t mPartIndex = 0;
    };

    cAINavMultiPathTrace() = default;
    ~cAINavMultiPathTrace() override = default;

    // The search, then the point build.
    void addJobs(cAITaskJobPrimList* list) override;
    bool setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback) override;
    uint32_t getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                             bool skipReached) override;
    KxVector4* getPointPosition(KxVector4* out, uint32_t pointIndex) override;
    // The hooks see copies of the cells in the work nodes.
    void adjustCost(void* nodeObject, float* ioCost) override;
    bool filterLink(void* nodeObject, void* fromObject) override;

    void multiSearchJob();
    void multiPointsJob();
    void buildTracePoints(const KxVector3* start);
    // The points of route elements a .. b-1, all in one part.
    void buildSectionPoints(uint32_t a, uint32_t b);
    cAISvPathManager* pathManager() const;

    cAISvPathManager* mpPathManager = nullptr;
    cAISvPathFinding::Node mWorkNode[2];

protected:
    void* hookObject(Node* node) const override { return node; }
    KxVector3 placeTarget(const TracePoint& point) override;
    bool replanNodes(cAISvPathFinding* service, cAIGraph::Node** outFirst, cAIGraph::Node** outSecond) override;
    void checkDynamicBoxes(const KxVector3& current) override;

private:
    struct PartView {
        const cAISvNavPathFinding* service = nullptr;
        KxMatrix44 placing;
        uint8_t index = 0;
    };
    // The part of route element i (its graph's part); false without one.
    bool partOf(uint32_t i, PartView* out) const;
    bool partAt(uint32_t partIndex, PartView* out) const;
    static KxVector3 toPartFrame(const PartView& part, const KxVector3& p);
    MultiTracePoint* appendMultiPoint(const KxVector3& pos, uint32_t info, uint8_t part);
    // Copies a cell into a work node; false when it has none.
    bool copyToWork(const cAIGraph::Node* cell, cAISvPathFinding::Node* work) const;
};
