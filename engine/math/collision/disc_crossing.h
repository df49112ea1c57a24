#pragma once

#include "engine/math/primitives.h"

// Crossings of lines, segments and rays with a flat disc: the disc is given as
// its plane (unit normal and offset), its centre on that plane and its
// radius. A crossing counts when the crossing point lies strictly within the
// radius of the centre, so a crossing on the rim does not. A line, segment or
// ray counts as parallel to the plane while n·direction lies strictly inside
// ±1e-5; a parallel one never crosses a disc (a line lying in the plane
// crosses it "at infinity").
namespace KxCollision {

bool testLineDisc(const KxLine& line, const KxPlane& plane, const KxVector3& centre, float radius);
// The crossing must lie within the segment (FLT_EPSILON slack on the squared length).
bool testSegmentDisc(const KxLineSegment& segment, const KxPlane& plane, const KxVector3& centre, float radius);
bool testRayDisc(const KxRay& ray, const KxPlane& plane, const KxVector3& centre, float radius);

// Both outputs are required and written in every case: param (distance along
// a segment from p0) receives the plane crossing, FLT_MAX when parallel;
// point the crossing point from + dir·param (p0 + unit direction·distance).
// The segment's crossing counts when 0 ≤ distance and distance² ≤ length² +
// lengthTolerance; a segment too short for a direction runs parallel and its
// point is p0.
bool intersectSegmentDisc(const KxLineSegment& segment, const KxPlane& plane, const KxVector3& centre, float radius,
                          float* distance, KxVector3* point, float lengthTolerance);
bool intersectLineDisc(const KxLine& line, const KxPlane& plane, const KxVector3& centre, float radius, float* param,
                       KxVector3* point);
bool intersectRayDisc(const KxRay& ray, const KxPlane& plane, const KxVector3& centre, float radius, float* param,
                      KxVector3* point);

} // namespace KxCollision
