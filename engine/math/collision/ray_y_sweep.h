#pragma once

#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Vertical ray casts: the ground and ceiling probe KxRayY runs along
// (0, dir, 0) from its origin. Frame and records as the ray casts of
// ray_sweep.h: (vertical ray, partner, distance out, ray record, partner
// record) -> true on a hit; every output may be null.
namespace KxCollision {

// Only the top or bottom face can be hit; a ray starting beside the box
// (outside its x or z range) misses. Distances are multiples of dir.
bool sweepRayYAABB(const KxRayY& ray, const KxAABB& box, float* distance, KxContactInfo* rayInfo,
                   KxContactInfo* boxInfo);

// Runs in box space; distances stay in box-space units.
bool sweepRayYOBB(const KxRayY& ray, const KxOBB& box, float* distance, KxContactInfo* rayInfo, KxContactInfo* boxInfo);

// The plane y + d = 0; |dir| < 0.001 misses. Both records carry the
// distance (a multiple of dir).
bool sweepRayYPlaneXZ(const KxRayY& ray, const KxPlaneXZ& plane, float* distance, KxContactInfo* rayInfo,
                      KxContactInfo* planeInfo);

// The sphere and capsule casts use only the sign of dir (0 never hits) and
// report lengths. From inside, the point where the ray leaves.
bool sweepRayYSphere(const KxRayY& ray, const KxSphere& sphere, float* distance, KxContactInfo* rayInfo,
                     KxContactInfo* sphereInfo);
// As sweepRayCapsule along (0, ±1, 0).
bool sweepRayYCapsule(const KxRayY& ray, const KxCapsule& capsule, float* distance, KxContactInfo* rayInfo,
                      KxContactInfo* capsuleInfo);

} // namespace KxCollision
