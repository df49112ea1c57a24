#pragma once
#include <cstdint>

#include "engine/collision/dynamic_sbc.h"
#include "engine/math/collision_util/array_ex.h"

class rGeometry2Group;
class uGeometry2Group;
class uModel;
class uScrollCollisionGeometryModel;

// Scroll collision from every set of a "geog" group, carried by an owner
// model: a geometry group unit places the sets and one geometry model per
// set, in group mode, hands them to scroll-collision units. Owns the group
// unit and the models and holds one reference on the group resource.
class uScrollCollisionGeometryGroupModel : public uScrollCollision {
    KX_DTI_DECLARE(uScrollCollisionGeometryGroupModel)

public:
    uScrollCollisionGeometryGroupModel();
    ~uScrollCollisionGeometryGroupModel() override;

    void registerProperties(KxPropertyList* list) override;
    // After its owner: moves the group unit, then every geometry model;
    // ends with the owner.
    void move() override;
    // Forwarded to the group unit, then every geometry model.
    void postMove() override;
    void lateUpdate() override;

    void setResource(rGeometry2Group* resource);
    rGeometry2Group* getResource() const { return mpResource; }
    // Accepted only from a model on a lower move line; others are ignored.
    void setOwnerModel(uModel* owner);
    uModel* getOwnerModel() const { return mpOwnerModel; }
    // Makes or refreshes the group unit and the geometry models.
    void rebuild();

    uGeometry2Group* getGroupUnit() const { return mpGroupUnit; }
    uint32_t getModelNum() const { return mModelList.getLength(); }
    // Null past the count.
    uScrollCollisionGeometryModel* getModel(uint32_t i) const;
    bool isOwnerRegistered() const { return mFlgOwnerRegist; }

private:
    bool hasMembers() const;
    void deleteUnits();
    KxObject* getResourceObject() const;
    void setResourceObject(KxObject* object);
    KxObject* getGroupUnitRef() const;
    void setGroupUnitRef(KxObject*) {}
    KxObject* getOwnerRef() const;
    void setOwnerRef(KxObject* object);

    rGeometry2Group* mpResource = nullptr;
    uGeometry2Group* mpGroupUnit = nullptr;
    KxCollisionUtil::KxArrayEx mModelList;
    bool mFlgOwnerRegist = false;
    uModel* mpOwnerModel = nullptr;
};
