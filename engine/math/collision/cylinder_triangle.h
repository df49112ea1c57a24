#pragma once

#include "engine/math/primitives.h"

// Overlap of a solid cylinder with flat end discs and a triangle, the cylinder
// first. The triangle is carried into the cylinder's frame (p0 at the origin,
// the axis along +Y), where it overlaps when the axis crosses it, a corner
// lies strictly within r of the axis between the end planes, an edge overlaps
// the cylinder (testCylinderSegment), or the triangle's plane cuts the
// cylinder inside the triangle.
namespace KxCollision {

bool testCylinderTriangle(const KxCylinder& cylinder, const KxTriangle& triangle);

// The rotation (row vectors, v·M) that carries the unit axis u onto +Y. An
// axis within the 0.999 cosine of −Y first takes a half-turn about an axis
// normal to it, which leaves it near +Y.
KxMatrix44 getCylinderFrame(const KxVector3& u);

} // namespace KxCollision
