#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/primitives.h"

// Line casts: a line (from, dir; dir unit) is unbounded both ways, so these
// tests report where it enters the partner, as a signed distance from `from`
// (negative for a partner behind it along dir).
//
// Common frame: (line, partner, distance out, line record, partner record) ->
// true on contact. The line's record holds the normal into the partner and
// the signed distance as travelled value; the partner's record the opposite
// normal and travelled 0 unless stated. On a false answer the outputs are
// undefined unless stated. Every output may be null.
namespace KxCollision {

// Casts a ray from behind the box: from − dir·(|(centre − from)·dir| + half
// diagonal), so a box anywhere along the line is found.
bool sweepLineAABB(const KxLine& line, const KxAABB& box, float* distance, KxContactInfo* lineInfo,
                   KxContactInfo* boxInfo);

// Runs in box space; distances stay in box-space units.
bool sweepLineOBB(const KxLine& line, const KxOBB& box, float* distance, KxContactInfo* lineInfo,
                  KxContactInfo* boxInfo);

// A grazing line (r² − q² ≤ 0.0001) takes the tangent point.
bool sweepLineSphere(const KxLine& line, const KxSphere& sphere, float* distance, KxContactInfo* lineInfo,
                     KxContactInfo* sphereInfo);

// The capsule's record takes the clamped axial position of the hit. A
// capsule shorter than √FLT_EPSILON is its sphere at p0.
bool sweepLineCapsule(const KxLine& line, const KxCapsule& capsule, float* distance, KxContactInfo* lineInfo,
                      KxContactInfo* capsuleInfo);

// The plane crossing (records as sweepLinePlane, the triangle's record with
// travelled 0) is written whenever the line is not parallel to the plane; the
// answer is true only when it lies within the edges (kTriangleEdgeTolerance).
bool sweepLineTriangle(const KxLine& line, const KxTriangle& triangle, float* distance, KxContactInfo* lineInfo,
                       KxContactInfo* triangleInfo);

// |n·dir| < 1e-5 is parallel: false, with distance 0 and both hit flags
// cleared. A line point within FLT_EPSILON of the plane gives distance 0.
// The line's record carries −n, the plane's n (travelled 0), whichever side
// the line comes from. The moving-test name of intersectLinePlane.
inline bool sweepLinePlane(const KxLine& line, const KxPlane& plane, float* distance, KxContactInfo* lineInfo,
                           KxContactInfo* planeInfo)
{
    return intersectLinePlane(line, plane, distance, lineInfo, planeInfo);
}

} // namespace KxCollision
