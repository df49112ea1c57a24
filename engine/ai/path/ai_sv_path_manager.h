#pragma once
#include <cstdint>

#include "engine/ai/path/ai_graph.h"
#include "engine/ai/system/ai_service.h"
#include "engine/core/base/array.h"
#include "engine/math/collision_util/liner_tree.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

class cAISvPathFinding;
class KxGeomAABB;
class KxGeomCapsule;
class KxGeomOBB;
class KxGeomSphere;
class uCoord;

// Joins separately built parts of walkable ground into one search space.
// Parts riding on units that move are placed in a tree by their world
// boxes; a part that comes to rest links its connection nodes to the
// nearest nodes of the other parts, and a part that moves again cuts them.
// The owner fills the services and parts.
class cAISvPathManager : public cAIService {
    KX_DTI_DECLARE(cAISvPathManager)

public:
    class ServiceInfo : public KxObject {
        KX_DTI_DECLARE(ServiceInfo)

    public:
        ServiceInfo() = default;
        ~ServiceInfo() override;
        ServiceInfo(const ServiceInfo&) = delete;
        ServiceInfo& operator=(const ServiceInfo&) = delete;

        void registerProperties(KxPropertyList* list) override;
        // Link iterator over a path-finding node, in the graph's callback
        // form.
        virtual bool nextLink(const void* nodeObject, uint32_t* ioIterator, uint32_t* outTarget, float* outCost,
                              uint32_t* outUserData);

        cAISvPathFinding* mpPath = nullptr;
        uint32_t mReserved = 0;

    private:
        KxObject* getPathObject();
        void setPathObject(KxObject*) {}
    };

    class PartsInfo : public KxObject {
        KX_DTI_DECLARE(PartsInfo)

    public:
        // The two links a connection node lends: the own-side one hangs on
        // the partner node, the partner-side one on the own node.
        struct NodeRecord {
            cAIGraph::Link mOwnLink{};
            cAIGraph::Link mPartnerLink{};
        };

        PartsInfo();
        ~PartsInfo() override;
        PartsInfo(const PartsInfo&) = delete;
        PartsInfo& operator=(const PartsInfo&) = delete;

        void registerProperties(KxPropertyList* list) override;
        // Allocates the node records and connection indices (zeroed).
        void allocate(uint16_t nodes, uint16_t connects);
        void updateConnect(cAISvPathManager* manager);
        void connectAll(cAISvPathManager* manager);
        // Cuts the links whose partner lies in part partIndex.
        void unlinkPart(uint32_t partIndex);
        void unlinkAll();

        bool mKill = false;
        bool mMovement = false;
        bool mMove = true;
        uint8_t mServiceID = 0;
        uint16_t mNumberOfNode = 0;
        uint16_t mNumberOfConnect = 0;
        uint32_t mMatrixID = 0;
        NodeRecord* mpNode = nullptr;
        uint32_t* mpConnect = nullptr;
        cAIGraph* mpGraph = nullptr;
        KxAABB mAABB;
        uCoord* mpUnit = nullptr;
        KxVector3 mLastPos;
        KxVector3 mLastAngle;
        KxCollisionUtil::KxLinerTree::cRegistHandle mTreeEntry;

    private:
        void connectNode(cAISvPathManager* manager, NodeRecord& record, cAIGraph::Node* own);
        void cutNode(NodeRecord& record, cAIGraph::Node* own);
        void storePose();
    };

    cAISvPathManager();
    ~cAISvPathManager() override;
    cAISvPathManager(const cAISvPathManager&) = delete;
    cAISvPathManager& operator=(const cAISvPathManager&) = delete;

    void update() override;
    virtual KxVector4* getNodePosition(KxVector4* out, const cAIGraph::Node* node);
    virtual bool testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, cAISvPathFinding* service);
    virtual bool testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, cAISvPathFinding* service);
    virtual bool testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, cAISvPathFinding* service);
    virtual bool testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, cAISvPathFinding* service);

    cAIGraph::Node* findNodeAt(const KxVector3* pos, bool flag);
    cAIGraph::Node* findNode(const KxVector3* pos, uint32_t mode);
    bool rebuild();
    // Replaces the service table with n empty entries.
    void allocateServices(uint16_t n);
    PartsInfo* getPart(uint32_t index) const { return static_cast<PartsInfo*>(mPartsArray.get(index)); }
    cAISvPathFinding* getService(uint8_t id) const;

    uint32_t mTotalNumberOfNode = 0;
    uint16_t mNumberOfService = 0;
    ServiceInfo** mpServiceInfo = nullptr;
    KxArray mPartsArray;
    KxCollisionUtil::KxLinerTree mLinerTree;
    KxCollisionUtil::KxLinerTree::cQueryCallback mQueryCallback;
    bool mAutoKill = false;
    bool mDeferredConnect = false;
    bool mRebuildRequest = false;

private:
    static int32_t collectPart(void* context, const KxAABB& box, KxObject* object, void* argument);
    void removeKilled();
    void placeMoving(bool setupTree);
    static KxAABB worldBox(const PartsInfo& part);
};

// The navigation-mesh variant: node positions and triangle overlap tests.
class cAISvNavPathManager : public cAISvPathManager {
    KX_DTI_DECLARE(cAISvNavPathManager)

public:
    KxVector4* getNodePosition(KxVector4* out, const cAIGraph::Node* node) override;
    bool testNodeOBB(const cAIGraph::Node* node, const KxGeomOBB* obb, cAISvPathFinding* service) override;
    bool testNodeAABB(const cAIGraph::Node* node, const KxGeomAABB* aabb, cAISvPathFinding* service) override;
    bool testNodeCapsule(const cAIGraph::Node* node, const KxGeomCapsule* capsule, cAISvPathFinding* service) override;
    bool testNodeSphere(const cAIGraph::Node* node, const KxGeomSphere* sphere, cAISvPathFinding* service) override;
};
