#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/collision/collision_node_object.h"
#include "engine/collision/collision_system.h"

// The node object that units hand to the collision system for moving
// collision. By default its group is its own address, so it shares its group
// with no other node; owners that want a set of nodes not to collide with
// each other give them one common Group. The owner's contact callback hears
// of contacts in which this node was the passive side. Owners create nodes
// (through allocate or their type record) and own them.
class sCollision::Node : public nCollision::cCollisionNodeObject {
    KX_DTI_DECLARE(Node)

public:
    // The event callback of active tests and the contact callback of
    // passive nodes: event, node, other node, contact, user value, a
    // reserved word (0), this node's geometry index, the other node's, a
    // reserved word (0).
    using EventFunc = void (KxObject::*)(uint32_t event, Node* node, Node* other, KxContactInfo* contact,
                                         uint32_t userValue, uint32_t reserved, uint32_t index, uint32_t otherIndex,
                                         uint32_t reserved2);
    // Whether the pair of nodes is tested: node, other node, user value.
    using NodeFilterFunc = bool (KxObject::*)(Node* node, Node* other, uint32_t userValue);
    // Whether the geometry pair is tested; false ends the test of the two
    // nodes: node, other node, index, other index, user value.
    using GeometryFilterFunc = bool (KxObject::*)(Node* node, Node* other, uint32_t index, uint32_t otherIndex,
                                                  uint32_t userValue);

    Node();
    // With a source shape, geometry 0 holds a copy of it with the attribute,
    // user id and user object (not owned).
    Node(const KxGeometry* source, uint32_t attribute, uint32_t userID, KxObject* userPtr);
    ~Node() override = default;

    void registerProperties(KxPropertyList* list) override;
    // The node object's copy and the contact callback; nothing for a
    // source that is no system node.
    void copy(const nCollision::cObjectBase* source) override;

    void setOwner(KxObject* owner, EventFunc contactCallback);
    // Calls the contact callback on the owner when both are set.
    void notifyContact(uint32_t event, Node* other, uint32_t userValue, KxContactInfo* contact, uint32_t reserved,
                       uint32_t index, uint32_t otherIndex, uint32_t reserved2);

    // Memory for a node (or a node subclass) from the node's allocator.
    static void* allocate(std::size_t size, std::size_t alignment);

    EventFunc mContactCallback = nullptr;
};
