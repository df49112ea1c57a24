#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Moving tests of a capsule, reduced to sphere sweeps: a moving capsule first
// touches its partner with one sphere of its axis. A GJK cast finds the moment
// of contact, the static contact of the axis moved there gives the axis point,
// and the sphere of that axis point, swept from the capsule's starting place
// along the whole displacement, gives the exact contact (sphere_sweep.h).
//
// Frame as the sphere tests: (capsule, partner, displacement, travelled out,
// capsule record, partner record) -> true when the capsule touches the partner
// on its motion or at the start (the static contact, travelled 0). After the
// static test a displacement with a squared length below 0.001 answers false.
// A capsule whose squared axis length is below FLT_EPSILON is its sphere at p0
// and is answered by the sphere test. Every output may be null.
namespace KxCollision {

bool sweepCapsuleAABB(const KxCapsule& capsule, const KxAABB& box, const KxVector3& move, float* travelled,
                      KxContactInfo* capsuleInfo, KxContactInfo* boxInfo);
bool sweepCapsuleCapsule(const KxCapsule& capsule, const KxCapsule& other, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* otherInfo);
bool sweepCapsuleOBB(const KxCapsule& capsule, const KxOBB& box, const KxVector3& move, float* travelled,
                     KxContactInfo* capsuleInfo, KxContactInfo* boxInfo);
bool sweepCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& move, float* travelled,
                        KxContactInfo* capsuleInfo, KxContactInfo* sphereInfo);
bool sweepCapsuleTriangle(const KxCapsule& capsule, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                          KxContactInfo* capsuleInfo, KxContactInfo* triangleInfo);

// The general path of the tests above, for a capsule of any length (a
// degenerate one reaches the sphere test through its p0).
bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxAABB& box, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* boxInfo);
bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxCapsule& other, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* otherInfo);
bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxOBB& box, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* boxInfo);
bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxSphere& sphere, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* sphereInfo);
bool sweepCapsuleGeneral(const KxCapsule& capsule, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                         KxContactInfo* capsuleInfo, KxContactInfo* triangleInfo);

// A quad face or a horizontal rectangle (normal +Y), with the region code and
// back-face flag of sweepSphereQuad. A capsule whose axis already meets the
// face within r answers the start overlap (record normal into the face,
// depth the axis distance minus r); the rectangle also takes an axis merely
// within r of its plane as overlap, the quad runs the cast for it.
bool sweepCapsuleQuad(const KxCapsule& capsule, const KxQuadFace& face, const KxVector3& move, KxContactInfo* info,
                      uint32_t* region, bool backFace);
bool sweepCapsuleRectXZ(const KxCapsule& capsule, const KxRectXZ& rect, const KxVector3& move, KxContactInfo* info,
                        uint32_t* region, bool backFace);

} // namespace KxCollision
