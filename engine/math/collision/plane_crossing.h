#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Crossings of lines, segments, rays and vertical rays with a plane (signed
// distance n·p + d, n as stored), and the line in which two planes meet. A
// line, segment or ray counts as parallel to the plane while n·direction lies
// strictly inside ±1e-5; the crossing lies at t = −(n·origin + d)/(n·direction).
namespace KxCollision {

// A parallel line overlaps only when it lies in the plane (|n·from + d| ≤ FLT_EPSILON).
bool testLinePlane(const KxLine& line, const KxPlane& plane);
// As testLinePlane; param receives the crossing parameter, FLT_MAX when parallel.
bool paramLinePlane(const KxLine& line, const KxPlane& plane, float* param);

// A parallel segment never overlaps, even lying in the plane; otherwise it
// does when the crossing lies within its length (FLT_EPSILON on the squared length).
bool testSegmentPlane(const KxLineSegment& segment, const KxPlane& plane);
// As testSegmentPlane with lengthTolerance added to the squared length;
// position receives the crossing distance from p0, FLT_MAX when parallel.
bool paramSegmentPlane(const KxLineSegment& segment, const KxPlane& plane, float* position, float lengthTolerance);
// The world queries' name for paramSegmentPlane.
inline bool rayPlaneDistance(const KxLineSegment& segment, const KxPlane& plane, float* distance, float tolerance)
{
    return paramSegmentPlane(segment, plane, distance, tolerance);
}

bool testRayPlane(const KxRay& ray, const KxPlane& plane);
// param receives the crossing parameter, FLT_MAX when parallel.
bool paramRayPlane(const KxRay& ray, const KxPlane& plane, float* param);

bool testRayYPlane(const KxRayY& ray, const KxPlane& plane);
bool testRayYTriangle(const KxRayY& ray, const KxTriangle& triangle);

// Where the segment crosses the plane. Parallel here means n·(p1 − p0)
// strictly inside ±1e-5: then position (when given) receives FLT_MAX. On a
// crossing within the segment, position receives its distance from p0 and
// the given records the crossing point with distance 0, that distance as the
// travelled value and the hit flag; the plane's normal faces p0's side, the
// segment's the opposite way. Every output may be null.
bool intersectSegmentPlane(const KxLineSegment& segment, const KxPlane& plane, float* position,
                           KxContactInfo* segmentInfo, KxContactInfo* planeInfo);

// Where the line crosses the plane. When n·dir lies outside ±1e-5 the result
// is true and t = −(n·from + d)/(n·dir), snapped to 0 when from lies within
// FLT_EPSILON of the plane; a parallel line gives false with t = 0. The given
// records receive the point from + dir·t with distance 0 and the result as
// their flag: the line's with normal −n and t as travelled value, the plane's
// with normal n and travelled 0. Every output may be null.
bool intersectLinePlane(const KxLine& line, const KxPlane& plane, float* param, KxContactInfo* lineInfo,
                        KxContactInfo* planeInfo);

// Where the ray crosses the plane: false (nothing written) when it runs
// parallel or the crossing lies behind its origin. Otherwise param receives
// t, both records the point from + dir·t, distance 0, t as travelled value and
// the hit flag; the second record's normal faces the origin's side, the
// first's the opposite way. Every output may be null.
bool intersectRayPlane(const KxRay& ray, const KxPlane& plane, float* param, KxContactInfo* rayInfo,
                       KxContactInfo* planeInfo);

// The line common to two planes: false (nothing written) when their normals
// face the same way (nA·nB ≥ 0.99999988). The direction is nA × nB,
// normalised unless shorter than FLT_EPSILON (opposite normals); from is a
// point on both planes, or on plane A when the direction degenerates.
bool intersectPlanePlane(const KxPlane& a, const KxPlane& b, KxLine* line);

} // namespace KxCollision
