#pragma once

#include "engine/math/matrix44.h"
#include "engine/physics/shape.h"

// World-space physics shapes for the narrow-phase tests.
namespace shape_builders {

using nPhysics::Shape;

inline Shape sphere(const KxVector3& c, float r)
{
    Shape s;
    Shape::setSphere(s, {c.x, c.y, c.z, r});
    return s;
}

inline Shape capsule(const KxVector3& p0, const KxVector3& p1, float r)
{
    Shape s;
    Shape::setCapsule(s, {p0, p1, r});
    return s;
}

inline Shape cylinder(const KxVector3& p0, const KxVector3& p1, float r)
{
    Shape s;
    Shape::setCylinder(s, {p0, p1, r});
    return s;
}

// A box turned by yaw (radians) about Y.
inline Shape box(const KxVector3& centre, const KxVector3& half, float yaw = 0.0f)
{
    KxOBB b;
    b.coord.setEulerTranslation({0.0f, yaw, 0.0f}, centre);
    b.extent = half;
    Shape s;
    Shape::setBox(s, b);
    return s;
}

inline Shape segment(const KxVector3& p0, const KxVector3& p1)
{
    Shape s;
    Shape::setSegment(s, p0, p1);
    return s;
}

// Corners a, b, c with the unit face normal (b - a) x (c - a) and edge flags.
inline Shape triangle(const KxVector3& a, const KxVector3& b, const KxVector3& c, uint32_t flags)
{
    const KxVector4 corners[3] = {{a, 0.0f}, {b, 0.0f}, {c, 0.0f}};
    const KxVector3 n = (b - a).cross(c - a).getNormalized();
    Shape s;
    Shape::setTriangle(s, corners, {n, 0.0f}, flags);
    return s;
}

} // namespace shape_builders
