#pragma once

#include <cstdint>

#include "engine/math/primitives.h"

// Closest-point routines of the collision primitive tests: a point against a
// line, ray, segment and box, every pair of lines, rays and segments, and the
// separation of two intervals. KxCollision gathers the engine's stateless
// collision routines; other files add to it.
//
// Parameters along a line or ray are in units of its dir; along a segment
// they are the distance from p0 (0 to the segment's length). Every parameter
// output may be null. The pair routines take their operands in the order of
// their names; the other order is served by swapping operands and outputs.
namespace KxCollision {

// Squared distance from point to the line; param receives its unclamped parameter.
float distSqPointLine(const KxLine& line, const KxVector3& point, float* param = nullptr);

// Squared distance from point to the ray; param receives its parameter (≥ 0).
float distSqPointRay(const KxRay& ray, const KxVector3& point, float* param = nullptr);

// Squared distance from point to the segment. position, when given, receives
// the distance along the segment from p0 to the closest point, clamped to
// [0, segment length].
float distSqPointSegment(const KxLineSegment& segment, const KxVector3& point, float* position = nullptr);
// Only that clamped distance along the segment.
inline float closestPositionOnSegment(const KxLineSegment& segment, const KxVector3& point)
{
    float position = 0.0f;
    distSqPointSegment(segment, point, &position);
    return position;
}

// As distSqPointSegment, also writing the closest point and the offset
// point − closest. All outputs are required.
float closestPointSegment(const KxLineSegment& segment, const KxVector3& point, KxVector3* offset, KxVector3* closest,
                          float* position);

float distSqPointAABB(const KxAABB& box, const KxVector3& point);

// As distSqPointAABB, also writing the closest point of the box (required).
float closestPointAABB(const KxAABB& box, const KxVector3& point, KxVector3* closest);

// Writes the closest point of the oriented box (required) and returns the
// squared distance measured in box space, which is the world distance when
// the box axes are of unit length.
float closestPointOBB(const KxOBB& box, const KxVector3& point, KxVector3* closest);

// Closest points of two infinite lines. They count as parallel when
// 1 − (dA·dB)² is at most tolerance: then the parameter on A is 0 and the one
// on B the projection of A's origin onto B.
float closestLineLine(const KxLine& a, const KxLine& b, float* paramA, float* paramB, float tolerance);

// The math layer's name for closestLineLine.
inline float contactLineLine(const KxLine& a, const KxLine& b, float* paramA, float* paramB, float tolerance)
{
    return closestLineLine(a, b, paramA, paramB, tolerance);
}

// Closest points of a segment (distance s along it) and a line (parameter t).
// Parallel: s = 0 and t the projection of p0.
float closestSegmentLine(const KxLineSegment& a, const KxLine& b, float* s, float* t, float tolerance);

// Closest points of a ray (parameter s) and a line (parameter t).
// Parallel: s = 0 and t the projection of the ray's origin.
float closestRayLine(const KxRay& a, const KxLine& b, float* s, float* t, float tolerance);

float closestRayRay(const KxRay& a, const KxRay& b, float* s, float* t, float tolerance);

// s along the ray, t the distance along the segment from its p0.
float closestRaySegment(const KxRay& a, const KxLineSegment& b, float* s, float* t, float tolerance);

// s and t the distances along A and B from their p0.
float closestSegmentSegment(const KxLineSegment& a, const KxLineSegment& b, float* s, float* t, float tolerance);

// Separation of [lo1, hi1] and [lo2, hi2]. Returns 0 when they are apart
// (measure the gap, positive), 1 when they overlap (measure minus the smaller
// penetration), 2 when both are single points or the intervals are identical
// (nothing written). side is 0 when the first interval lies above the second
// (measure lo1 − hi2), 1 when below (measure lo2 − hi1).
uint32_t separateIntervals(float lo1, float hi1, float lo2, float hi2, float* measure, uint8_t* side);

} // namespace KxCollision
