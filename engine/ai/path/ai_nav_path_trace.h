#pragma once
#include <cfloat>
#include <cstdint>
#include <vector>

#include "engine/ai/path/ai_path_trace.h"

class cAISvNavPathFinding;

// The path trace of agents that walk a navigation mesh: snaps start and
// end to cells, tries the straight line first when asked, searches the
// mesh's area hierarchy and then the cells of the areas found, and
// straightens the cell route through its portals into trace points. Owned
// by a movement component, a cost-managed trace or a scenario order.
class cAINavPathTrace : public cAIPathTrace {
    KX_DTI_DECLARE(cAINavPathTrace)

public:
    cAINavPathTrace();
    ~cAINavPathTrace() override = default;

    void registerProperties(KxPropertyList* list) override;
    // Straight line, area search, cell search, point build.
    void addJobs(cAITaskJobPrimList* list) override;

    bool setRoute(const KxVector3* start, const KxVector3* end, uint32_t fallback) override;
    uint32_t getNextPosition(KxVector3* outTarget, const KxVector3* current, float arriveRadius,
                             bool skipReached) override;
    void* getPointNode(uint32_t pointIndex) override;
    void assignCurvePointCells(uint32_t fromPoint, uint32_t toPoint, uint32_t firstNew, KxArray* points) override;
    bool projectPosition(const KxVector3* position, KxVector3* out) override;
    bool isOnMesh(const KxVector3* position) override;
    void adjustCost(void* nodeObject, float* ioCost) override;
    bool filterLink(void* nodeObject, void* fromObject) override;
    bool areaContains(void* startObject, void* endObject, bool* inStart, bool* inEnd, void* areaObject) override;
    void openAreaNodes(uint8_t* states, PathNode* path, uint32_t count) override;
    cAISvPathFinding* getService() const override;

    // The jobs, in chain order.
    void examineStraightPath();
    void areaSearchJob();
    void cellSearchJob();
    void buildPointsJob();

    // Replaces the points with the route straightened through its portals.
    void buildTracePoints(const KxVector3* start);
    // The same with corners spread at random over the middle of portals.
    void buildTracePointsWidthRev(const KxVector3* start);
    // True when the segment p->q misses the portal a->b seen along axis.
    static bool missesPortal(const KxVector3& p, const KxVector3& q, const KxVector3& a, const KxVector3& b, int axis);
    // The axis a portal is seen along from apex.
    static int portalAxis(const KxVector3& e0, const KxVector3& e1, const KxVector3& apex);
    // Builds detour points around dynamic box boxIndex; the point index to
    // go on with, 0 for no detour.
    uint32_t buildDetour(uint32_t pointIndex, int32_t boxIndex, const KxVector3* previous);

    // A world (or service) position in the frame of the mesh's vertices.
    KxVector3 toMeshFrame(const KxVector3& p) const;

    float mHeight = FLT_MAX;
    Hook<CostHookFn> mAreaCostCallback;
    Hook<LinkFilterHookFn> mAreaLinkFilterCallback;
    uint8_t mbSnapStart = 0;
    uint8_t mbSnapEnd = 0;
    bool mPreStraightExamination = false;
    uint8_t mbStraightLoopCheck = 0;
    bool mEnableWidthRev = false;
    float mWidthRev = 0.5f;

protected:
    struct Portal {
        KxVector3 e0;
        KxVector3 e1;
        uint32_t word;
    };

    void checkDynamicBoxes(const KxVector3& current) override;
    cAISvNavPathFinding* navService() const;
    // The portals between route elements first .. last (inclusive) on
    // service's mesh; degenerate ones and edges a cell lacks are dropped.
    void collectPortals(const cAISvNavPathFinding& service, uint32_t first, uint32_t last,
                        std::vector<Portal>* out) const;
    // The vertical plane through c holding the line from apex, or along the
    // portal e0-e1 when c lies straight above or below apex.
    static KxPlane verticalPlane(const KxVector3& apex, const KxVector3& c, const KxVector3& e0, const KxVector3& e1);
    // The plane's contact with a portal, clamped to its ends.
    static KxVector3 crossing(const KxPlane& plane, const KxVector3& e0, const KxVector3& e1);

private:
    void buildPoints(const KxVector3* start, bool widthRev);
    // Snaps pos onto the triangle of node's cell.
    void snapToCell(KxVector3* pos, const cAIGraph::Node* node) const;
};
