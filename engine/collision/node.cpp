#include "engine/collision/node.h"

#include "engine/core/memory/allocator.h"

KX_DTI_DEFINE_RECORD(sCollision::Node, "sCollision::Node", nCollision::cCollisionNodeObject, 0, 0,
                     KxDTIFor<sCollision::Node>)

sCollision::Node::Node()
{
    Group = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
}

sCollision::Node::Node(const KxGeometry* source, uint32_t attribute, uint32_t userID, KxObject* userPtr) : Node()
{
    if (source)
        setGeometryAt(source, 0, attribute, userID, userPtr, true, false);
}

void sCollision::Node::registerProperties(KxPropertyList* list)
{
    cCollisionNodeObject::registerProperties(list);
}

void sCollision::Node::copy(const nCollision::cObjectBase* source)
{
    if (!source || !source->isKindOf(&Node::DTI()))
        return;
    cCollisionNodeObject::copy(source);
    mContactCallback = static_cast<const Node*>(source)->mContactCallback;
}

void sCollision::Node::setOwner(KxObject* owner, EventFunc contactCallback)
{
    Owner = owner;
    mContactCallback = contactCallback;
}

void sCollision::Node::notifyContact(uint32_t event, Node* other, uint32_t userValue, KxContactInfo* contact,
                                     uint32_t reserved, uint32_t index, uint32_t otherIndex, uint32_t reserved2)
{
    KxObject* owner = Owner;
    const EventFunc callback = mContactCallback;
    if (owner && callback)
        (owner->*callback)(event, this, other, contact, userValue, reserved, index, otherIndex, reserved2);
}

void* sCollision::Node::allocate(std::size_t size, std::size_t alignment)
{
    const KxDTI& record = DTI();
    return record.getAllocator()->allocate(static_cast<uint32_t>(size), static_cast<uint32_t>(alignment),
                                           record.getID());
}
