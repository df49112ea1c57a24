#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/primitives.h"

// Ray casts: the ray (from, dir) is its own path, so these moving tests take
// no displacement and report the first point along the ray where it meets the
// partner. Distances are ray parameters t (lengths for a unit dir).
//
// Common frame: (ray, partner, distance out, ray record, partner record) ->
// true on a hit. The ray's record holds the normal into the partner and
// travelled t (the distance output's value); the partner's record the
// partner's outward normal at the hit, travelled 0 unless stated. A ray
// starting inside a volume reports where it leaves it. On a false answer the
// outputs are undefined. Every output may be null.
namespace KxCollision {

// Slab-face cast: at most three candidate faces, the first that passes wins;
// |dir_i| < 1e-5 skips axis i and a hit on an edge counts (inclusive).
bool sweepRayAABB(const KxRay& ray, const KxAABB& box, float* distance, KxContactInfo* rayInfo, KxContactInfo* boxInfo);

// Runs in box space; distances stay in box-space units. A singular box
// matrix is taken as the identity.
bool sweepRayOBB(const KxRay& ray, const KxOBB& box, float* distance, KxContactInfo* rayInfo, KxContactInfo* boxInfo);

// Takes dir as unit. A ray whose closest approach lies behind an outside
// start misses; a grazing ray (r² − q² ≤ 0.0001) takes the tangent point.
bool sweepRaySphere(const KxRay& ray, const KxSphere& sphere, float* distance, KxContactInfo* rayInfo,
                    KxContactInfo* sphereInfo);

// Takes dir as unit. The capsule's record takes, as travelled value, the
// clamped position along its axis (from p0) of the hit point; 0 for a cap
// reached while running along the axis. A capsule shorter than √FLT_EPSILON
// is its sphere at p0.
bool sweepRayCapsule(const KxRay& ray, const KxCapsule& capsule, float* distance, KxContactInfo* rayInfo,
                     KxContactInfo* capsuleInfo);

// Two-sided plane; |n·dir| < 1e-5 misses. The plane's record carries the
// normal facing the ray's origin and travelled t. The moving-test name of
// intersectRayPlane.
inline bool sweepRayPlane(const KxRay& ray, const KxPlane& plane, float* distance, KxContactInfo* rayInfo,
                          KxContactInfo* planeInfo)
{
    return intersectRayPlane(ray, plane, distance, rayInfo, planeInfo);
}

// The plane y + d = 0; |dir.y| < 0.001 misses. Records as sweepRayPlane.
bool sweepRayPlaneXZ(const KxRay& ray, const KxPlaneXZ& plane, float* distance, KxContactInfo* rayInfo,
                     KxContactInfo* planeInfo);

// The plane crossing (records as sweepRayPlane) is written whenever the ray
// reaches the triangle's plane; the answer is true only when the crossing lies
// within the edges (kTriangleEdgeTolerance).
bool sweepRayTriangle(const KxRay& ray, const KxTriangle& triangle, float* distance, KxContactInfo* rayInfo,
                      KxContactInfo* triangleInfo);

// r² − q² at or below which a line passing a sphere at squared distance q²
// from its centre counts as grazing it.
inline constexpr float kSphereGrazeBand = 0.0001f;

// Half the chord a line cuts from a sphere of squared radius rSq when it
// passes at squared distance distSq from the centre; 0 when grazing.
float calcSphereHalfChord(float rSq, float distSq);

// Where the line from + dir·t (dir unit) enters and leaves the infinite
// cylinder of radius r about the line p0 + axis·s: the roots of
// |(from + dir·t − p0) × axis|² = r²|axis|², entry ≤ exit. False when the
// line passes outside. The caller handles a direction parallel to the axis.
bool rootsLineCylinder(const KxVector3& from, const KxVector3& dir, const KxVector3& p0, const KxVector3& axis, float r,
                       float* entry, float* exit);

} // namespace KxCollision
