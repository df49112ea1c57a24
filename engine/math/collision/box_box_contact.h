#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

namespace KxCollision {

// Contact of two axis-aligned boxes; true when they overlap or touch.
//
// Overlapping: the normal is the box axis of least penetration (ties to the
// later axis, and to A's minimum side when both sides tie), the distance
// minus that penetration, and the points lie on the two faces in contact,
// one a corner of either face where one lies inside the other box, pB = pA +
// n·distance. Disjoint (with separate set): the closest features (faces,
// edges or corners) give the gap, the normal and the two closest points.
// Without separate, disjoint boxes return false and leave both records
// untouched. Without points, both records get the zero vector as point.
// Either record may be null; B's carries −n and A's distance and flag.
bool contactAABBAABB(const KxAABB& a, const KxAABB& b, KxContactInfo* infoA, KxContactInfo* infoB, bool points,
                     bool separate);

} // namespace KxCollision
