#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Contact tests whose first shape is an oriented box, worked in box space
// (obb_space.h): the other shape is carried into the box frame, the matching
// axis-aligned contact test runs against [−extent, +extent], and the records
// it wrote come back to the world. Distances, radii, segment distances and
// line parameters are in box units, which are world units for unit box axes.
// Every output may be null.
namespace KxCollision {

// contactAABBCapsule in box space; the radius is not rescaled.
bool contactOBBCapsule(const KxOBB& box, const KxCapsule& capsule, KxContactInfo* boxInfo, KxContactInfo* capsuleInfo);
// contactAABBLine in box space. The carried direction is renormalised, so
// param refers to the box-space line (a zero direction stays zero).
bool contactOBBLine(const KxOBB& box, const KxLine& line, KxContactInfo* boxInfo, float* param);
// contactAABBSegment in box space; position is the distance along the
// box-space segment from its p0.
bool contactOBBSegment(const KxOBB& box, const KxLineSegment& segment, KxContactInfo* boxInfo, float* position);
// contactAABBRay in box space; the carried direction is not renormalised.
bool contactOBBRay(const KxOBB& box, const KxRay& ray, KxContactInfo* boxInfo, float* param);
// contactSphereAABB in box space; the radius is not rescaled.
bool contactOBBSphere(const KxOBB& box, const KxSphere& sphere, KxContactInfo* boxInfo, KxContactInfo* sphereInfo);
// contactAABBPoint in box space.
bool contactOBBPoint(const KxOBB& box, const KxVector3& point, KxContactInfo* boxInfo);

} // namespace KxCollision
