#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// First contact of two spheres or capsules that both move during one step
// (first by moveA, second by moveB). time (may be null) receives the fraction
// of the step at which they first touch. A contact found while moving fills
// each given record with its shape's point and normal, the hit flag and the
// time fraction in travelled; shapes already touching give the static
// contact's records.
namespace KxCollision {

bool sweepBothSphereSphere(const KxSphere& a, const KxSphere& b, const KxVector3& moveA, const KxVector3& moveB,
                           float* time, KxContactInfo* infoA, KxContactInfo* infoB);
bool sweepBothSphereCapsule(const KxSphere& sphere, const KxCapsule& capsule, const KxVector3& moveA,
                            const KxVector3& moveB, float* time, KxContactInfo* sphereInfo, KxContactInfo* capsuleInfo);
bool sweepBothCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& moveA,
                            const KxVector3& moveB, float* time, KxContactInfo* capsuleInfo, KxContactInfo* sphereInfo);
bool sweepBothCapsuleCapsule(const KxCapsule& a, const KxCapsule& b, const KxVector3& moveA, const KxVector3& moveB,
                             float* time, KxContactInfo* infoA, KxContactInfo* infoB);

} // namespace KxCollision
