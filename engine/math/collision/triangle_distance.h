#pragma once

#include <cstdint>

#include "engine/math/primitives.h"

// Distance routines against a triangle {p0, p1, p2} with edges e1 = p1 − p0
// and e2 = p2 − p0.
//
// Region code of a point (three bits): 1 when the weight of p2 is negative
// (beyond edge p0-p1), 2 when the weight of p1 is negative (beyond edge
// p0-p2), 4 when the weight of p0 is negative (beyond edge p1-p2). 0 projects
// inside; 3, 5 and 6 are the vertex regions of p0, p1 and p2; 7 is "none", the
// answer for a degenerate triangle.
namespace KxCollision {

inline constexpr uint32_t kTriangleRegionNone = 7;

// True when the triangle has no usable plane: its corners are collinear
// within single precision or its doubled area is below FLT_EPSILON. The
// routines below measure such a triangle as its three edges.
bool isDegenerateTriangle(const KxTriangle& triangle);

// Inside test of a point in (or near) the triangle's plane, normal the unit
// face normal: each edge value ((p_i − point) × (p_i+1 − p_i))·normal, twice
// the signed area of a sub-triangle, is at least kTriangleEdgeTolerance, so
// a point a little outside an edge still counts as inside.
bool isWithinTriangleEdges(const KxTriangle& triangle, const KxVector3& normal, const KxVector3& point);

// Region code from the barycentric weights of the point's projection (a
// weight of exactly 0 counts as inside); the given weights are written, all
// three 0 for a degenerate triangle.
uint32_t barycentricTriangle(const KxTriangle& triangle, const KxVector3& point, float* w0, float* w1, float* w2);

// Region codes of two points, as barycentricTriangle gives them but without
// a division.
void triangleRegionCodes(const KxTriangle& triangle, const KxVector3& p, const KxVector3& q, uint32_t* codeP,
                         uint32_t* codeQ);

float distSqPointTriangle(const KxTriangle& triangle, const KxVector3& point);

// Squared distance between the triangle and a segment; position receives the
// distance along the segment of its closest point. A segment crossing the
// plane within the edge tolerance counts as touching (0).
float distSqTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment, float* position = nullptr);

} // namespace KxCollision
