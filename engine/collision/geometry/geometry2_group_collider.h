#pragma once
#include <cstdint>

#include "engine/collision/geometry/geometry2_base.h"
#include "engine/collision/owner_system.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision_util/array_ex.h"

class uGeometry2Collider;
class uGeometry2Group;

// One geometry collider per member of a geometry group, each attached to
// its member and moved (so registered) together. Owns its colliders; the
// group is not owned.
class uGeometry2GroupCollider : public uGeometry2Base {
    KX_DTI_DECLARE(uGeometry2GroupCollider)

public:
    uGeometry2GroupCollider();
    ~uGeometry2GroupCollider() override;

    void registerProperties(KxPropertyList* list) override;
    // Ends with a dead owner; otherwise moves the colliders and resets the
    // second contact summary every other move.
    void move() override;
    void draw(cDraw* list) override;
    const char* getName() override { return "uGeometry2GroupCollider"; }

    void setGroupUnit(uGeometry2Group* group);
    uGeometry2Group* getGroupUnit() const { return mpGeometryGroupUnit; }
    // Null is ignored; every collider works for the owner too.
    void setOwner(KxObject* owner);
    // Matches the colliders to the group's members.
    void rebuild();

    uint32_t getColliderNum() const { return mNodeArray.getLength(); }
    // Null past the count and for a collider that could not be made.
    uGeometry2Collider* getCollider(uint32_t i) const;

    nCollisionUtil::cOwnerSystem mOwnerSystem;
    bool mFlgRegistCollider = true;
    KxCollisionUtil::KxArrayEx mNodeArray;
    KxContactInfo mContactA;
    KxContactInfo mContactB;
    uint32_t mFrameCounter = 0;
    float mScale = 1.0f;
    KxVector3 mVector{};

private:
    // Collider i is attached to member i for every member.
    bool attachedToMembers() const;
    cUnit* getOwnerUnit() const;
    KxObject* getGroupRef() const;
    void setGroupRef(KxObject* object);

    uGeometry2Group* mpGeometryGroupUnit = nullptr;
};
