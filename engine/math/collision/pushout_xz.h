#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Horizontal push-out of two overlapping shapes: how far and in which XZ
// direction the moved shape (the sphere when one takes part, else the
// capsule, and of two shapes of one kind the second) has to go so that the
// two only touch. Characters are held apart this way without being lifted.
// True when the shapes overlap; then the fixed shape's record holds the unit
// push direction D̂ as normal, the moved shape's record −D̂, both depth −|D|,
// travelled 0 and the hit flag. Apart, both records are those of the pair's
// contact test and the answer is false. Either record may be null.
namespace KxCollision {

bool pushOutXZSphereSphere(const KxSphere& a, const KxSphere& b, KxContactInfo* infoA, KxContactInfo* infoB);
bool pushOutXZCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, KxContactInfo* capsuleInfo,
                            KxContactInfo* sphereInfo);
bool pushOutXZCapsuleCapsule(const KxCapsule& a, const KxCapsule& b, KxContactInfo* infoA, KxContactInfo* infoB);
bool pushOutXZCapsuleAABB(const KxCapsule& capsule, const KxAABB& box, KxContactInfo* capsuleInfo,
                          KxContactInfo* boxInfo);
bool pushOutXZCapsuleOBB(const KxCapsule& capsule, const KxOBB& box, KxContactInfo* capsuleInfo,
                         KxContactInfo* boxInfo);
bool pushOutXZAABBSphere(const KxAABB& box, const KxSphere& sphere, KxContactInfo* boxInfo, KxContactInfo* sphereInfo);
bool pushOutXZOBBSphere(const KxOBB& box, const KxSphere& sphere, KxContactInfo* boxInfo, KxContactInfo* sphereInfo);

// Horizontal unit direction across the capsule axis (p0 + a·s) seen from q:
// the side direction a character leaves the axis by.
KxVector3 getCapsuleSideXZ(const KxVector3& p0, const KxVector3& a, const KxVector3& q);

} // namespace KxCollision
