#include "engine/math/collision/ray_y_sweep.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/collision.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/ray_sweep.h"

namespace KxCollision {

namespace {

// Smallest |dir| that still reaches a horizontal plane.
constexpr float kPlaneXZParallelLimit = 0.001f;

// The unit step along y, 0 for a ray without direction.
float unitStep(const KxRayY& ray)
{
    if (ray.dir == 0.0f)
        return 0.0f;
    return ray.dir < 0.0f ? -1.0f : 1.0f;
}

} // namespace

bool sweepRayYAABB(const KxRayY& ray, const KxAABB& box, float* distance, KxContactInfo* rayInfo,
                   KxContactInfo* boxInfo)
{
    const KxVector3 from = ray.getFrom();
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    const KxVector3 h = box.maxpos - centre;
    const KxVector3 o = from - centre;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        inside = inside && box.minpos[k] <= from[k] && from[k] <= box.maxpos[k];
    }
    // From outside the ray enters through the face turned against it, from
    // inside it leaves through the other one.
    const float sign = ray.dir < 0.0f ? 1.0f : -1.0f;
    const float u = sign * o.y + (inside ? h.y : -h.y);
    if (u < 0.0f)
        return false;
    const float w = sign * ray.dir;
    if (std::fabs(w) < kPlaneParallelBand)
        return false;
    const float t = -u / w;
    if (t < 0.0f || std::fabs(o.x) > h.x || std::fabs(o.z) > h.z)
        return false;

    const KxVector3 point{from.x, from.y + ray.dir * t, from.z};
    const KxVector3 outward{0.0f, inside ? -sign : sign, 0.0f};
    if (distance)
        *distance = t;
    if (rayInfo)
        rayInfo->set(point, -outward, 0.0f, t, true);
    if (boxInfo)
        boxInfo->set(point, outward, 0.0f, 0.0f, true);
    return true;
}

bool sweepRayYOBB(const KxRayY& ray, const KxOBB& box, float* distance, KxContactInfo* rayInfo, KxContactInfo* boxInfo)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxRay local{inverse.transformPoint(ray.getFrom()), inverse.transformVector(KxVector3{0.0f, ray.dir, 0.0f})};
    if (!sweepRayAABB(local, getOBBLocalBox(box), distance, rayInfo, boxInfo)) {
        return false;
    }
    carryRecordOutOfOBB(box.coord, rayInfo);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return true;
}

bool sweepRayYPlaneXZ(const KxRayY& ray, const KxPlaneXZ& plane, float* distance, KxContactInfo* rayInfo,
                      KxContactInfo* planeInfo)
{
    if (std::fabs(ray.dir) < kPlaneXZParallelLimit)
        return false;
    const float height = plane.d + ray.y;
    const float t = -height / ray.dir;
    if (t < 0.0f)
        return false;
    const KxVector3 facing{0.0f, height >= 0.0f ? 1.0f : -1.0f, 0.0f};
    const KxVector3 point{ray.x, ray.y + ray.dir * t, ray.z};
    if (distance)
        *distance = t;
    if (rayInfo)
        rayInfo->set(point, -facing, 0.0f, t, true);
    if (planeInfo)
        planeInfo->set(point, facing, 0.0f, t, true);
    return true;
}

bool sweepRayYSphere(const KxRayY& ray, const KxSphere& sphere, float* distance, KxContactInfo* rayInfo,
                     KxContactInfo* sphereInfo)
{
    const float step = unitStep(ray);
    if (step == 0.0f)
        return false;
    const bool inside = testSpherePoint(sphere, ray.getFrom());
    const float p = step * (sphere.y - ray.y);
    const float dx = sphere.x - ray.x;
    const float dz = sphere.z - ray.z;
    const float distSq = dx * dx + dz * dz;
    const float rSq = sphere.r * sphere.r;
    if ((p < 0.0f && !inside) || distSq > rSq)
        return false;
    const float k = calcSphereHalfChord(rSq, distSq);
    const float t = inside ? p + k : p - k;
    const KxVector3 point{ray.x, ray.y + step * t, ray.z};
    const KxVector3 n = (point - sphere.getPos()).normalize();
    if (distance)
        *distance = t;
    if (rayInfo)
        rayInfo->set(point, -n, 0.0f, t, true);
    if (sphereInfo)
        sphereInfo->set(point, n, 0.0f, 0.0f, true);
    return true;
}

bool sweepRayYCapsule(const KxRayY& ray, const KxCapsule& capsule, float* distance, KxContactInfo* rayInfo,
                      KxContactInfo* capsuleInfo)
{
    const float step = unitStep(ray);
    if (step == 0.0f)
        return false;
    return sweepRayCapsule(KxRay{ray.getFrom(), KxVector3{0.0f, step, 0.0f}}, capsule, distance, rayInfo, capsuleInfo);
}

} // namespace KxCollision
