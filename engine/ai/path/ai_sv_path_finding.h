#pragma once
#include <cstdint>

#include "engine/ai/path/ai_graph.h"
#include "engine/ai/path/ai_quad_tree.h"
#include "engine/ai/system/ai_service.h"
#include "engine/math/geometry/geometry.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class KxArray;
class cResource;
class KxGeometry;
class KxGeomAABB;
class KxGeomCapsule;
class KxGeomOBB;
class KxGeomSphere;

// The search space of the path traces: node records with their links,
// attribute words and optional region shapes, the graph built over them,
// the quad tree that finds them by position, a world offset and a list of
// local transforms. The concrete services fill it and answer the
// position queries; the base holds the attribute filter and the region
// operations that mark nodes or switch their links.
class cAISvPathFinding : public cAIService {
    KX_DTI_DECLARE(cAISvPathFinding)

public:
    // One link of a node record: seven 32-bit words in the stored form.
    struct NodeLink {
        int32_t mTarget = 0;
        float mCost = 0.0f;
        int32_t mLowNodeLink = 0;
        uint32_t* mpAttribute = nullptr;
        uint32_t mNumberOfAttribute = 0;
        float mSize = 0.0f;
        float mHeight = 0.0f;
    };

    // The object behind one graph node.
    class Node : public KxObject {
        KX_DTI_DECLARE(Node)

    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        // Frees the node's own attribute and link lists (nodes a trace keeps
        // for itself allocate them one by one) and its shape.
        void release();

        uint8_t mNumberOfAttribute = 0;
        uint8_t mNumberOfLink = 0;
        uint16_t mID = 0;
        uint32_t* mpAttribute = nullptr;
        NodeLink* mpLink = nullptr;
        KxGeometry* mpGeometry = nullptr;
        uint8_t mFlag = 0;
        float mParam = 0.0f;
        uint32_t mNumberOfExtra = 0;
        uint32_t* mpExtra = nullptr;
        KxVector3 mCenter;
        KxVector3 mPos;
    };

    cAISvPathFinding();
    ~cAISvPathFinding() override;

    void registerProperties(KxPropertyList* list) override;
    // Origin exactly zero: the offset moves by delta; otherwise it becomes
    // origin.
    void moveWorldOffset(const KxVector3* delta, const KxVector3* origin) override;

    // The graph's node-link callback: one link per true call.
    virtual bool getNodeLink(const Node* node, uint32_t* ioIterator, int32_t* outTarget, float* outCost,
                             uint32_t* outUserData);
    virtual bool getAreaLink(const void* area, uint32_t* ioIterator, int32_t* outTarget, float* outCost,
                             uint32_t* outUserData, bool neighbours);
    virtual cAIGraph::Node* findNode(bool worldPos, const KxVector3* pos, uint8_t mode, float depthBelow,
                                     float heightAbove, uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                                     uint32_t filterMask);
    // Appends the graph nodes whose cells meet the box (broad phase).
    virtual void gatherNodes(KxArray* out, const KxGeomAABB* aabb, bool worldPos);
    virtual bool testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos);
    virtual bool testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos);
    virtual bool testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos);
    virtual bool testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos);

    // The graph's callback shape, forwarding to getNodeLink.
    static bool nodeLinkCallback(void* user, void* nodeObject, uint32_t* ioIterator, uint32_t* outTargetIndex,
                                 float* outCost, uint32_t* outUserData);
    static bool areaLinkCallback(void* user, void* areaObject, uint32_t* ioIterator, uint32_t* outTargetIndex,
                                 float* outCost, uint32_t* outUserData, bool neighbours);

    KxVector3* getNodePosition(KxVector3* out, const cAIGraph::Node* node, bool worldPos) const;
    cAIGraph::Node* findNodeAt(const KxVector3* pos, bool worldPos);
    cAIGraph::Node* findNodeUnfiltered(bool worldPos, const KxVector3* pos, float depthBelow, float heightAbove,
                                       uint8_t mode);
    void allocateNodes(uint32_t n);
    // Drops transform index; an index past the list changes nothing.
    void removeTransform(uint16_t index);

    // True when the node passes the exclusion mask and the caller's filter.
    bool filterNode(const Node* node, uint32_t filterValue, uint32_t filterIndex, uint32_t filterType,
                    uint32_t filterMask) const;

    void markRegionAABB(bool worldPos, const KxGeomAABB* shape, uint32_t attributeIndex, uint32_t bits, bool set,
                        const KxMatrix44* transform);
    void markRegionCapsule(bool worldPos, const KxGeomCapsule* shape, uint32_t attributeIndex, uint32_t bits, bool set,
                           const KxMatrix44* transform);
    void markRegionOBB(bool worldPos, const KxGeomOBB* shape, uint32_t attributeIndex, uint32_t bits, bool set,
                       const KxMatrix44* transform);
    void markRegionSphere(bool worldPos, const KxGeomSphere* shape, uint32_t attributeIndex, uint32_t bits, bool set,
                          const KxMatrix44* transform);
    void enableLinksInAABB(bool worldPos, const KxGeomAABB* shape, bool enable, const KxMatrix44* transform);
    void enableLinksInCapsule(bool worldPos, const KxGeomCapsule* shape, bool enable, const KxMatrix44* transform);
    void enableLinksInOBB(bool worldPos, const KxGeomOBB* shape, bool enable, const KxMatrix44* transform);
    void enableLinksInSphere(bool worldPos, const KxGeomSphere* shape, bool enable, const KxMatrix44* transform);
    void setNodeLinksEnabled(const cAIGraph::Node* node, bool enable);
    // The graph nodes under a sphere, capsule, box or oriented box; with
    // precise, only those passing the exact test (other shapes: none).
    void gatherNodesInShape(bool worldPos, KxArray* out, const KxGeometry* shape, bool precise);

    // Attribute words are changed under the lock while searches on job
    // threads read them: both sides go through these.
    static uint32_t loadWord(const uint32_t& word);
    static void storeWord(uint32_t& word, uint32_t value);

    Node* mpNode = nullptr;
    uint32_t mNodeNum = 0;
    NodeLink* mpLinkPool = nullptr;
    uint32_t* mpAttributePool = nullptr;
    uint32_t* mpLinkAttributePool = nullptr;
    cAIGraph* mpGraph = nullptr;
    cAIQuadTree* mpQuadTree = nullptr;
    uint32_t* mpExtraPool = nullptr;
    uint8_t mbUseLocalTransform = 0;
    uint8_t mbCountedLinkSwitch = 0;
    bool mEnableWorldOffset = false;
    uint16_t mCurrentTransform = 0;
    uint16_t mNumberOfTransform = 0;
    KxMatrix44* mpTransform = nullptr;
    uint32_t mExcludeAttributeIndex = 0;
    uint32_t mExcludeAttributeMask = 0;
    float mSearchHeight;
    float mSearchDepth;
    KxVector3 mWorldOffset;

protected:
    // The resource a build reads, holding one reference for the build: the
    // same resource under its native type when its attribute bit 3 says it
    // has one, else the resource itself; null when the one to use cannot be
    // had or is not of type (any reference taken is then given back).
    static cResource* takeBuildReference(cResource* resource, const KxDTI& type);

    // The finest level of the quad tree as a sampling grid.
    struct TreeGrid {
        KxVector3 mMin;
        KxVector3 mMax;
        float mWidth;
        float mDepth;
        uint32_t mResolution;
        uint32_t mLevel;
    };

    struct Filter {
        uint32_t mValue;
        uint32_t mIndex;
        uint32_t mType;
        uint32_t mMask;
    };
    // Which quad-tree items a way-point search takes: all as way points,
    // only way points (item value = wayValue) or only low nodes (graph
    // areas).
    enum Level : int { LEVEL_LOW_NODES = 0, LEVEL_WAY_POINTS = 1, LEVEL_ALL = 2 };

    // The candidate a way-point query keeps: the nearest whose region holds
    // the position, else the nearest of all; ties keep the earlier one.
    template <class T>
    struct RegionPick {
        float mBestInside = 3.40282347e+38f;
        float mBestAny = 3.40282347e+38f;
        T* mpInside = nullptr;
        T* mpAny = nullptr;
        int32_t mInsideTag = 0;
        int32_t mAnyTag = 0;

        // True when the candidate was taken as the containing one.
        bool offer(const Node* node, const KxVector3& q, float d, T* candidate, int32_t tag = 0)
        {
            bool inside = false;
            if (node->mpGeometry && node->mpGeometry->testPoint(q) && d < mBestInside) {
                mBestInside = d;
                mpInside = candidate;
                mInsideTag = tag;
                inside = true;
            }
            if (d < mBestAny) {
                mBestAny = d;
                mpAny = candidate;
                mAnyTag = tag;
            }
            return inside;
        }
        T* result() const { return mpInside ? mpInside : mpAny; }
        int32_t resultTag() const { return mpInside ? mInsideTag : mAnyTag; }
    };

    // The ring search of the way-point services around stored position q:
    // a candidate whose region holds q wins over nearer ones without.
    cAIGraph::Node* findWayNode(const KxVector3& q, float depthBelow, float heightAbove, const Filter& filter,
                                float radius, Level level, uint32_t wayValue) const;
    // Finest cells within radius, converted with saturation.
    static int64_t ringLimit(const TreeGrid& grid, float radius);
    // The graph node of a node record; null past the graph.
    cAIGraph::Node* graphNodeOf(const Node* node) const;
    static float distanceSq(const KxVector3& a, const KxVector3& b);
    // The way-point node tests: the node's centre inside the shape.
    bool centreInOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, bool worldPos) const;
    bool centreInAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, bool worldPos) const;
    bool centreInCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, bool worldPos) const;
    bool centreInSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, bool worldPos) const;
    // Deletes the graph, the quad tree, the nodes and their pools.
    void releaseSearchData();
    // Stored position of a position given to a query.
    KxVector3 toStored(const KxVector3& pos, bool worldPos) const;
    // False without a tree of at least one level.
    bool getTreeGrid(TreeGrid* out) const;
    static KxVector3 clampIntoTree(const TreeGrid& grid, const KxVector3& q);
    // The finest cells of ring j around p (ring 1 the whole 3 x 3 block,
    // later rings their border), x outer, z inner; with skipOutside,
    // samples outside the tree box are left out.
    template <class Fn>
    void visitRing(const TreeGrid& grid, const KxVector3& p, int64_t ring, bool skipOutside, Fn&& fn) const
    {
        for (int64_t dx = -ring; dx <= ring; ++dx)
            for (int64_t dz = -ring; dz <= ring; ++dz) {
                if (ring != 1 && dx != -ring && dx != ring && dz != -ring && dz != ring)
                    continue;
                const KxVector3 s{p.x + float(dx) * grid.mWidth, p.y, p.z + float(dz) * grid.mDepth};
                if (skipOutside && (s.x < grid.mMin.x || s.x > grid.mMax.x || s.y < grid.mMin.y || s.y > grid.mMax.y ||
                                    s.z < grid.mMin.z || s.z > grid.mMax.z))
                    continue;
                if (const cAITreeBase::Node* leaf = mpQuadTree->getCell(grid.mLevel, &s))
                    fn(leaf);
            }
    }
    // The finest cells under a stored box, sampled at the cell spacing over
    // the part inside the tree box (one sample on an axis without width).
    template <class Fn>
    void visitBoxCells(const TreeGrid& grid, const KxVector3& min, const KxVector3& max, Fn&& fn) const
    {
        float x0 = 0.0f, z0 = 0.0f;
        const uint32_t nx = sampleCount(min.x, max.x, grid.mMin.x, grid.mMax.x, grid.mWidth, grid.mResolution, &x0);
        const uint32_t nz = sampleCount(min.z, max.z, grid.mMin.z, grid.mMax.z, grid.mDepth, grid.mResolution, &z0);
        for (uint32_t ix = 0; ix < nx; ++ix)
            for (uint32_t iz = 0; iz < nz; ++iz) {
                const KxVector3 s{x0 + float(ix) * grid.mWidth, min.y, z0 + float(iz) * grid.mDepth};
                if (const cAITreeBase::Node* leaf = mpQuadTree->getCell(grid.mLevel, &s))
                    fn(leaf);
            }
    }

private:
    static uint32_t sampleCount(float from, float to, float lo, float hi, float span, uint32_t resolution,
                                float* start);
    KxObject* getGraphObject();
    void setGraphObject(KxObject*) {}

    // Gathers under box, then applies visit to each graph node passing test.
    template <class Test, class Visit>
    void forNodesInBox(bool worldPos, const KxVector3& min, const KxVector3& max, Test&& test, Visit&& visit);
    template <class Visit>
    void visitAABB(bool worldPos, const KxGeomAABB* shape, const KxMatrix44* transform, Visit&& visit);
    template <class Visit>
    void visitCapsule(bool worldPos, const KxGeomCapsule* shape, const KxMatrix44* transform, Visit&& visit);
    template <class Visit>
    void visitOBB(bool worldPos, const KxGeomOBB* shape, const KxMatrix44* transform, Visit&& visit);
    template <class Visit>
    void visitSphere(bool worldPos, const KxGeomSphere* shape, const KxMatrix44* transform, Visit&& visit);
    void markNode(const cAIGraph::Node* node, uint32_t attributeIndex, uint32_t bits, bool set);
};
