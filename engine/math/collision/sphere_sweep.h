#pragma once

#include <cstdint>

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Moving tests of a sphere against a resting partner. A sphere of radius r
// moving by d touches a shape when its centre, moving as a point, touches the
// shape grown by r: each test casts the centre against the grown shape (or a
// plane shifted by r) and moves the contact onto the partner's surface.
//
// Common frame: (sphere, partner, displacement, travelled out, sphere record,
// partner record) -> true when the sphere touches the partner somewhere on its
// motion or already at the start. The sphere's record holds the normal into
// the partner and the travelled distance (the same value as the travelled
// output); the partner's record the partner's outward normal and travelled 0.
// A start overlap answers the static contact (signed depth) with travelled 0.
// On a false answer the outputs are undefined. Every output may be null.
namespace KxCollision {

// Displacements with a squared length below this only take the static contact
// (box, oriented box, capsule partners).
inline constexpr float kSweepShortMotionSq = 0.001f;

// A contact found beyond the end of the motion still fills the records but
// answers false.
bool sweepSphereSphere(const KxSphere& sphere, const KxSphere& other, const KxVector3& move, float* travelled,
                       KxContactInfo* sphereInfo, KxContactInfo* otherInfo);

// The centre path against the box grown by r: a face region of the entry
// point is the contact; an edge region is cast against that edge's capsule, a
// corner region against the corner sphere (a hit within the motion) and then
// the three edges leaving the corner. A centre starting inside the grown box
// without touching the box is cast against all twelve edge capsules.
bool sweepSphereAABB(const KxSphere& sphere, const KxAABB& box, const KxVector3& move, float* travelled,
                     KxContactInfo* sphereInfo, KxContactInfo* boxInfo);

// Runs in box space; travelled distances stay in box-space units.
bool sweepSphereOBB(const KxSphere& sphere, const KxOBB& box, const KxVector3& move, float* travelled,
                    KxContactInfo* sphereInfo, KxContactInfo* boxInfo);

// The capsule's record takes, as travelled value, the position along its
// axis (from p0) of the contact point.
bool sweepSphereCapsule(const KxSphere& sphere, const KxCapsule& capsule, const KxVector3& move, float* travelled,
                        KxContactInfo* sphereInfo, KxContactInfo* capsuleInfo);

// Two-sided plane. A motion with |n·d| < 0.0001 answers false with both
// records cleared; a touch outside [0, 1] of the motion fills the records and
// the travelled output but answers false. A sphere touching the plane at the
// start answers the static contact with travelled 0.
bool sweepSpherePlane(const KxSphere& sphere, const KxPlane& plane, const KxVector3& move, float* travelled,
                      KxContactInfo* sphereInfo, KxContactInfo* planeInfo);

// The horizontal plane y + d = 0: a sphere within r of it answers true at
// once; |d.y| < 0.001 is parallel motion.
bool sweepSpherePlaneXZ(const KxSphere& sphere, const KxPlaneXZ& plane, const KxVector3& move, float* travelled,
                        KxContactInfo* sphereInfo, KxContactInfo* planeInfo);

// The triangle's plane first; a plane contact outside the triangle is
// answered by the earliest hit among the three edge capsules.
bool sweepSphereTriangle(const KxSphere& sphere, const KxTriangle& triangle, const KxVector3& move, float* travelled,
                         KxContactInfo* sphereInfo, KxContactInfo* triangleInfo);

// A triangle of a mesh with its unit normal. An edge flag set tests that
// edge as a capsule; a clear flag (an edge shared with a neighbour) keeps the
// plane contact only when it lies within squared distance 0.001 of the edge.
bool sweepSphereMeshTriangle(const KxSphere& sphere, const KxTriangle& triangle, const KxVector3& normal,
                             const KxVector3& move, KxContactInfo* info, bool edge01, bool edge12, bool edge20);

// Region code of a plane contact on a face: bit 1 before the first edge
// coordinate, 2 beyond it, 4 before the second, 8 beyond it; 0 on the face.
// Codes with one bit name an edge, with two bits a corner.
inline constexpr uint32_t kFaceBelowFirst = 1;
inline constexpr uint32_t kFaceAboveFirst = 2;
inline constexpr uint32_t kFaceBelowSecond = 4;
inline constexpr uint32_t kFaceAboveSecond = 8;

// A quad face or a horizontal rectangle (normal +Y). With backFace set a
// motion along the face normal answers false. The region code of the plane
// contact is written whenever the plane is reached; an edge or corner region
// is answered by that feature grown by r.
bool sweepSphereQuad(const KxSphere& sphere, const KxQuadFace& face, const KxVector3& move, KxContactInfo* info,
                     uint32_t* region, bool backFace);
bool sweepSphereRectXZ(const KxSphere& sphere, const KxRectXZ& rect, const KxVector3& move, KxContactInfo* info,
                       uint32_t* region, bool backFace);

} // namespace KxCollision
