#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contact of a triangle with a segment (p0, p1 of non-zero length). The
// triangle's record gets the point on the triangle, the unit normal, the
// signed distance (negative when the segment passes through) and the hit
// flag; along gets the distance from p0 of the segment's contact point.
// Both may be null.
namespace KxCollision {

// Sorts the pair into three cases and runs the matching routine below. normal
// receives the triangle's unit normal n (zero for a degenerate triangle),
// height0 and height1 the signed distances n·p − n·t0 of the segment's ends
// (all three required). Coplanar: n·u and the nearer end within 0.001 of 0;
// crossing: testTriangleSegment; apart: otherwise. onEdge is the mode that
// only the crossing case reads.
bool contactTriangleSegmentCore(const KxTriangle& triangle, const KxLineSegment& segment, KxVector3* normal,
                                float* height0, float* height1, KxContactInfo* info, float* along, bool onEdge);

// The segment in the plane: a hit at an end inside the triangle (p0 first);
// otherwise the nearest edge (the earlier one on a tie) with the point on
// it, the normal towards the segment and the distance, the record's flag set
// when they touch (normal −u then) though the result is false.
bool contactTriangleSegmentCoplanar(const KxTriangle& triangle, const KxLineSegment& segment, const KxPlane& plane,
                                    float height0, float height1, KxContactInfo* info, float* along, bool onEdge);

// The segment through the triangle: the shallower way out, either through
// the plane past the nearer end or sideways past the nearest edge or vertex.
// With onEdge set, a crossing on an edge (within √FLT_EPSILON) is a touch
// with distance 0 and the edge's outward direction in the plane as normal.
// A crossing that rounding puts just outside the face is measured against
// the feature beyond it.
bool contactTriangleSegmentCrossing(const KxTriangle& triangle, const KxLineSegment& segment, const KxPlane& plane,
                                    float height0, float height1, KxContactInfo* info, float* along, bool onEdge);

// The segment clear of the triangle: the plane contact of the segment over
// the face, else the nearest edge (or of the two edges at a vertex). Always
// false.
bool contactTriangleSegmentApart(const KxTriangle& triangle, const KxLineSegment& segment, const KxPlane& plane,
                                 float height0, float height1, KxContactInfo* info, float* along, bool onEdge);

} // namespace KxCollision
