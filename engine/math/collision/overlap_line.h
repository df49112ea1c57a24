#pragma once

#include "engine/math/primitives.h"

// Overlap tests of the thin shapes (lines, segments, rays) against each other
// and against points: true when the squared distance of their closest points
// is strictly below threshold (the shape pair operations pass FLT_EPSILON).
// Both orders of a pair measure with the same closest-point routine and the
// same operands, so they agree.
namespace KxCollision {

bool testLineLine(const KxLine& a, const KxLine& b, float threshold);
bool testLineWithSegment(const KxLine& line, const KxLineSegment& segment, float threshold);
bool testLineRay(const KxLine& line, const KxRay& ray, float threshold);
bool testSegmentSegment(const KxLineSegment& a, const KxLineSegment& b, float threshold);
bool testSegmentLine(const KxLineSegment& segment, const KxLine& line, float threshold);
bool testSegmentRay(const KxLineSegment& segment, const KxRay& ray, float threshold);
bool testRayRay(const KxRay& a, const KxRay& b, float threshold);
bool testRayLine(const KxRay& ray, const KxLine& line, float threshold);
bool testRaySegment(const KxRay& ray, const KxLineSegment& segment, float threshold);
bool testLinePoint(const KxLine& line, const KxVector3& point, float threshold);
bool testSegmentPoint(const KxLineSegment& segment, const KxVector3& point, float threshold);
bool testRayPoint(const KxRay& ray, const KxVector3& point, float threshold);

} // namespace KxCollision
