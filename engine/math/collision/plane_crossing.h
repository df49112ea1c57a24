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
bool paramSegmentPlane(const KxLineSegment& segment, const KxPlane& plane, float* position,
                       float lengthTolerance);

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

// The line common to two planes: false (nothing written) when their normals
// face the same way (nA·nB ≥ 0.99999988). The direction is nA × nB,
// normalised unless shorter than FLT_EPSILON (opposite normals); from is a
// point on both planes, or on plane A when the direction degenerates.
bool intersectPlanePlane(const KxPlane& a, const KxPlane& b, KxLine* line);

}  // namespace KxCollision
