#pragma once
#include <cstdint>

#include "engine/collision/node.h"

// One active test: the node whose geometries are tested against a node
// list, and the owner on which the event callback and the optional filters
// are called, with the user value and the test mode of the node test (0-4).
// Node lists pool these records.
class sCollision::ActiveNodeInfo : public KxObject {
    KX_DTI_DECLARE(ActiveNodeInfo)

public:
    ActiveNodeInfo() = default;
    ~ActiveNodeInfo() override = default;

    Node* mpNode = nullptr;
    KxObject* mpOwner = nullptr;
    Node::EventFunc mCallback = nullptr;
    Node::NodeFilterFunc mNodeFilter = nullptr;
    Node::GeometryFilterFunc mGeometryFilter = nullptr;
    uint32_t mUserValue = 0;
    uint32_t mTestMode = 1;
};

// An active test that stays in its list from step to step until removed.
class sCollision::ColliderActiveNodeInfo : public ActiveNodeInfo {
    KX_DTI_DECLARE(ColliderActiveNodeInfo)

public:
    ColliderActiveNodeInfo() = default;

    uint32_t mReserved = 0;
    int32_t mId = -1;
    // The node's box is recomputed each step.
    bool mbUpdateBounds = true;
};

// A passive node that stays in its list from step to step until removed;
// in tree mode it has a leaf in the list's passive tree.
class sCollision::ColliderPassiveNodeInfo : public KxObject {
    KX_DTI_DECLARE(ColliderPassiveNodeInfo)

public:
    ColliderPassiveNodeInfo() = default;
    ~ColliderPassiveNodeInfo() override = default;

    uint32_t mReserved = 0;
    int32_t mId = -1;
    Node* mpNode = nullptr;
    bool mbUpdateBounds = true;
    void* mpLeaf = nullptr;
};
