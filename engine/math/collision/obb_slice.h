#pragma once

#include <cstdint>

#include "engine/math/primitives.h"

namespace KxCollision {

// The outline where the plane cuts the oriented box, as at most one segment
// per box face (six): each face joins the crossings of the first two of its
// edges that the plane crosses (an edge lying in the plane does not count).
// Returns the number of segments written to the front of segments.
uint32_t sliceOBBByPlane(const KxOBB& box, const KxPlane& plane, KxLineSegment (&segments)[6]);

} // namespace KxCollision
