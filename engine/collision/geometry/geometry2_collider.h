#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/geometry/geometry2_base.h"
#include "engine/collision/node.h"
#include "engine/core/base/array.h"
#include "engine/math/vector.h"

class cColliderGeometryParam;
class cColliderNodeParam;
class uGeometry2;

// Makes a geometry unit take part in node-against-node collision: the
// collider's node holds copies of the unit's world shapes, is registered
// every frame as active and/or passive, and the contacts the collision
// system reports come back into lists per registration pass and thread
// slot, which the owner reads before the next move. How it takes part
// comes from a cColliderNodeParam on the unit's array, or from the
// collider's own defaults.
class uGeometry2Collider : public uGeometry2Base {
    KX_DTI_DECLARE(uGeometry2Collider)

public:
    // Called before each registration pass and on the finish event.
    using OwnerNotify = void (*)(cUnit* owner, sCollision::Node* node);

    // One contact of an active test of the collider's node.
    class cContactInfo : public KxObject {
        KX_DTI_DECLARE(cContactInfo)

    public:
        cContactInfo() = default;
        void registerProperties(KxPropertyList* list) override;

        sCollision::Node* mpHitActiveNode = nullptr;
        sCollision::Node* mpHitPassiveNode = nullptr;
        uint32_t mHitActiveNodeGeometryIndex = 0xFFFFFFFF;
        uint32_t mHitPassiveNodeGeometryIndex = 0xFFFFFFFF;
        KxVector3 mPos{};
        KxVector3 mNormal{};
        float mDistance = 3.4028235e38f;
        float mToi = 0.0f;
        bool mbFind = false;

    private:
        KxObject* getActiveRef() const { return mpHitActiveNode; }
        void setActiveRef(KxObject*) {}
        KxObject* getPassiveRef() const { return mpHitPassiveNode; }
        void setPassiveRef(KxObject*) {}
    };

    // The user object of each geometry of the node that came with a
    // geometry parameter record.
    class cNodeGeometryInfo : public KxObject {
        KX_DTI_DECLARE(cNodeGeometryInfo)

    public:
        cNodeGeometryInfo() = default;
        void registerProperties(KxPropertyList* list) override;

        nCollision::cGeometry* mpRegistGeometry = nullptr;
        cColliderGeometryParam* mpRegistGeometryParam = nullptr;
    };

    uGeometry2Collider();
    // Frees the contact lists; the node goes with the collider.
    ~uGeometry2Collider() override;

    void registerProperties(KxPropertyList* list) override;
    // Ends with a dead owner; otherwise clears the last frame's contacts
    // and registers the node.
    void move() override;
    const char* getName() override { return "uGeometry2Collider"; }

    void setAttachGeometry(uGeometry2* geometry);
    uGeometry2* getAttachGeometry() const { return mpAttachGeometry; }
    // The node again from the attached unit; empty without one.
    void attach();
    // Deletes every contact; the lists keep their storage.
    void clearContacts();

    // What registration uses.
    uint32_t getType() const;
    uint32_t getActiveUseFunctionID() const;
    bool usesActive() const;
    bool usesPassive() const;
    // The group the node gets when the record names none: unique to this
    // collider.
    uint32_t getOwnGroup() const { return mOwnGroup; }

    // Pass p's list of thread slot s; null when there is none.
    KxArray* getContactList(uint32_t pass, uint32_t slot) const;
    uint32_t getContactPassNum() const { return mHitNodeArrayArray.getLength(); }

    // The node's before-pass and contact callbacks (public for the tests).
    void onBeforePass();
    void onContact(uint32_t event, sCollision::Node* node, sCollision::Node* other, KxContactInfo* contact,
                   uint32_t userValue, uint32_t reserved, uint32_t index, uint32_t otherIndex, uint32_t reserved2);

    cUnit* mpOwner = nullptr;
    OwnerNotify mpOwnerNotify = nullptr;
    sCollision::Node mColliderNode;
    cColliderNodeParam* mpRegistNodeParam = nullptr;
    KxArray mHitNodeArrayArray;
    bool mFlgForceRegistActive = false;
    bool mFlgForceRegistPassive = false;
    bool mFlgUseResourceType = false;
    uint32_t mDefaultType = 0xFFFFFFFF;
    bool mFlgUseResourceAttribute = false;
    uint32_t mDefaultAttribute = 0xFFFFFFFF;
    bool mFlgUseResourceActiveUseFunctionID = false;
    uint32_t mDefaultActiveUseFunctionID = 1;

private:
    // Copies the attached unit's world shapes into the node's geometries.
    void refreshShapes();
    void setGeometryFrom(uint32_t i, const KxGeometry* shape, KxObject* param);
    KxObject* getOwnerRef() const { return mpOwner; }
    void setOwnerRef(KxObject* object);
    KxObject* getAttachRef() const;
    void setAttachRef(KxObject* object);
    KxObject* getParamRef() const;
    void setParamRef(KxObject*) {}

    uGeometry2* mpAttachGeometry = nullptr;
    uint32_t mOwnGroup;
};
