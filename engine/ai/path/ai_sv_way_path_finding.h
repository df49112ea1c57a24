#pragma once
#include <cstdint>

#include "engine/ai/navdata/ai_way_point.h"
#include "engine/ai/path/ai_sv_path_finding.h"

// The path-finding service over a way-point network: one node per way
// point with its links, attribute and expansion words and a copy of its
// region shape, the graph over them and a quad tree of the way points.
// Position queries take the nearest way point, preferring one whose
// region holds the position.
class cAISvWayPathFinding : public cAISvPathFinding {
    KX_DTI_DECLARE(cAISvWayPathFinding)

public:
    static constexpr uint32_t kMaxNearest = 5;

    cAISvWayPathFinding();
    ~cAISvWayPathFinding() override;

    // Replaces everything with a copy of way. A network whose counts do
    // not fit the run-time widths builds nothing (mbBuilt stays 0).
    void build(rAIWayPoint* way);
    void clear();

    cAIGraph::Node* findNode(bool worldPos, const KxVector3* pos, uint8_t mode, float depthBelow, float heightAbove,
                             uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                             uint32_t filterMask) override;
    // Appends the at most count (at most five) nearest way points within
    // the search band, nearest first.
    void findNearestNodes(bool worldPos, const KxVector3* pos, uint32_t count, KxArray* out, uint32_t filterValue,
                          uint32_t filterIndex, uint32_t filterType, uint32_t filterMask);
    void gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos) override;
    bool testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos) override;
    bool testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos) override;
    bool testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos) override;
    bool testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos) override;

    uint8_t mbBuilt = 0;
    float mSearchRadius = 200.0f;

private:
    // The build proper, on the resource held for it.
    void buildFrom(rAIWayPoint* way);
    void buildQuadTree(const rAIWayPoint& way);
};
