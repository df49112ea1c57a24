#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contacts of an axis-aligned box with a plane, which is a two-sided sheet:
// a box cutting it is pushed out to the side that holds the larger part of it
// (the positive side on a tie), a box clear of it is measured from its side.
// Records: the box's extreme corner and the plane's point under it, the
// normals from each towards the other, the signed distance (minus the depth
// of the smaller part when cutting). Touching is no hit. Null records skip.
namespace KxCollision {

// skipCut treats a cutting box as clear of the plane (result always false);
// the pair operations pass it clear.
bool contactAABBPlane(const KxAABB& box, const KxPlane& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo,
                      bool skipCut);

// The same against the horizontal plane y + d = 0 (normal +Y).
bool contactAABBPlaneXZ(const KxAABB& box, const KxPlaneXZ& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo);

} // namespace KxCollision
