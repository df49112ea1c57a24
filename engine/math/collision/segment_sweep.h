#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/primitives.h"

// Segment casts: a segment (p0, p1) is the path of a point from p0 to p1, so
// these moving tests take no displacement and report the first contact on
// the way, at a distance (length) from p0.
//
// Common frame: (segment, partner, distance out, segment record, partner
// record) -> true on contact. The segment's record holds the normal into the
// partner and the travelled distance; the partner's record the opposite
// normal. On a false answer the outputs are undefined unless stated. Every
// output may be null.
namespace KxCollision {

// Both ends inside the box: contact at p1 with travelled L and the static
// segment-box depth. Only p0 inside: the point where the segment leaves,
// with the segment's normal pointing out of the exit face.
bool sweepSegmentAABB(const KxLineSegment& segment, const KxAABB& box, float* distance, KxContactInfo* segmentInfo,
                      KxContactInfo* boxInfo);

// Runs in box space (distances in box-space units). A segment shorter than
// √0.001 there is its point p0: the static point contact with distance 0.
bool sweepSegmentOBB(const KxLineSegment& segment, const KxOBB& box, float* distance, KxContactInfo* segmentInfo,
                     KxContactInfo* boxInfo);

// Both ends inside: contact at p1 with travelled L and depth |p1 − c| − r.
// Only p0 inside: the point where the segment leaves. Both records carry the
// travelled distance.
bool sweepSegmentSphere(const KxLineSegment& segment, const KxSphere& sphere, float* distance,
                        KxContactInfo* segmentInfo, KxContactInfo* sphereInfo);

// p0 inside the capsule: the static capsule-segment contact (segment record
// with the negated normal, travelled 0). The capsule's record takes the
// clamped axial position of a side hit, 0 or the axis length for a cap.
bool sweepSegmentCapsule(const KxLineSegment& segment, const KxCapsule& capsule, float* distance,
                         KxContactInfo* segmentInfo, KxContactInfo* capsuleInfo);

// The plane crossing, within the edges (kTriangleEdgeTolerance); the records
// are written whenever the segment crosses the plane. A segment lying in the
// plane (within 0.001) takes the nearest edge it crosses, with its own
// direction as normal.
bool sweepSegmentTriangle(const KxLineSegment& segment, const KxTriangle& triangle, float* distance,
                          KxContactInfo* segmentInfo, KxContactInfo* triangleInfo);

// The plane y + d = 0; |p1.y − p0.y| < 0.001 misses. Both records carry the
// travelled distance.
bool sweepSegmentPlaneXZ(const KxLineSegment& segment, const KxPlaneXZ& plane, float* distance,
                         KxContactInfo* segmentInfo, KxContactInfo* planeInfo);

// Against a cylinder with flat end discs (entering a disc strictly within
// its radius). Both records carry the segment's direction as normal (the
// cylinder's negated) and the cylinder's the axial position of the hit. A
// segment starting inside always answers true, at the point where it leaves
// (or at p1), with depth minus that distance.
bool sweepSegmentCylinder(const KxLineSegment& segment, const KxCylinder& cylinder, float* distance,
                          KxContactInfo* segmentInfo, KxContactInfo* cylinderInfo);

// The camera's name for intersectSegmentPlane.
inline bool sweepSegmentPlane(const KxLineSegment& segment, const KxPlane& plane, float* distance,
                              KxContactInfo* segmentInfo, KxContactInfo* planeInfo)
{
    return intersectSegmentPlane(segment, plane, distance, segmentInfo, planeInfo);
}

} // namespace KxCollision
