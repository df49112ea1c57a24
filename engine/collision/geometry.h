#pragma once
#include <cstdint>

#include "engine/collision/object_base.h"
#include "engine/math/primitives.h"

class KxGeometry;

namespace nCollision {

// One entry of a collision node: wraps one primitive shape, owned (a private
// copy, LocalAllocate set) or only referenced, and keeps the shape's box for
// the node's box and the quick pair rejection. The node owns its geometries.
class cGeometry : public cObjectBase {
    KX_DTI_DECLARE(cGeometry)

public:
    cGeometry() = default;
    // Releases the shape by the ownership rule.
    ~cGeometry() override;

    void registerProperties(KxPropertyList* list) override;
    // u8 Active, u32 shape type id (0: none) and the shape's own record, 32
    // bytes of GeometryAABB.
    bool read(KxStreamReader& reader, KxStream& stream) override;
    bool write(KxStreamWriter& writer, KxStream& stream) override;
    // An active geometry refreshes its box; an inactive one keeps it.
    void update() override;
    // Activity, the shape (an owned source shape is copied, a referenced one
    // passed on) and the box; nothing for a source that is no geometry.
    void copy(const cObjectBase* source) override;

    // GeometryAABB from the shape; kept without one.
    virtual void updateAABB();
    // Called after a new shape was built or copied in.
    virtual void onGeometryChanged() {}
    // Replaces the shape by a default one of the type code, placed in the
    // old shape's bounding sphere (radius 50 at the origin without one); an
    // owned shape of that type is kept. Null for a code without a class.
    virtual KxGeometry* setGeometryType(uint32_t type);

    // Null releases; copyShape copies into an owned shape (in place when
    // the owned one has the same type), else the shape is referenced.
    void setGeometry(const KxGeometry* shape, bool copyShape);
    // Deletes an owned shape; no shape and not owning afterwards.
    void releaseGeometry();
    KxGeometry* getGeometry() const { return Geometry; }
    const KxAABB& getGeometryAABB() const { return GeometryAABB; }

    KxGeometry* Geometry = nullptr;
    bool LocalAllocate = false;
    KxAABB GeometryAABB{};

private:
    uint32_t getTypeCode() const;
    void setTypeCode(uint32_t type) { setGeometryType(type); }
    KxObject* getShapeObject() const;
    void setShapeObject(KxObject* object);
};

// A geometry with the data game code hangs on a shape: an attribute mask, a
// user id and a user object, owned when AutoDelete is set (or when a record
// read created it).
class cGeometryExpansion : public cGeometry {
    KX_DTI_DECLARE(cGeometryExpansion)

public:
    cGeometryExpansion() = default;
    ~cGeometryExpansion() override;

    void registerProperties(KxPropertyList* list) override;
    // The geometry record; u32 Attribute, u32 UserID, u8 AutoDelete and the
    // user object (u32 type id, 0 for none, then a "QFS" object).
    bool read(KxStreamReader& reader, KxStream& stream) override;
    bool write(KxStreamWriter& writer, KxStream& stream) override;
    // The geometry part, then Attribute, UserID and the user object: an
    // owned one is cloned (and the clone owned), a shared one shared.
    void copy(const cObjectBase* source) override;

    // Deletes the old object when owned and different; AutoDelete is kept.
    void setUserPtr(KxObject* object);
    bool ownsUserPtr() const { return AutoDelete || mbUserLoaded; }

    uint32_t Attribute = 0xFFFFFFFF;
    uint32_t UserID = 0xFFFFFFFF;
    KxObject* mpUserPtr = nullptr;
    bool AutoDelete = false;

private:
    uint32_t getUserPtrAddr() const;
    void releaseUserPtr();

    // The user object was created by read, so this geometry deletes it
    // whatever AutoDelete says.
    bool mbUserLoaded = false;
};

} // namespace nCollision
