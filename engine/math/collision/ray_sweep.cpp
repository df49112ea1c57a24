#include "engine/math/collision/ray_sweep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/triangle_distance.h"

namespace KxCollision {

namespace {

// Smallest |dir.y| that still reaches a horizontal plane.
constexpr float kPlaneXZParallelLimit = 0.001f;

bool isParallel(float den)
{
    return -kPlaneParallelBand < den && den < kPlaneParallelBand;
}

struct CapHit {
    KxVector3 point;
    KxVector3 normal; // outward from the cap sphere
    float t;
};

// Where the ray's line enters (or, with exitPoint, leaves) a capsule's cap
// sphere; t may be negative.
bool castCap(const KxRay& ray, const KxVector3& centre, float r, bool exitPoint, CapHit* hit)
{
    float p = 0.0f;
    const float distSq = distSqPointLine(KxLine{ray.from, ray.dir}, centre, &p);
    if (distSq > r * r)
        return false;
    const float k = calcSphereHalfChord(r * r, distSq);
    hit->t = exitPoint ? p + k : p - k;
    hit->point = ray.from + ray.dir * hit->t;
    hit->normal = (hit->point - centre).normalize();
    return true;
}

float rootOf(float numerator, float denominator)
{
    return numerator == 0.0f ? 0.0f : numerator / denominator;
}

} // namespace

bool sweepRayAABB(const KxRay& ray, const KxAABB& box, float* distance, KxContactInfo* rayInfo, KxContactInfo* boxInfo)
{
    const KxVector3 c = (box.minpos + box.maxpos) * 0.5f;
    const KxVector3 h = box.maxpos - c;
    const KxVector3 o = ray.from - c;
    const KxVector3& dir = ray.dir;
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        inside = inside && box.minpos[k] <= ray.from[k] && ray.from[k] <= box.maxpos[k];
    }
    for (int i = 0; i < 3; ++i) {
        // From outside the ray enters through the face turned against it; from
        // inside it leaves through the opposite face of the same axis.
        const float sign = dir[i] < 0.0f ? 1.0f : -1.0f;
        const float u = sign * o[i] + (inside ? h[i] : -h[i]);
        if (u < 0.0f)
            continue;
        const float w = sign * dir[i];
        if (isParallel(w))
            continue;
        const float t = -u / w;
        if (t < 0.0f)
            continue;
        const KxVector3 q = o + dir * t;
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        if (std::fabs(q[j]) > h[j] || std::fabs(q[k]) > h[k])
            continue;

        const KxVector3 outward = KxVector3::AXES[i] * (inside ? -sign : sign);
        const KxVector3 point = q + c;
        if (distance)
            *distance = t;
        if (rayInfo)
            rayInfo->set(point, -outward, 0.0f, t, true);
        if (boxInfo)
            boxInfo->set(point, outward, 0.0f, 0.0f, true);
        return true;
    }
    return false;
}

bool sweepRayOBB(const KxRay& ray, const KxOBB& box, float* distance, KxContactInfo* rayInfo, KxContactInfo* boxInfo)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxRay local{inverse.transformPoint(ray.from), inverse.transformVector(ray.dir)};
    if (!sweepRayAABB(local, getOBBLocalBox(box), distance, rayInfo, boxInfo)) {
        return false;
    }
    carryRecordOutOfOBB(box.coord, rayInfo);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return true;
}

bool sweepRaySphere(const KxRay& ray, const KxSphere& sphere, float* distance, KxContactInfo* rayInfo,
                    KxContactInfo* sphereInfo)
{
    const KxVector3 centre = sphere.getPos();
    const float rSq = sphere.r * sphere.r;
    const bool inside = testSpherePoint(sphere, ray.from);
    float p = 0.0f;
    const float distSq = distSqPointLine(KxLine{ray.from, ray.dir}, centre, &p);
    if ((p < 0.0f && !inside) || distSq > rSq)
        return false;
    const float k = calcSphereHalfChord(rSq, distSq);
    // From inside, the ray's hit is where it leaves.
    const float t = inside ? p + k : p - k;
    const KxVector3 point = ray.from + ray.dir * t;
    const KxVector3 n = (point - centre).normalize();
    if (distance)
        *distance = t;
    if (rayInfo)
        rayInfo->set(point, -n, 0.0f, t, true);
    if (sphereInfo)
        sphereInfo->set(point, n, 0.0f, 0.0f, true);
    return true;
}

bool sweepRayCapsule(const KxRay& ray, const KxCapsule& capsule, float* distance, KxContactInfo* rayInfo,
                     KxContactInfo* capsuleInfo)
{
    const KxVector3& p0 = capsule.p0;
    const KxVector3& p1 = capsule.p1;
    const float r = capsule.r;
    const KxVector3 a = p1 - p0;
    const float axisLengthSq = a.lengthSq();
    if (axisLengthSq < FLT_EPSILON) {
        return sweepRaySphere(ray, KxSphere{p0.x, p0.y, p0.z, r}, distance, rayInfo, capsuleInfo);
    }
    const float axisLength = std::sqrt(axisLengthSq);
    const KxVector3 axisDir = a * (1.0f / axisLength);
    const float along = axisDir.dot(ray.dir);

    if (1.0f - std::fabs(along) <= kParallelTolerance) {
        const bool inside = testCapsulePoint(capsule, ray.from);
        const float distSq =
            contactLineLine(KxLine{ray.from, ray.dir}, KxLine{p0, axisDir}, nullptr, nullptr, kParallelTolerance);
        if (distSq > r * r)
            return false;
        // Along the axis the ray meets the cap facing it, or from inside the far one.
        const bool farCap = inside == (along >= 0.0f);
        CapHit hit;
        if (!castCap(ray, farCap ? p1 : p0, r, inside, &hit) || hit.t < 0.0f)
            return false;
        if (distance)
            *distance = hit.t;
        if (rayInfo)
            rayInfo->set(hit.point, -hit.normal, 0.0f, hit.t, true);
        if (capsuleInfo)
            capsuleInfo->set(hit.point, hit.normal, 0.0f, 0.0f, true);
        return true;
    }

    float roots[2];
    if (!rootsLineCylinder(ray.from, ray.dir, p0, a, r, &roots[0], &roots[1]))
        return false;
    // A root beyond an end of the axis lies on that end's cap sphere: the entry
    // root where the ray enters the sphere, the exit root where it leaves it
    // (so a ray starting inside always finds its exit, whichever part it
    // leaves through).
    struct Root {
        float t;
        bool onCap;
        bool capReached;
        CapHit cap;
    } candidates[2];
    for (int i = 0; i < 2; ++i) {
        Root& root = candidates[i];
        root.t = roots[i];
        const float z = axisDir.dot(ray.from + ray.dir * roots[i] - p0);
        root.onCap = z <= 0.0f || z >= axisLength;
        root.capReached = root.onCap && castCap(ray, z <= 0.0f ? p0 : p1, r, i == 1, &root.cap);
        if (root.capReached)
            root.t = root.cap.t;
    }
    const Root* chosen = &candidates[0];
    if (candidates[0].t < 0.0f) {
        if (candidates[1].t < 0.0f)
            return false;
        chosen = &candidates[1];
    } else if (candidates[1].t >= 0.0f && candidates[0].t >= candidates[1].t) {
        chosen = &candidates[1];
    }
    if (chosen->onCap && !chosen->capReached)
        return false;

    const float t = chosen->t;
    const KxVector3 point = chosen->onCap ? chosen->cap.point : ray.from + ray.dir * t;
    const float z = axisDir.dot(point - p0);
    const KxVector3 inward = chosen->onCap ? -chosen->cap.normal : (p0 + axisDir * z - point).normalize();
    if (distance)
        *distance = t;
    if (rayInfo)
        rayInfo->set(point, inward, 0.0f, t, true);
    if (capsuleInfo)
        capsuleInfo->set(point, -inward, 0.0f, std::clamp(z, 0.0f, axisLength), true);
    return true;
}

bool sweepRayPlaneXZ(const KxRay& ray, const KxPlaneXZ& plane, float* distance, KxContactInfo* rayInfo,
                     KxContactInfo* planeInfo)
{
    if (std::fabs(ray.dir.y) < kPlaneXZParallelLimit)
        return false;
    const float height = plane.d + ray.from.y;
    const float t = -height / ray.dir.y;
    if (t < 0.0f)
        return false;
    const KxVector3 facing{0.0f, height >= 0.0f ? 1.0f : -1.0f, 0.0f};
    const KxVector3 point = ray.from + ray.dir * t;
    if (distance)
        *distance = t;
    if (rayInfo)
        rayInfo->set(point, -facing, 0.0f, t, true);
    if (planeInfo)
        planeInfo->set(point, facing, 0.0f, t, true);
    return true;
}

bool sweepRayTriangle(const KxRay& ray, const KxTriangle& triangle, float* distance, KxContactInfo* rayInfo,
                      KxContactInfo* triangleInfo)
{
    const KxVector3 n = (triangle.p1 - triangle.p0).cross(triangle.p2 - triangle.p0).normalize();
    float t = 0.0f;
    if (!intersectRayPlane(ray, {n.x, n.y, n.z, -n.dot(triangle.p0)}, &t, rayInfo, triangleInfo)) {
        return false;
    }
    if (distance)
        *distance = t;
    return isWithinTriangleEdges(triangle, n, ray.from + ray.dir * t);
}

float calcSphereHalfChord(float rSq, float distSq)
{
    const float gap = rSq - distSq;
    return gap > kSphereGrazeBand ? std::sqrt(gap) : 0.0f;
}

bool rootsLineCylinder(const KxVector3& from, const KxVector3& dir, const KxVector3& p0, const KxVector3& axis, float r,
                       float* entry, float* exit)
{
    // |(w + dir·t) × axis|² = r²|axis|² as h·t² + 2g·t + c = 0.
    const KxVector3 wCross = (from - p0).cross(axis);
    const KxVector3 dCross = dir.cross(axis);
    const float h = dCross.lengthSq();
    const float g = wCross.dot(dCross);
    const float c = wCross.lengthSq() - r * r * axis.lengthSq();
    const float disc = g * g - c * h;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    *entry = rootOf(-g - root, h);
    *exit = rootOf(root - g, h);
    return true;
}

} // namespace KxCollision
