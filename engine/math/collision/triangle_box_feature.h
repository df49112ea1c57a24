#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

namespace KxCollision {

// Contact of a triangle with a box it does not cut: the box is first placed
// against the triangle's plane; the region of the plane point under it names
// the triangle's feature facing the box (face, edge or vertex), which the
// matching box test then measures. The triangle's record takes the feature's
// point and the normal towards the box, the box's record the box test's. The
// hit flag is set only when the measured distance is exactly 0. Either
// record may be null.
bool contactTriangleAABBFeature(const KxTriangle& triangle, const KxAABB& box, KxContactInfo* triangleInfo,
                                KxContactInfo* boxInfo);

} // namespace KxCollision
