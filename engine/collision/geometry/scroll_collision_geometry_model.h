#pragma once
#include <cstdint>

#include "engine/collision/dynamic_sbc.h"

class rGeometry2;
class uGeometry2;
class uModel;
class uScrollCollisionGeometry;

// Scroll collision made from one "geo2" set and carried by an owner model:
// a uGeometry2 places the shapes with the owner and a scroll-collision unit,
// on the move line after this one, takes them every frame. The model waits
// for both an owner and a set before it builds anything, runs after its
// owner and ends once an owner it had is gone. In group mode a group model
// hands it a member unit of its group, which the group owns, as is the set.
class uScrollCollisionGeometryModel : public uScrollCollision {
    KX_DTI_DECLARE(uScrollCollisionGeometryModel)

public:
    uScrollCollisionGeometryModel();
    // Leaves the scroll-collision unit without owner; outside group mode
    // releases the set and deletes the geometry unit.
    ~uScrollCollisionGeometryModel() override;

    void registerProperties(KxPropertyList* list) override;
    // Moves the geometry unit, ends with the owner, and hands the shapes to
    // the scroll-collision unit while the geometry unit is active.
    void move() override;
    // Forwarded to the geometry unit.
    void lateUpdate() override;

    void setResource(rGeometry2* resource);
    rGeometry2* getResource() const { return mpResource; }
    // Accepted only from a model on a lower move line (it moves earlier);
    // others are ignored.
    void setOwnerModel(uModel* owner);
    uModel* getOwnerModel() const { return mpOwnerModel; }
    // Group mode with the group's member unit; the owner as setOwnerModel.
    void setupInGroup(uModel* owner, cUnit* groupModel, uGeometry2* geometryUnit);
    // Makes or refreshes the geometry and scroll-collision units.
    void rebuildUnits();

    uGeometry2* getGeometryUnit() const { return mpGeometryUnit; }
    uScrollCollisionGeometry* getBaseUnit() const { return mpBaseUnit; }
    bool isGroupMode() const { return mFlgGroupMode; }
    bool isOwnerRegistered() const { return mFlgOwnerRegist; }

private:
    // The owner moves earlier: registers it.
    bool acceptOwner(uModel* owner);
    void deleteGeometryUnit();
    KxObject* getResourceObject() const;
    void setResourceObject(KxObject* object);
    KxObject* getGeometryUnitRef() const;
    void setGeometryUnitRef(KxObject*) {}
    KxObject* getBaseUnitRef() const;
    void setBaseUnitRef(KxObject*) {}
    KxObject* getOwnerRef() const;
    void setOwnerRef(KxObject* object);
    KxObject* getParentRef() const { return mpParentUnit; }
    void setParentRef(KxObject*) {}
    bool getActive() const;
    void setActive(bool active);
    bool getDisp() const;
    void setDisp(bool on);
    uint32_t getShapeNum() const;

    rGeometry2* mpResource = nullptr;
    uGeometry2* mpGeometryUnit = nullptr;
    uScrollCollisionGeometry* mpBaseUnit = nullptr;
    bool mFlgOwnerRegist = false;
    uModel* mpOwnerModel = nullptr;
    cUnit* mpParentUnit = nullptr;
    bool mFlgGroupMode = false;
};
