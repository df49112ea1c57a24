#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

namespace KxCollision {

// Closest pair of points between two triangles, from the nine edge pairs
// and, for each triangle that is well formed, the other's vertices against
// its face. Collapsed edges (squared length below FLT_EPSILON) are measured
// as their start point. On equal distances the earlier candidate stays:
// edge pairs in A-major order, then A's vertices, then B's. When none of
// them reaches 0, an edge passing through the interior of the other's
// (well-formed) face makes the crossing point the touching pair.
//
// Each record (null skips it) gets its triangle's point, the unit normal
// towards the other point, the plain distance (never negative: crossing
// triangles report about 0, not a depth), second value 0 and the touch
// flag. Returns the touch: the points lie less than FLT_EPSILON apart.
bool closestTriangleTriangle(const KxTriangle& a, const KxTriangle& b, KxContactInfo* infoA, KxContactInfo* infoB);

// True when the triangle can take a vertex-face test: every edge shorter than
// 500000 and at least FLT_EPSILON long, its first two edges not parallel
// within 0.999999881 in cosine, and its doubled squared area at least 0.0001.
bool isWellFormedTriangle(const KxTriangle& triangle);

} // namespace KxCollision
