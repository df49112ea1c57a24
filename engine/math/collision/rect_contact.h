#pragma once

#include <cstdint>

#include "engine/math/collision/collision.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contacts against bounded rectangles: the rectangle's plane first; when the
// point concerned falls outside the rectangle, the edge beside it (or the
// nearer of the two edges at a corner) instead.
//
// Region code of a point with coordinates a along axisU and b along axisV
// from corner0 (points on the bounds are inside): 1 when a < 0, 2 when
// a > lengthU, 4 when b < 0, 8 when b > lengthV; 0 over the face, 1, 2, 4, 8
// beside the edges (corner0, corner1), (corner2, corner3), (corner0, corner2),
// (corner1, corner3), 5, 6, 9, 10 beside corner0, corner2, corner1, corner3.
namespace KxCollision {

// The rectangle's record: over the face the plane contact of the segment
// (its crossing point, or the projection of the end nearer the plane);
// beside an edge or corner the edge's point nearest the segment, the normal
// towards the segment and their distance, a hit when they touch (within
// FLT_EPSILON; the normal is then the raw difference). A segment lying in the
// plane is measured against the edges unless p0 lies over the face. position
// receives the distance from p0 of the segment's point concerned. Both
// outputs are required.
bool contactSegmentRect(const KxLineSegment& segment, const KxCollisionRect& rect, float* position,
                        KxContactInfo* rectInfo);

// The same against the horizontal rectangle (plane y = height, normal +Y);
// over the face a crossing segment is pushed out through the plane past its
// nearer end.
bool contactSegmentRectXZ(const KxLineSegment& segment, const KxCollisionRectXZ& rect, float* position,
                          KxContactInfo* rectInfo);

// The sphere against the rectangle's plane (contactSpherePlane); false when
// it does not reach it (region untouched). Otherwise region receives the code
// of the contact point and the record is the plane contact over the face,
// else the contact of the sphere's centre with the edge (contactCapsulePoint)
// or the corner (contactSpherePoint), grown by the sphere's radius: normal
// from the feature towards the centre. info and region are required.
bool contactSphereRectangle(const KxSphere& sphere, const KxCollisionRect& rect, KxContactInfo* info, uint32_t* region);

// The capsule tests' names for the contact of a capsule's axis with a face:
// the face's record holds the axis distance from the face as its depth and
// position the distance along the axis from p0.
inline bool contactCapsuleQuad(const KxCapsule& capsule, const KxQuadFace& face, float* position,
                               KxContactInfo* faceInfo)
{
    return contactSegmentRect({capsule.p0, capsule.p1}, face, position, faceInfo);
}
inline bool contactCapsuleRectXZ(const KxCapsule& capsule, const KxRectXZ& rect, float* position,
                                 KxContactInfo* faceInfo)
{
    return contactSegmentRectXZ({capsule.p0, capsule.p1}, rect, position, faceInfo);
}

} // namespace KxCollision
