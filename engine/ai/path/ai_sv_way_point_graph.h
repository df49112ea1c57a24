#pragma once
#include <cstdint>

#include "engine/ai/path/ai_sv_path_finding.h"

// A two-level way-point search space: way points are the nodes of its
// graph, and the chains of low nodes along the links between way points
// are the graph's areas. The way-graph trace searches the way points first,
// then the low nodes along each link. Filled by its owner.
class cAISvWayPointGraph : public cAISvPathFinding {
    KX_DTI_DECLARE(cAISvWayPointGraph)

public:
    // A low-level way point on a way-point link's chain; its mID is its
    // graph-area index and its link list is its own.
    class LowNode : public Node {
        KX_DTI_DECLARE(LowNode)

    public:
        LowNode() = default;
        ~LowNode() override;

        // Index in mpLinkPool of the way-point link whose chain it is on.
        uint16_t mLinkIndex = 0;
    };

    enum GatherMode : uint8_t { GATHER_WAY_POINTS = 0, GATHER_LOW_NODES = 1, GATHER_BOTH = 2 };

    cAISvWayPointGraph();
    ~cAISvWayPointGraph() override;

    void allocateLowNodes(uint32_t n);
    void allocateLowNodeStarts(uint32_t n);

    // Low nodes yield their own links as neighbours; there are no children.
    bool getAreaLink(const void* area, uint32_t* ioIterator, int32_t* outTarget, float* outCost, uint32_t* outUserData,
                     bool neighbours) override;
    // level 1: the way point at pos (a graph node); level 0: the low node (a
    // graph area); other levels find nothing.
    cAIGraph::Node* findNode(bool worldPos, const KxVector3* pos, uint8_t level, float depthBelow, float heightAbove,
                             uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                             uint32_t filterMask) override;
    // Way points, the low nodes on their links or both (mGatherMode).
    void gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos) override;
    bool testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos) override;
    bool testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos) override;
    bool testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos) override;
    bool testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos) override;

    // The way-point link of a low node; null for anything else.
    NodeLink* getLowNodeLink(const KxObject* object) const;
    cAIGraph::Area* getLowNodeArea(int32_t link, uint32_t offset) const;
    // The graph areas [first, end) of link's chain; both 0 for a link
    // outside the start table.
    void getLowNodeRange(uint32_t link, uint32_t* outFirst, uint32_t* outEnd) const;
    // The low node on node's links that holds pos in its region (else the
    // nearest); outLink receives its chain's link number (0 for none).
    cAIGraph::Area* findNearestLowNodeOnLinks(bool worldPos, const cAIGraph::Node* node, const KxVector3* pos,
                                              int32_t* outLink) const;

    uint8_t mbBuilt = 0;
    uint8_t mGatherMode = GATHER_WAY_POINTS;
    uint32_t* mpLowNodeStart = nullptr;
    uint32_t mNumberOfLowNodeStart = 0;
    float mSearchRadius = 200.0f;
    LowNode* mpLowNode = nullptr;
    uint32_t mNumberOfLowNode = 0;
};
