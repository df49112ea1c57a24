#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Moving tests of an axis-aligned box against a resting box, capsule,
// oriented box and sphere, by portal refinement (KxCollisionMpr).
//
// The box moves by move. The pair's static contact runs first with the
// caller's records: when the two already touch, travelled gets 0, the records
// keep what the static test wrote (the signed depth among it) and the answer
// is true, whatever the motion. Otherwise a motion shorter than
// √FLT_EPSILON answers false. At a moving contact both records get the
// contact point, the normal (the box's towards the partner, the partner's
// outward surface normal), depth 0 and the hit flag; the box's second value
// and travelled get the distance moved up to the contact, the partner's
// second value 0. Every output may be null; after a false answer they hold
// nothing defined.
namespace KxCollision {

bool sweepAABBAABB(const KxAABB& box, const KxAABB& other, const KxVector3& move, float* travelled,
                   KxContactInfo* boxInfo, KxContactInfo* otherInfo);
bool sweepAABBCapsule(const KxAABB& box, const KxCapsule& capsule, const KxVector3& move, float* travelled,
                      KxContactInfo* boxInfo, KxContactInfo* capsuleInfo);
bool sweepAABBOBB(const KxAABB& box, const KxOBB& obb, const KxVector3& move, float* travelled, KxContactInfo* boxInfo,
                  KxContactInfo* obbInfo);
bool sweepAABBSphere(const KxAABB& box, const KxSphere& sphere, const KxVector3& move, float* travelled,
                     KxContactInfo* boxInfo, KxContactInfo* sphereInfo);

} // namespace KxCollision
