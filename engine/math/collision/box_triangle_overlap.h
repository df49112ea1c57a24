#pragma once

#include "engine/math/primitives.h"

// Overlap of a triangle with a box by separating axes: the nine cross
// products of the box axes with the triangle's edges, the box faces (the
// triangle's bounds) and the triangle's plane. Touching counts as
// overlapping on every axis.
namespace KxCollision {

bool testTriangleAABB(const KxTriangle& triangle, const KxAABB& box);

// The axis-aligned test in the box's frame: the triangle is carried in by the
// inverse of coord (the identity when singular) against [−extent, +extent].
bool testTriangleOBB(const KxTriangle& triangle, const KxOBB& box);

} // namespace KxCollision
