#include "engine/math/collision/sphere_plane_contact.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"

namespace KxCollision {

namespace {

// Squared centre distance below which two centres give no direction.
constexpr float kCentreFallbackSq = 0.001f;
// Touch tolerance of the point-plane tests; parallel and in-plane tolerance
// of the ray-plane test.
constexpr float kPlaneTouch = 0.001f;

constexpr KxPlane kPlaneOfXZ(const KxPlaneXZ& plane)
{
    return {0.0f, 1.0f, 0.0f, plane.d};
}

// The sphere's record against the nearest point of a thin shape.
bool contactNearest(const KxSphere& sphere, const KxVector3& nearest, float distSq, KxContactInfo* info)
{
    const KxVector3 centre = sphere.getPos();
    const float distance = std::sqrt(distSq);
    // A centre on the shape gives no direction: the fixed one of sphere-sphere.
    const KxVector3 n = distance >= FLT_EPSILON ? (nearest - centre) * (1.0f / distance) : KxVector3::AXES[0];
    const bool hit = sphere.r >= distance;
    if (info)
        info->set(centre + n * sphere.r, n, distance - sphere.r, 0.0f, hit);
    return hit;
}

} // namespace

bool contactSphereSphere(const KxSphere& a, const KxSphere& b, KxContactInfo* infoA, KxContactInfo* infoB)
{
    const KxVector3 d = b.getPos() - a.getPos();
    const float distSq = d.lengthSq();
    const float reach = b.r + a.r;
    const bool hit = distSq <= reach * reach;
    const float distance = std::sqrt(distSq);
    // The distance stays the centres' own even where the normal falls back,
    // so that it agrees with the hit for spheres smaller than the fallback.
    const KxVector3 n = distSq < kCentreFallbackSq ? KxVector3::AXES[0] : d * (1.0f / distance);
    if (infoA)
        infoA->set(a.getPos() + n * a.r, n, distance - reach, 0.0f, hit);
    if (infoB)
        infoB->set(b.getPos() - n * b.r, -n, distance - reach, 0.0f, hit);
    return hit;
}

bool contactSpherePoint(const KxSphere& sphere, const KxVector3& point, KxContactInfo* info)
{
    return contactSphereSphere(sphere, {point.x, point.y, point.z, 0.0f}, info, nullptr);
}

bool contactSphereAABB(const KxSphere& sphere, const KxAABB& box, KxContactInfo* sphereInfo, KxContactInfo* boxInfo)
{
    KxContactInfo centre; // a new record holds the reset state
    contactAABBPoint(box, sphere.getPos(), &centre);
    const float distance = centre.depth - sphere.r;
    const bool hit = distance <= 0.0f;
    if (sphereInfo) {
        sphereInfo->set(sphere.getPos() - centre.normal * sphere.r, -centre.normal, distance, 0.0f, hit);
    }
    if (boxInfo)
        boxInfo->set(centre.point, centre.normal, distance, 0.0f, hit);
    return hit;
}

bool contactSphereLine(const KxSphere& sphere, const KxLine& line, KxContactInfo* info, float* param)
{
    float t = 0.0f;
    const float distSq = distSqPointLine(line, sphere.getPos(), &t);
    if (param)
        *param = t;
    return contactNearest(sphere, line.from + line.dir * t, distSq, info);
}

bool contactSphereSegment(const KxSphere& sphere, const KxLineSegment& segment, KxContactInfo* info, float* position)
{
    float s = 0.0f;
    const float distSq = distSqPointSegment(segment, sphere.getPos(), &s);
    if (position)
        *position = s;
    // A segment too short for a direction is its point p0.
    const KxVector3 nearest = segment.p0 + getSegmentAxis(segment.p0, segment.p1).dir * s;
    return contactNearest(sphere, nearest, distSq, info);
}

bool contactSphereRay(const KxSphere& sphere, const KxRay& ray, KxContactInfo* info, float* param)
{
    float t = 0.0f;
    const float distSq = distSqPointRay(ray, sphere.getPos(), &t);
    if (param)
        *param = t;
    return contactNearest(sphere, ray.from + ray.dir * t, distSq, info);
}

bool contactSpherePlane(const KxSphere& sphere, const KxPlane& plane, KxContactInfo* sphereInfo,
                        KxContactInfo* planeInfo)
{
    const KxVector3 centre = sphere.getPos();
    const KxVector3 n = plane.getNormal();
    const float height = plane.calcDistance(centre);
    const bool hit = sphere.r > std::fabs(height);
    // Towards the plane from the centre's side.
    const KxVector3 towards = height > 0.0f ? -n : n;
    const float distance = height > 0.0f ? height - sphere.r : -sphere.r - height;
    if (sphereInfo)
        sphereInfo->set(centre + towards * sphere.r, towards, distance, 0.0f, hit);
    if (planeInfo)
        planeInfo->set(centre - n * height, -towards, distance, 0.0f, hit);
    return hit;
}

bool contactSpherePlaneXZ(const KxSphere& sphere, const KxPlaneXZ& plane, KxContactInfo* sphereInfo,
                          KxContactInfo* planeInfo)
{
    return contactSpherePlane(sphere, kPlaneOfXZ(plane), sphereInfo, planeInfo);
}

bool contactPlanePoint(const KxPlane& plane, const KxVector3& point, KxContactInfo* info)
{
    const KxVector3 n = plane.getNormal();
    const float height = plane.calcDistance(point);
    const bool hit = std::fabs(height) < kPlaneTouch;
    if (info)
        info->set(point - n * height, height > 0.0f ? n : -n, std::fabs(height), 0.0f, hit);
    return hit;
}

bool contactPlaneXZPoint(const KxPlaneXZ& plane, const KxVector3& point, KxContactInfo* info)
{
    return contactPlanePoint(kPlaneOfXZ(plane), point, info);
}

bool contactRayPlane(const KxRay& ray, const KxPlane& plane, float* param, KxContactInfo* info)
{
    const KxVector3 n = plane.getNormal();
    const float slope = n.dot(ray.dir);
    const float height = plane.calcDistance(ray.from);
    bool hit = false;
    float t = 0.0f;
    KxVector3 point = ray.from - n * height;
    float distance = std::fabs(height);
    if (std::fabs(slope) < kPlaneTouch) {
        if (std::fabs(height) < kPlaneTouch) {
            hit = true;
            point = ray.from;
            distance = 0.0f;
        }
    } else {
        const float crossing = -(height * (1.0f / slope));
        if (crossing >= 0.0f) {
            hit = true;
            t = crossing;
            point = ray.from + ray.dir * t;
            distance = 0.0f;
        }
    }
    if (param)
        *param = t;
    if (info)
        info->set(point, n, distance, t, hit);
    return hit;
}

} // namespace KxCollision
