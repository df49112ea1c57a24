#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contact tests whose first shape is a capsule. Each measures the capsule's
// axis against the other shape, takes the normal from the capsule's axis
// point towards the other shape's nearest point (from fixed axes, normal to
// the capsule's axis, when the two lie within √0.001), subtracts the radii,
// and reports the capsule's surface point. Touching is a hit (the plane test
// excepted). A capsule whose squared axis length is below FLT_EPSILON is its
// sphere at p0 and is answered by the sphere tests. Null outputs skip.
namespace KxCollision {

bool contactCapsuleCapsule(const KxCapsule& a, const KxCapsule& b, KxContactInfo* infoA, KxContactInfo* infoB);

// param receives the line or ray parameter of its nearest point, position the
// distance along the segment from its p0.
bool contactCapsuleLine(const KxCapsule& capsule, const KxLine& line, KxContactInfo* info, float* param);
bool contactCapsuleSegment(const KxCapsule& capsule, const KxLineSegment& segment, KxContactInfo* info,
                           float* position);
bool contactCapsuleRay(const KxCapsule& capsule, const KxRay& ray, KxContactInfo* info, float* param);

// A centre within √0.001 of the axis takes the part of its offset normal to
// the axis as normal: zero for a centre on the axis.
bool contactCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, KxContactInfo* capsuleInfo,
                          KxContactInfo* sphereInfo);
bool contactCapsulePoint(const KxCapsule& capsule, const KxVector3& point, KxContactInfo* info);

// The plane-segment contact of the axis (pushed out the shorter way when it
// crosses) minus the radius; a hit when the axis crosses or comes closer than
// the radius.
bool contactCapsulePlane(const KxCapsule& capsule, const KxPlane& plane, KxContactInfo* capsuleInfo,
                         KxContactInfo* planeInfo);

} // namespace KxCollision
