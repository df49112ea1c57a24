#pragma once
#include <cstdint>

#include "engine/ai/navdata/ai_navigation_mesh.h"
#include "engine/ai/path/ai_sv_path_finding.h"
#include "engine/math/primitives.h"

// The path-finding service over a navigation mesh: a run-time copy of the
// mesh (vertices, one triangle cell per node, nodes with their links, the
// area hierarchy, a quad tree of the cells, the graph), built once from a
// loaded "nav" resource. Finds the cell under a position by a downward
// ray, falling back to the nearest edge around it, and gathers cells by box.
class cAISvNavPathFinding : public cAISvPathFinding {
    KX_DTI_DECLARE(cAISvNavPathFinding)

public:
    class navCell : public KxObject {
        KX_DTI_DECLARE(navCell)

    public:
        uint16_t mNode = 0;
        uint8_t mNumberOfCorner = 0;
        uint16_t* mpCorner = nullptr;
        uint8_t* mpEdge = nullptr;
    };

    class NavArea : public KxObject {
        KX_DTI_DECLARE(NavArea)

    public:
        NavArea() = default;
        ~NavArea() override;
        NavArea(const NavArea&) = delete;
        NavArea& operator=(const NavArea&) = delete;

        uint32_t mID = 0;
        uint32_t mAttribute = 0;
        uint16_t mFirstIndex = 0;
        uint16_t mChildLastIndex = 0;
        uint16_t mLastIndex = 0;
        uint8_t mNumberOfLink = 0;
        uint8_t mNumberOfChild = 0;
        NodeLink* mpLink = nullptr;
        NodeLink* mpChild = nullptr;
        NavArea* mpParent = nullptr;
    };

    cAISvNavPathFinding();
    ~cAISvNavPathFinding() override;

    // Replaces everything with a copy of mesh. A mesh whose counts do not
    // fit the run-time widths builds nothing (mbBuilt stays 0).
    void build(rNavigationMesh* mesh);
    void clear();

    bool getAreaLink(const void* area, uint32_t* ioIterator, int32_t* outTarget, float* outCost, uint32_t* outUserData,
                     bool neighbours) override;
    // The highest cell crossed by the vertical segment from heightAbove
    // above pos down to depthBelow below it; mode 1 falls back to the
    // nearest edge.
    cAIGraph::Node* findNode(bool worldPos, const KxVector3* pos, uint8_t mode, float depthBelow, float heightAbove,
                             uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                             uint32_t filterMask) override;
    cAIGraph::Node* findNearestEdgeNode(const KxVector3* q, uint32_t filterValue, uint32_t filterIndex,
                                        uint32_t filterType);
    bool rayTestCell(const navCell* cell, const KxVector3* origin, float* ioBest) const;
    // Every cell listed in the finest tree cells the box covers, once each.
    void gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos) override;
    // False (out zeroed) for a node without a usable triangle.
    bool getCellTriangle(KxTriangle* out, const cAIGraph::Node* node, bool worldPos) const;
    bool testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos) override;
    bool testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos) override;
    bool testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos) override;
    bool testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos) override;

    uint16_t mNumberOfVertex = 0;
    uint16_t mNumberOfCell = 0;
    KxVector3* mpVertex = nullptr;
    navCell* mpCell = nullptr;
    uint8_t* mpVertexFlag = nullptr;
    uint16_t* mpVertexTag = nullptr;
    uint8_t mbBuilt = 0;
    float mHeightTolerance = 0.0f;
    float mMaxNearestDistance;
    NavArea* mpArea = nullptr;
    uint16_t mNumberOfArea = 0;
    uint16_t* mpCornerPool = nullptr;
    uint8_t* mpEdgePool = nullptr;

private:
    // The build proper, on the resource held for it.
    void buildFrom(rNavigationMesh* mesh);
    void allocateVertices(uint32_t n);
    void allocateCells(uint32_t n);
    void allocateAreas(uint32_t n);
    void setupCell(const rNavigationMesh& mesh, const rNavigationMesh::nodeData* node, uint32_t i,
                   uint32_t* ioCornerRun, uint32_t* ioEdgeRun);
    void buildQuadTree(const rNavigationMesh& mesh);
    void buildNodes(rNavigationMesh& mesh);
    void buildAreas(rNavigationMesh& mesh);
    // The triangle of corners 0 to 2; false for a cell with fewer than
    // three corners or a corner outside the vertex table.
    bool cellTriangle(const navCell& cell, KxTriangle* out) const;
    // The graph node of a cell and whether the filters let it through.
    cAIGraph::Node* filteredNode(const navCell* cell, uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                                 uint32_t filterMask) const;
};
