#pragma once

#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

namespace nPhysics {

// One convex shape of the physics: a type number, the material and
// attribute words and four data rows whose meaning depends on the type.
// Every operation goes through a table indexed by the type. Bodies carry up
// to four in their shape lists; the narrow phase also builds them from
// static geometry.
//
// Rows by type: sphere R0 centre (w the radius), R1 the radius in all lanes;
// capsule and cylinder R0, R1 the end points, R2 the radius in all lanes;
// box R0 the centre, R1-R3 the unit axes with the half extents in w;
// triangle R0-R2 the corners (R0.w a small offset behind the face), R3 the
// face normal; segment R0, R1 the end points.
struct alignas(16) Shape {
    enum Type : uint32_t {
        TYPE_NONE = 0,
        TYPE_SPHERE = 1,
        TYPE_CAPSULE = 2,
        TYPE_CYLINDER = 3,
        TYPE_BOX = 4,
        TYPE_TRIANGLE = 5, // static geometry only
        TYPE_SEGMENT = 6,  // queries only
        TYPE_COUNT = 7,
    };

    // A bounding box: maximum corner first (the broad phase's order).
    struct Box {
        KxVector4 mMax;
        KxVector4 mMin;
    };

    // Primitive records the getters give back.
    struct Segment {
        KxVector4 mP0;
        KxVector4 mP1;
        float mRadius = 0.0f;
    };
    struct BoxShape {
        KxVector4 mAxes[3];
        KxVector4 mCentre;
        float mExtents[3]{};
    };
    struct Triangle {
        KxVector4 mCorners[3];
        KxVector4 mNormal;
        uint32_t mAttribute = 0;
    };

    // Beyond this cosine between a direction and the axis, a cylinder's
    // support is the end point itself (5 degrees).
    static constexpr float kCylinderCapCosine = 0.9961947f;

    uint32_t mType = TYPE_NONE;
    uint32_t mMaterial = 0;
    uint32_t mAttribute = 0;
    uint32_t mSpare = 0;
    KxVector4 mRows[4]{};

    // A copy with the type's points moved by offset (all four lanes added).
    static Shape translate(const Shape& shape, const KxVector4& offset);
    // out gets the type and material and the type's rows transformed by
    // matrix (points p·M, axes without translation); outBox its bounds.
    // Triangles have no transform: their rows and outBox are left alone.
    static void transform(const Shape& shape, Shape& out, Box& outBox, const KxMatrix44& matrix);
    // The local bounding box; a zero box for triangles and unknown types.
    static Box getBox(const Shape& shape);
    static KxVector4 getCentre(const Shape& shape);
    // The shape's farthest point along d (unit for the sphere and the
    // rounded parts); the zero vector for unknown types.
    static KxVector4 getSupport(const Shape& shape, const KxVector4& d);
    // (R0 + R1 + R2) / 3 without the offset behind the face.
    static KxVector4 getTriangleCentroid(const Shape& shape);

    static void setSphere(Shape& shape, const KxSphere& sphere);
    static void setCapsule(Shape& shape, const KxCapsule& capsule);
    static void setCylinder(Shape& shape, const KxCylinder& cylinder);
    // Axes from rows 0-2 of the box matrix, centre from row 3.
    static void setBox(Shape& shape, const KxOBB& box);
    static void setTriangle(Shape& shape, const KxVector4 corners[3], const KxVector4& normal, uint32_t attribute);
    static void setSegment(Shape& shape, const KxVector3& p0, const KxVector3& p1);

    static KxSphere getSphere(const Shape& shape);
    static Segment getSegment(const Shape& shape);
    static BoxShape getBoxShape(const Shape& shape);
    static Triangle getTriangle(const Shape& shape);
    static KxVector4 getPosition(const Shape& shape) { return shape.mRows[0]; }
};

static_assert(sizeof(Shape) == 80);

} // namespace nPhysics
