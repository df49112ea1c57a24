#pragma once
#include <cstdint>

#include "engine/ai/navdata/ai_way_point.h"
#include "engine/ai/navdata/ai_way_point_expand.h"
#include "engine/ai/system/ai_service.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// A service holding one way-point network and turning its nodes into the
// candidate records of the position pick. Created by the AI system from its
// type record; holds a reference to its network unless the network was
// taken from an expansion resource.
class cAISvWayPoint : public cAIService {
    KX_DTI_DECLARE(cAISvWayPoint)

public:
    // One candidate: node number, position (fourth word 0), attribute words
    // and, from the expansion service, the node's expansion record.
    struct NodeRecord {
        uint32_t mNodeNumber = 0;
        KxVector4 mPos{};
        uint32_t mZero = 0;
        uint32_t mNumberOfAttribute = 0;
        uint32_t* mpAttribute = nullptr;
        rAIWayPointExpand::ExpandInfo* mpExpandInfo = nullptr;
    };
    using NodeRecordFn = void (*)(cAISvWayPoint* service, NodeRecord* record, rAIWayPoint::Node* node);

    cAISvWayPoint();
    ~cAISvWayPoint() override;
    cAISvWayPoint(const cAISvWayPoint&) = delete;
    cAISvWayPoint& operator=(const cAISvWayPoint&) = delete;

    // Origin exactly zero: the offset moves by delta; otherwise it becomes
    // origin.
    void moveWorldOffset(const KxVector3* delta, const KxVector3* origin) override;

    void getNodeRecord(NodeRecord* record, rAIWayPoint::Node* node) { mpNodeRecordFunc(this, record, node); }
    static void makeNodeRecord(cAISvWayPoint* service, NodeRecord* record, rAIWayPoint::Node* node);
    // Serves way, holding a reference to it (the previous one is released).
    void setWayPoint(rAIWayPoint* way);

    rAIWayPoint* mpWayPoint = nullptr;
    uint8_t mUseMatrix = 0;
    KxMatrix44 mMatrix;
    KxVector3 mWorldOffset{};
    NodeRecordFn mpNodeRecordFunc = &cAISvWayPoint::makeNodeRecord;
};

// The way-point service over an expansion resource: its records carry the
// expansion record a node names. The game registers one per stage for its
// cover points.
class cAISvWayPointExpand : public cAISvWayPoint {
    KX_DTI_DECLARE(cAISvWayPointExpand)

public:
    cAISvWayPointExpand();
    ~cAISvWayPointExpand() override;

    void registerProperties(KxPropertyList* list) override;
    static void makeNodeRecord(cAISvWayPoint* service, NodeRecord* record, rAIWayPoint::Node* node);
    // Serves resource and its network (held by the resource, not by a
    // reference of this service); the previous resource is released once.
    void setWayPointExpand(rAIWayPointExpand* resource);

    rAIWayPointExpand* mpWayPointExpand = nullptr;
    uint8_t mIsBorrowedWayPoint = 0;

private:
    void dropWayPoint();
    KxObject* getExpandObject() { return mpWayPointExpand; }
    void setExpandObject(KxObject*) {}
};
