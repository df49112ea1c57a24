#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/core/object/object.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

class KxStreamReader;
class KxStreamWriter;

// Shape type number stored in every shape object; fixed by the class's
// constructor. 0 and 12 to 16 name no class.
enum class KxGeomType : uint32_t {
    LINE = 1,
    LINE_SEGMENT = 2,
    RAY = 3,
    PLANE = 4,
    SPHERE = 5,
    CAPSULE = 6,
    AABB = 7,
    OBB = 8,
    CYLINDER = 9,
    CONVEX_HULL = 10,
    TRIANGLE = 11,
    LINE_SEGMENT4 = 17,
    AABB4 = 18,
    LINE_SWEPT_SPHERE = 19,
    PLANE_XZ = 20,
    RAY_Y = 21,
};

// Root of the collision shape classes. A shape holds its type number and one
// primitive record; a pair question is asked of the first shape with the
// partner as argument: the dispatchers (test, contact, pushOutXZ, sweep,
// sweepBoth) read the partner's type number and call this shape's operation
// for that partner kind with the partner's record. Every operation answers
// false until a class overrides it, so an unsupported pair means no contact.
// Shapes are created by their type records, by class-level new (COLLISION
// memory, 16-byte aligned) or on the stack; they own nothing.
class KxGeometry : public KxObject {
    KX_DTI_DECLARE(KxGeometry)

public:
    ~KxGeometry() override;
    void registerProperties(KxPropertyList* list) override;

    // Stream form: the record's floats in the class's order.
    virtual void read(KxStreamReader* reader);
    virtual void write(KxStreamWriter* writer) const;
    virtual void getAABB(KxVector3* min, KxVector3* max) const;
    // Centre in x, y, z and radius in w.
    virtual KxVector4 getBoundingSphere() const;
    virtual bool isDegenerate() const;
    // This shape becomes source (a shape of the same class) transformed by m.
    virtual void transform(const KxGeometry& source, const KxMatrix44& m);
    // Copies the record of source, a shape of the same class.
    virtual void copy(const KxGeometry& source);

    // Overlap group, one operation per partner kind; true when the two touch.
    virtual bool testCylinder(const KxCylinder& partner) const;
    virtual bool testTriangle(const KxTriangle& partner) const;
    virtual bool testPlaneXZ(const KxPlaneXZ& partner) const;
    virtual bool testPlane(const KxPlane& partner) const;
    virtual bool testOBB(const KxOBB& partner) const;
    virtual bool testAABB(const KxAABB& partner) const;
    virtual bool testCapsule(const KxCapsule& partner) const;
    virtual bool testSphere(const KxSphere& partner) const;
    virtual bool testLineSegment(const KxLineSegment& partner) const;
    virtual bool testRay(const KxRay& partner) const;
    virtual bool testLine(const KxLine& partner) const;
    virtual bool testPoint(const KxVector3& point) const;

    // Contact group: as the overlap group, out (may be null) filled for this shape.
    virtual bool contactTriangle(const KxTriangle& partner, KxContactInfo* out) const;
    virtual bool contactPlaneXZ(const KxPlaneXZ& partner, KxContactInfo* out) const;
    virtual bool contactPlane(const KxPlane& partner, KxContactInfo* out) const;
    virtual bool contactOBB(const KxOBB& partner, KxContactInfo* out) const;
    virtual bool contactAABB(const KxAABB& partner, KxContactInfo* out) const;
    virtual bool contactCapsule(const KxCapsule& partner, KxContactInfo* out) const;
    virtual bool contactSphere(const KxSphere& partner, KxContactInfo* out) const;
    virtual bool contactLineSegment(const KxLineSegment& partner, KxContactInfo* out) const;
    virtual bool contactRay(const KxRay& partner, KxContactInfo* out) const;
    virtual bool contactLine(const KxLine& partner, KxContactInfo* out) const;
    virtual bool contactPoint(const KxVector3& point, KxContactInfo* out) const;

    // Horizontal push-out group: how far and where in the XZ plane the pair
    // moves apart.
    virtual bool pushOutXZOBB(const KxOBB& partner, KxContactInfo* out) const;
    virtual bool pushOutXZAABB(const KxAABB& partner, KxContactInfo* out) const;
    virtual bool pushOutXZCapsule(const KxCapsule& partner, KxContactInfo* out) const;
    virtual bool pushOutXZSphere(const KxSphere& partner, KxContactInfo* out) const;

    // Moving group: this shape displaced by move against the resting partner.
    virtual bool sweepTriangle(const KxTriangle& partner, const KxVector3& move, KxContactInfo* out) const;
    virtual bool sweepPlaneXZ(const KxPlaneXZ& partner, const KxVector3& move, KxContactInfo* out) const;
    virtual bool sweepPlane(const KxPlane& partner, const KxVector3& move, KxContactInfo* out) const;
    virtual bool sweepOBB(const KxOBB& partner, const KxVector3& move, KxContactInfo* out) const;
    virtual bool sweepAABB(const KxAABB& partner, const KxVector3& move, KxContactInfo* out) const;
    virtual bool sweepCapsule(const KxCapsule& partner, const KxVector3& move, KxContactInfo* out) const;
    virtual bool sweepSphere(const KxSphere& partner, const KxVector3& move, KxContactInfo* out) const;

    // Both-moving group: this shape and the partner move during one step.
    virtual bool sweepBothCapsule(const KxCapsule& partner, const KxVector3& move, const KxVector3& partnerMove,
                                  KxContactInfo* out, KxContactInfo* partnerOut) const;
    virtual bool sweepBothSphere(const KxSphere& partner, const KxVector3& move, const KxVector3& partnerMove,
                                 KxContactInfo* out, KxContactInfo* partnerOut) const;

    // ---- Dispatchers ----

    bool test(const KxGeometry& other) const;
    bool contact(const KxGeometry& other, KxContactInfo* out) const;
    // contact, but only against sphere, capsule, swept sphere, box and
    // oriented box partners; false for every other kind.
    bool contactConvex(const KxGeometry& other, KxContactInfo* out) const;
    bool pushOutXZ(const KxGeometry& other, KxContactInfo* out) const;
    // A line, segment or ray partner becomes the moving shape (it is a path
    // itself); two such probes answer false.
    bool sweep(const KxGeometry& other, const KxVector3& move, KxContactInfo* out) const;
    bool sweepBoth(const KxGeometry& other, const KxVector3& moveThis, const KxVector3& moveOther,
                   KxContactInfo* outThis, KxContactInfo* outOther) const;

    uint32_t getType() const { return mType; }

    // A new shape of the class the type number names, with that class's default
    // record; the caller owns it. Null for a number that names no class, for
    // the horizontal plane, the vertical ray and the convex hull, and when the
    // allocation fails.
    static KxGeometry* createByType(uint32_t type);

    // Where a shape class keeps its primitive record: on the first 16-byte
    // boundary after the header, except the horizontal plane's single float,
    // which follows mType directly.
    static constexpr std::size_t kRecordOffset = 16;
    static constexpr std::size_t kPlaneXZOffset = sizeof(void*) + sizeof(uint32_t);

protected:
    explicit KxGeometry(uint32_t type) : mType(type) {}
    KxGeometry(const KxGeometry&) = default;
    KxGeometry& operator=(const KxGeometry&) = default;

    uint32_t mType;

private:
    // The selection of sweep for one partner, without the probe exchange.
    bool sweepSelect(const KxGeometry& other, const KxVector3& move, KxContactInfo* out) const;
    // The solver path of a convex-hull partner for this shape's type.
    bool isConvexPathType() const;

    template <class Record>
    static const Record& recordOf(const KxGeometry& shape)
    {
        constexpr std::size_t offset = std::is_same_v<Record, KxPlaneXZ> ? kPlaneXZOffset : kRecordOffset;
        return *reinterpret_cast<const Record*>(reinterpret_cast<const std::byte*>(&shape) + offset);
    }
};

// A shape the convex solvers can handle through its support points. Adds the
// solvers' collision margin.
class KxGeomConvex : public KxGeometry {
    KX_DTI_DECLARE(KxGeomConvex)

public:
    static constexpr float kDefaultMargin = 0.04f;

    void registerProperties(KxPropertyList* list) override;

    // getSupport plus the margin along the normalised direction.
    virtual KxVector3 getSupportMargin(const KxVector3& dir) const;
    // getSupportCore plus the margin along the normalised direction.
    virtual KxVector3 getSupportCoreMargin(const KxVector3& dir) const;
    // The point of the shape farthest along dir, margin left out.
    virtual KxVector3 getSupport(const KxVector3& dir) const;
    virtual KxVector3 getSupportCore(const KxVector3& dir) const;
    virtual KxVector3 getCenter() const;
    virtual void setMargin(float margin);
    virtual float getMargin() const;
    virtual void scale(float factor);
    virtual void translate(const KxVector3& offset);

protected:
    explicit KxGeomConvex(uint32_t type) : KxGeometry(type) {}
    KxGeomConvex(const KxGeomConvex&) = default;
    KxGeomConvex& operator=(const KxGeomConvex&) = default;

    float mMargin = kDefaultMargin;
};

namespace KxGeometryStream {

// The stream form's float sequences, shared by the shape classes.
void readFloats(KxStreamReader* reader, float* values, uint32_t count);
void writeFloats(KxStreamWriter* writer, const float* values, uint32_t count);
// Two vectors interleaved: a[i], b[i] for i = 0..3.
void readPair(KxStreamReader* reader, KxVector3& a, KxVector3& b);
void writePair(KxStreamWriter* writer, const KxVector3& a, const KxVector3& b);

} // namespace KxGeometryStream
