#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Triangle tests that reduce to a point: the closest point of a triangle with
// its contact record, the point-in-triangle test, and the sphere and capsule
// tests built on them.
//
// Triangle conventions shared by every triangle test: the face normal is
// (p1 − p0) × (p2 − p0), normalised unless shorter than FLT_EPSILON, so the
// winding is counter-clockwise seen from the side it points to; the signed
// distance of q is n·q − n·p0. A point's region is the one calcTriangleRegion
// (geometry_utility.h) gives: 0 face, 1 edge p0-p1, 2 edge p2-p0, 3 vertex p0,
// 4 edge p1-p2, 5 vertex p1, 6 vertex p2. The triangle is two-sided.
namespace KxCollision {

// Touch tolerance of the triangle tests: on the face distance, on squared
// edge and vertex distances, on d² − r² of the overlap tests and on the
// sphere contact's distance.
inline constexpr float kTriangleTouch = 0.001f;

// Fills info (may be null) with the triangle's point nearest q, the normal
// from it towards q (the face normal as formed when q touches), the distance
// (never negative) and the touch flag; returns the touch: within 0.001 of the
// face plane over the face, squared distance below 0.001 elsewhere.
bool contactTrianglePoint(const KxTriangle& triangle, const KxVector3& point, KxContactInfo* info);

// True when the point's projection lies inside the edges (the edge tolerance
// of isWithinTriangleEdges); with checkPlane, also within planeTolerance of
// the plane (equal passes).
bool testTrianglePoint(const KxTriangle& triangle, const KxVector3& point, bool checkPlane, float planeTolerance);

// Overlap when d² − r² ≤ 0.001, d the distance from the centre (the capsule's
// axis) to the triangle. A capsule with a squared axis length below 0.001 is
// its sphere at p0.
bool testTriangleSphere(const KxTriangle& triangle, const KxSphere& sphere);
bool testTriangleCapsule(const KxTriangle& triangle, const KxCapsule& capsule);

// Contact of the sphere with the triangle: distance from the centre minus the
// radius, a hit below 0.001. A centre touching the triangle takes the face
// normal as formed and distance −r.
bool contactTriangleSphere(const KxTriangle& triangle, const KxSphere& sphere, KxContactInfo* triangleInfo,
                           KxContactInfo* sphereInfo);

} // namespace KxCollision
