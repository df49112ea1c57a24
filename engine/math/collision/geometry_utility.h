#pragma once

#include <cstdint>

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

// Small geometric routines shared by the shape classes, the primitive tests
// and other subsystems.

KxAABB calcCapsuleAABB(const KxCapsule& capsule);

// Circumscribed sphere: the centre with the radius in w. Collinear corners
// have no circumcircle; they give the midpoint of p0 p1 with half the longest
// edge as radius.
KxVector4 calcTriangleCircumsphere(const KxTriangle& triangle);
// The circumcentre, or the midpoint of p0 p1 for collinear corners.
KxVector3 calcTriangleCircumcentre(const KxTriangle& triangle);

// Distance along the segment from p0 to its point closest to point, clamped
// to the segment.
float calcSegmentClosestParam(const KxLineSegment& segment, const KxVector3& point);

KxPoint2 calcRectCenter(const KxRectXZ& rect);
KxPoint2 calcRectSize(const KxRectXZ& rect);

// True when point lies inside or on the edges of a triangle wound so that all
// three edge functions are non-negative; the other winding contains nothing.
bool isPointInTriangle2D(const KxPoint2& point, const KxPoint2 (&corner)[3]);

// Barycentric region of the point's projection: 0 inside; bit 0 outside edge
// p0 p1, bit 1 outside edge p0 p2, bit 2 beyond edge p1 p2.
uint32_t calcTriangleRegion(const KxTriangle& triangle, const KxVector3& point);
uint32_t calcTriangleRegion3(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& point);

namespace KxCollision {

// The collision tests' name for calcTriangleRegion.
inline uint32_t classifyTrianglePoint(const KxTriangle& triangle, const KxVector3& point)
{
    return calcTriangleRegion(triangle, point);
}

// The world queries' name for calcTriangleRegion: 0 inside.
inline uint32_t triangleRegion(const KxTriangle& triangle, const KxVector3& point)
{
    return calcTriangleRegion(triangle, point);
}

// Overlap of a flat disc (a cylinder's cap) of radius radius about axis with a
// sphere; touching counts.
bool testDiscSphere(const KxVector3& centre, float radius, const KxVector3& axis, const KxSphere& sphere);

// Squared distance between the infinite vertical line through the ray's
// origin and an infinite line (unit direction).
float distSqLineYLine(const KxRayY& vertical, const KxLine& line);

// First contact of a vertical ray with a triangle seen from above (normal with
// a positive y). On a hit, param receives the ray parameter t and each given
// record the hit point, depth 0, travelled t and hit; the triangle's normal
// faces the ray's origin, the ray's normal the opposite way.
bool sweepRayYTriangle(const KxRayY& ray, const KxTriangle& triangle, float* param, KxContactInfo* rayInfo,
                       KxContactInfo* triangleInfo);

} // namespace KxCollision
