#pragma once
#include <cstdint>

#include "engine/collision/geometry/geometry2_base.h"
#include "engine/collision/owner_system.h"
#include "engine/collision/scroll/geometry2.h"

class uModel;

// Puts the geometries of one "geo2" set into the world: the unit's array is
// a copy of the set's, carried by the owner when there is one (a model's
// joints place the shapes) and ended with it. A geometry group makes one
// per member set; colliders and scroll-collision models read its shapes.
// The unit holds one reference on its set unless the set belongs to a
// group resource, which keeps it alive instead.
class uGeometry2 : public uGeometry2Base {
    KX_DTI_DECLARE(uGeometry2)

public:
    uGeometry2();
    // Releases a set it counted; the array goes with the unit.
    ~uGeometry2() override;

    void registerProperties(KxPropertyList* list) override;
    // Keeps the array up to date while the owner lives; kills the unit once
    // the owner is gone.
    void move() override;
    const char* getName() override { return "uGeometry2"; }
    // Unowned units only: a zero origin puts the authored shapes back (by
    // position, where the kinds agree), any other moves every shape.
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    void setResource(rGeometry2* resource);
    rGeometry2* getResource() const { return mpRGeometry2; }
    // Null is ignored. The array's shapes follow a model owner's joints.
    void setOwner(KxObject* owner);
    KxObject* getOwner() const { return mOwnerSystem.mpOwner; }
    bool hasOwner() const { return mOwnerSystem.mRegistOwner; }
    // The array again from the set; nothing without a set or its data.
    virtual void rebuild();

    // The array's activity switch.
    bool isGeometryActive() const { return mGeometryArray.isActive(); }
    void setGeometryActive(bool active) { mGeometryArray.setActive(active); }
    uint32_t getGeometryNum() const { return mGeometryArray.getGeometryNum(); }
    // Geometry i's world shape and parameter object; null past the count.
    KxGeometry* getGeometryShape(uint32_t i) const;
    KxObject* getGeometryParam(uint32_t i) const { return mGeometryArray.getGeometryAddonObject(i); }
    // The parameter object of the whole array.
    KxObject* getNodeParam() const { return mGeometryArray.getAddonObject(); }
    const rGeometry2::cGeometryArray& getGeometryArray() const { return mGeometryArray; }
    rGeometry2::cGeometryArray& getGeometryArray() { return mGeometryArray; }

    nCollisionUtil::cOwnerSystem mOwnerSystem;
    rGeometry2::cGeometryArray mGeometryArray;
    // The group unit that made this one; not owned.
    cUnit* mpGeometryGroupUnit = nullptr;

private:
    // The owner as a model, or null.
    uModel* getOwnerModel() const;
    // The set's array copied in, handed the owner and brought up to date.
    void applyResource();
    KxObject* getResourceObject() const;
    void setResourceObject(KxObject* object);
    KxObject* getParentObject() const { return mpGeometryGroupUnit; }
    void setParentObject(KxObject* object);
    bool getActive() const { return isGeometryActive(); }
    void setActiveValue(bool active) { setGeometryActive(active); }
    bool getDisp() const { return false; }
    void setDisp(bool) {}
    uint32_t getNum() const { return getGeometryNum(); }

    rGeometry2* mpRGeometry2 = nullptr;
};
