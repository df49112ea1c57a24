#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"
#include "engine/math/quaternion.h"

class KxGeometry;
class KxStreamReader;
class KxStreamWriter;

namespace nZone {

// Kind codes of the zone shapes, as stored with each element in "zon" files.
enum ShapeKind : uint32_t {
    SHAPE_BASE = 0,
    SHAPE_AREA = 1,
    SHAPE_AABB = 2,
    SHAPE_OBB = 3,
    SHAPE_SPHERE = 4,
    SHAPE_CAPSULE = 5,
    SHAPE_CYLINDER = 6,
    SHAPE_POINT = 7,
    SHAPE_LINE = 8,
    SHAPE_PANEL = 9,
    SHAPE_CONE = 10,
    SHAPE_GLOBAL = 11,
};

// The volume of a zone. The base kind contains nothing; every other kind
// overrides the operations it answers. Queries keep no state, so checks on
// several threads may read one shape at once. "out" operations take a shape
// of the same kind and write only the kind's own members.
class ShapeInfoBase : public KxObject {
    KX_DTI_DECLARE(ShapeInfoBase)

public:
    ShapeInfoBase() = default;
    ~ShapeInfoBase() override;

    void registerProperties(KxPropertyList* list) override;

    virtual bool copyFrom(const ShapeInfoBase& other);
    virtual void move(const KxVector3& offset);
    virtual uint32_t getShapeType() const { return SHAPE_BASE; }
    virtual bool containsPoint(const KxVector3& point) const;
    virtual bool intersectsSegment(const KxLineSegment& segment) const;
    virtual bool intersectsGeometry(const KxGeometry* geometry) const;
    virtual bool overlapsAABB(const KxAABB& box) const;
    virtual bool contactPoint(const KxVector3& point, KxContactInfo* info) const;
    virtual void load(KxStreamReader& reader);
    // Not const: the Area normalises its height before writing.
    virtual void save(KxStreamWriter& writer);
    virtual bool hasBoundingBox() const { return false; }
    virtual KxAABB* getBoundingBox(KxAABB* out) const;
    virtual bool hasBoundingSphere() const { return false; }
    virtual KxSphere* getBoundingSphere(KxSphere* out) const;
    virtual KxVector3* getCenterPos(KxVector3* out) const;
    virtual void setCenterPos(const KxVector3& position);
    virtual ShapeInfoBase* getTranslated(ShapeInfoBase* out, const KxVector3& offset) const;
    virtual void translate(const KxVector3& offset);
    virtual ShapeInfoBase* getRotated(ShapeInfoBase* out, const KxMatrix44& rotation) const;
    virtual void rotate(const KxMatrix44& rotation);
    virtual ShapeInfoBase* getRotatedEuler(ShapeInfoBase* out, const KxVector3& angles) const;
    virtual void rotateEuler(const KxVector3& angles);
    virtual ShapeInfoBase* getTransformed(ShapeInfoBase* out, const KxMatrix44& m) const;
    virtual void transform(const KxMatrix44& m);
    virtual ShapeInfoBase* getTransformedEuler(ShapeInfoBase* out, const KxVector3& angles,
                                               const KxVector3& position) const;
    virtual void transformEuler(const KxVector3& angles, const KxVector3& position);
    virtual ShapeInfoBase* getTransformedQuat(ShapeInfoBase* out, const KxQuaternion& rotation,
                                              const KxVector3& position) const;
    virtual void transformQuat(const KxQuaternion& rotation, const KxVector3& position);
    virtual float getDecayRate(const KxVector3& point) const;

    // Value type of the "CenterPos" property.
    KxVector3 getCenterPosValue() const;
    void setCenterPosValue(const KxVector3& position) { setCenterPos(position); }

    // Rows of a turn about x, then y, then z (row vectors).
    static KxMatrix44 eulerMatrix(const KxVector3& angles);
    // Rows of the quaternion (taken as given, not normalised) with the position in row 3.
    static KxMatrix44 quatMatrix(const KxQuaternion& rotation, const KxVector3& position);
    // Square root of the largest squared length of rows 0-2 (all four
    // components): the factor radii grow by under the matrix.
    static float radiusScale(const KxMatrix44& m);
    // Record vectors: four floats as held, the fourth included.
    static void readVector(KxStreamReader& reader, KxVector3& out);
    static void writeVector(KxStreamWriter& writer, const KxVector3& v);
    // Radial falloff of the round kinds for the squared distance from the axis.
    static float radialDecay(float distSq, float radius, float decay);
    // Falloff of the box kinds: distSq from the inner shape, spanSq from the
    // inner shape to the outer surface along the same line.
    static float edgeDecay(float distSq, float spanSq);

    float mDecay = 1.0f;
    bool mIsNativeData = false;
};

// The whole world: contains everything, has no falloff and no bounds.
class ShapeInfoGlobal : public ShapeInfoBase {
    KX_DTI_DECLARE(ShapeInfoGlobal)

public:
    uint32_t getShapeType() const override { return SHAPE_GLOBAL; }
    bool containsPoint(const KxVector3& point) const override;
    bool intersectsSegment(const KxLineSegment& segment) const override;
    bool intersectsGeometry(const KxGeometry* geometry) const override;
    bool overlapsAABB(const KxAABB& box) const override;
    bool contactPoint(const KxVector3& point, KxContactInfo* info) const override;
    KxVector3* getCenterPos(KxVector3* out) const override;
};

} // namespace nZone
