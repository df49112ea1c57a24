#pragma once

#include <cstdint>

#include "engine/math/primitives.h"

// Overlap of a triangle with a segment, line, ray or another triangle: where
// the other shape crosses the triangle's plane, that point must pass the
// inside test (isWithinTriangleEdges, slightly generous). Shapes lying in the
// plane are measured against the triangle's edges (squared distance below
// 0.001 touches). A direction counts as parallel to the plane while n·dir
// lies strictly inside ±1e-5.
namespace KxCollision {

// The face normal (p1 − p0) × (p2 − p0), normalised unless shorter than FLT_EPSILON.
inline KxVector3 calcTriangleNormal(const KxTriangle& triangle)
{
    return (triangle.p1 - triangle.p0).cross(triangle.p2 - triangle.p0).normalize();
}

// The edge of an edge region (1: p0→p1, 2: p2→p0, 4: p1→p2) and the vertex
// of a vertex region (3: p0, 5: p1, 6: p2) of the region codes of
// classifyTrianglePoint and barycentricTriangle.
inline KxLineSegment getTriangleRegionEdge(const KxTriangle& triangle, uint32_t region)
{
    if (region == 1)
        return {triangle.p0, triangle.p1};
    if (region == 2)
        return {triangle.p2, triangle.p0};
    return {triangle.p1, triangle.p2};
}
inline const KxVector3& getTriangleRegionVertex(const KxTriangle& triangle, uint32_t region)
{
    if (region == 3)
        return triangle.p0;
    if (region == 5)
        return triangle.p1;
    return triangle.p2;
}
inline bool isTriangleEdgeRegion(uint32_t region)
{
    return region == 1 || region == 2 || region == 4;
}

// Writes the crossing point and its distance from s0 along the segment
// (FLT_MAX when the segment runs parallel to the plane); both outputs are
// required. A crossing counts when it lies within the segment (FLT_EPSILON
// slack on the squared length). A segment within 0.001 of the plane and
// parallel to it overlaps when it comes within √0.001 of an edge (point: its
// point nearest the first such edge in the order p0p1, p1p2, p0p2) or has an
// end inside (point: that end). A segment too short for a direction is its
// point s0.
bool intersectTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment, KxVector3* point,
                              float* position);
bool testTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment);
bool intersectTriangleSegmentPoint(const KxTriangle& triangle, const KxLineSegment& segment, KxVector3* point);

// A line lying in the plane (within FLT_EPSILON) overlaps when it comes
// within √0.001 of an edge.
bool testTriangleLine(const KxTriangle& triangle, const KxLine& line);

// Rays hit from either side; a ray parallel to the plane never hits, even
// lying in it. param (required) receives the crossing parameter (FLT_MAX when
// parallel), point (required) the crossing when it lies ahead of the origin.
bool intersectTriangleRay(const KxTriangle& triangle, const KxRay& ray, KxVector3* point, float* param);
bool testTriangleRay(const KxTriangle& triangle, const KxRay& ray);

// Triangles whose planes coincide (either winding) overlap when an edge of b
// touches or enters a (a b wholly containing a is not found). Otherwise the
// segment in which b crosses a's plane is tested against a.
bool testTriangleTriangle(const KxTriangle& a, const KxTriangle& b);

} // namespace KxCollision
