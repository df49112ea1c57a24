#pragma once

#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// The primitive shape records: plain values that the pair tests, the
// geometry utilities and the frustum take. Every KxVector3 in them keeps 0 in
// its fourth float; where a record puts a value in a fourth float instead (the
// sphere's radius, the vertical ray's direction) it is a named float.

struct KxLineSegment {
    KxVector3 p0;
    KxVector3 p1;
};

// Infinite line through from along dir (unit length; nothing normalises it).
struct KxLine {
    KxVector3 from;
    KxVector3 dir;
};

// Half-line: the points from + t·dir, t ≥ 0 (dir unit length; nothing normalises it).
struct KxRay {
    KxVector3 from;
    KxVector3 dir;
};

// Plane n·p + d = 0 with the offset d in the fourth float. The normal is used
// as stored, not renormalised.
struct alignas(16) KxPlane {
    float x;
    float y;
    float z;
    float d;

    constexpr KxVector3 getNormal() const { return {x, y, z}; }
    // Signed distance n·p + d.
    constexpr float calcDistance(const KxVector3& p) const { return x * p.x + y * p.y + z * p.z + d; }
};

// Horizontal plane y + d = 0 with normal +Y.
struct KxPlaneXZ {
    float d;
};

struct KxCapsule {
    KxVector3 p0;
    KxVector3 p1;
    float r;
};

struct KxAABB {
    KxVector3 minpos;
    KxVector3 maxpos;
};

// coord: rows 0-2 the box axes, row 3 the centre; extent: the half sizes.
struct KxOBB {
    KxMatrix44 coord;
    KxVector3 extent;
};

struct KxTriangle {
    KxVector3 p0;
    KxVector3 p1;
    KxVector3 p2;
};

// Centre and radius in one four-float value.
struct alignas(16) KxSphere {
    float x;
    float y;
    float z;
    float r;

    constexpr KxVector3 getPos() const { return {x, y, z}; }
};

// Vertical ray: the points from + t·(0, dir, 0), t ≥ 0; dir is a signed scale
// kept in the fourth float.
struct alignas(16) KxRayY {
    float x;
    float y;
    float z;
    float dir;

    constexpr KxVector3 getFrom() const { return {x, y, z}; }
};

// A point of a plane by two coordinates.
struct KxPoint2 {
    float x;
    float y;
};

// Horizontal rectangle: corners as (x, z) pairs in the order (min x, min z),
// (min x, max z), (max x, min z), (max x, max z), then the height y.
struct KxRectXZ {
    KxPoint2 corner[4];
    float height;
};

// Cylinder between the end-disc centres p0 and p1; laid out as KxCapsule.
struct KxCylinder {
    KxVector3 p0;
    KxVector3 p1;
    float r;
};

// Rectangular face: p1 = p0 + len2·axis2, p2 = p0 + len1·axis1, p3 opposite
// p0; axis1 and axis2 are unit edge directions.
struct KxQuadFace {
    KxVector3 p0;
    KxVector3 p1;
    KxVector3 p2;
    KxVector3 p3;
    KxVector3 normal;
    float len1;
    float len2;
    KxVector3 axis1;
    KxVector3 axis2;
};

// Copy an oriented-box placement: the matrix and the extent's x, y, z, whose
// fourth float is written 0. Returns dst.
inline KxOBB* copyTransformRecord(KxOBB* dst, const KxOBB* src)
{
    *dst = *src;
    return dst;
}
