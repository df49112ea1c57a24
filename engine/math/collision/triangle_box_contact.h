#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

namespace KxCollision {

// Contact of a triangle with a box. A pair that some axis separates (the
// nine edge cross products, the triangle's bounds against the box, the
// triangle's plane; touching counts as separated) is measured by
// contactTriangleAABBFeature. A cutting pair is answered through the axis of
// least penetration: the triangle is moved out by 1.1 times that depth, the
// closest features of the moved pair are found, and the triangle's point is
// moved back; the two points then span the penetration, reported as a
// negative distance with the triangle's normal towards the box's point and
// the box's the other way. Either record may be null.
bool contactTriangleAABB(const KxTriangle& triangle, const KxAABB& box, KxContactInfo* triangleInfo,
                         KxContactInfo* boxInfo);

// The axis-aligned contact in the box's frame (the inverse of coord, the
// identity when singular, against [−extent, +extent]); the records are
// carried back by coord, their normals not renormalised.
bool contactTriangleOBB(const KxTriangle& triangle, const KxOBB& box, KxContactInfo* triangleInfo,
                        KxContactInfo* boxInfo);

} // namespace KxCollision
