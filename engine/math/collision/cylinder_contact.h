#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contact tests of a solid cylinder with flat end discs against a point, a
// sphere, a segment and a capsule; the cylinder comes first and its record's
// normal points from the cylinder towards the other shape. Outside the
// cylinder the record holds the nearest surface point found and the gap;
// inside, the shallowest face (side or end plane) and minus its depth. The
// p1 end region starts 0.001 short of p1.
namespace KxCollision {

// info is required. True when the point lies strictly inside. Outside (and on
// the surface) the record holds the nearest surface point, the unit normal
// from it towards the point (zero on the surface) and the distance; inside,
// the shallower of the side and the nearer end plane (ties to the end plane).
// A point inside the cylinder is never taken for the end region, even within
// 0.001 of p1's plane.
bool contactCylinderPoint(const KxCylinder& cylinder, const KxVector3& point, KxContactInfo* info);

// The point contact of the centre, widened by the radius; touching counts.
bool contactCylinderSphere(const KxCylinder& cylinder, const KxSphere& sphere, KxContactInfo* cylinderInfo,
                           KxContactInfo* sphereInfo);

// The least signed distance from the cylinder of the segment's points (the
// point contact's distance, convex along the segment), by a search;
// position (required) receives where along the segment, from p0.
float searchCylinderSegment(const KxCylinder& cylinder, const KxLineSegment& segment, float* position);

// True when the segment passes through the cross-section disc at the axis
// point nearest it (penetration). position receives the distance from p0 of
// the segment point concerned. A segment at right angles to the axis, or too
// short for a direction, is answered by the point contact at its point
// nearest the axis. A segment that does not cross gets the nearest of its
// point beside the side, the end disc's rim and its ends over the disc, or,
// when a search along it finds a nearer point, that point's contact. Both
// outputs may be null.
bool contactCylinderSegment(const KxCylinder& cylinder, const KxLineSegment& segment, KxContactInfo* info,
                            float* position);

// The segment contact of the capsule's axis, widened by the radius; touching
// counts. Either record may be null.
bool contactCylinderCapsule(const KxCylinder& cylinder, const KxCapsule& capsule, KxContactInfo* cylinderInfo,
                            KxContactInfo* capsuleInfo);

} // namespace KxCollision
