#include "engine/math/collision/capsule_contact.h"

#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/plane_segment_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {

namespace {

// Squared distance below which the axis point and the other shape's nearest
// point give no reliable direction.
constexpr float kFallbackSq = 0.001f;
// |u·X| above which the fixed axis X is too close to the capsule's axis u.
constexpr float kFallbackAxisSwitch = 0.999f;

bool isDegenerate(const KxCapsule& capsule)
{
    return isDegenerateSegment(capsule.p0, capsule.p1);
}

KxSphere sphereOf(const KxCapsule& capsule)
{
    return {capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r};
}

KxLineSegment axisOf(const KxCapsule& capsule)
{
    return {capsule.p0, capsule.p1};
}

// Normal from the axis point c towards q at squared distance distSq; when
// they nearly meet, X (or Y when X runs along the axis) made normal to the axis.
KxVector3 normalTowards(const KxVector3& u, const KxVector3& c, const KxVector3& q, float distSq)
{
    if (distSq >= kFallbackSq)
        return (q - c) * (1.0f / std::sqrt(distSq));
    const KxVector3& fixed =
        std::fabs(u.dot(KxVector3::AXES[0])) > kFallbackAxisSwitch ? KxVector3::AXES[1] : KxVector3::AXES[0];
    return u.cross(fixed).cross(u).normalize();
}

// The capsule's record against a shape without radius whose nearest point q
// lies at squared distance distSq from the axis point at s.
bool contactNearest(const KxCapsule& capsule, float s, const KxVector3& q, float distSq, KxContactInfo* info)
{
    const KxVector3 u = getSegmentAxis(capsule.p0, capsule.p1).dir;
    const KxVector3 c = capsule.p0 + u * s;
    const KxVector3 n = normalTowards(u, c, q, distSq);
    const float distance = std::sqrt(distSq) - capsule.r;
    const bool hit = distance <= 0.0f;
    if (info)
        info->set(c + n * capsule.r, n, distance, 0.0f, hit);
    return hit;
}

} // namespace

bool contactCapsuleCapsule(const KxCapsule& a, const KxCapsule& b, KxContactInfo* infoA, KxContactInfo* infoB)
{
    const bool pointA = isDegenerate(a);
    const bool pointB = isDegenerate(b);
    if (pointA && pointB)
        return contactSphereSphere(sphereOf(a), sphereOf(b), infoA, infoB);
    // Each record keeps describing its own shape.
    if (pointA)
        return contactCapsuleSphere(b, sphereOf(a), infoB, infoA);
    if (pointB)
        return contactCapsuleSphere(a, sphereOf(b), infoA, infoB);
    float s = 0.0f, t = 0.0f;
    const float distSq = closestSegmentSegment(axisOf(a), axisOf(b), &s, &t, kParallelTolerance);
    const KxVector3 uA = getSegmentAxis(a.p0, a.p1).dir;
    const KxVector3 c = a.p0 + uA * s;
    const KxVector3 q = b.p0 + getSegmentAxis(b.p0, b.p1).dir * t;
    const KxVector3 n = normalTowards(uA, c, q, distSq);
    const float distance = std::sqrt(distSq) - (a.r + b.r);
    const bool hit = distance <= 0.0f;
    if (infoA)
        infoA->set(c + n * a.r, n, distance, 0.0f, hit);
    if (infoB)
        infoB->set(q - n * b.r, -n, distance, 0.0f, hit);
    return hit;
}

bool contactCapsuleLine(const KxCapsule& capsule, const KxLine& line, KxContactInfo* info, float* param)
{
    if (isDegenerate(capsule))
        return contactSphereLine(sphereOf(capsule), line, info, param);
    float s = 0.0f, t = 0.0f;
    const float distSq = closestSegmentLine(axisOf(capsule), line, &s, &t, kParallelTolerance);
    if (param)
        *param = t;
    return contactNearest(capsule, s, line.from + line.dir * t, distSq, info);
}

bool contactCapsuleSegment(const KxCapsule& capsule, const KxLineSegment& segment, KxContactInfo* info, float* position)
{
    if (isDegenerate(capsule)) {
        return contactSphereSegment(sphereOf(capsule), segment, info, position);
    }
    float s = 0.0f, t = 0.0f;
    const float distSq = closestSegmentSegment(axisOf(capsule), segment, &s, &t, kParallelTolerance);
    if (position)
        *position = t;
    const KxVector3 q = segment.p0 + getSegmentAxis(segment.p0, segment.p1).dir * t;
    return contactNearest(capsule, s, q, distSq, info);
}

bool contactCapsuleRay(const KxCapsule& capsule, const KxRay& ray, KxContactInfo* info, float* param)
{
    if (isDegenerate(capsule))
        return contactSphereRay(sphereOf(capsule), ray, info, param);
    float s = 0.0f, t = 0.0f;
    const float distSq = closestRaySegment(ray, axisOf(capsule), &t, &s, kParallelTolerance);
    if (param)
        *param = t;
    return contactNearest(capsule, s, ray.from + ray.dir * t, distSq, info);
}

bool contactCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere, KxContactInfo* capsuleInfo,
                          KxContactInfo* sphereInfo)
{
    if (isDegenerate(capsule)) {
        return contactSphereSphere(sphereOf(capsule), sphere, capsuleInfo, sphereInfo);
    }
    const KxVector3 centre = sphere.getPos();
    float s = 0.0f;
    const float distSq = distSqPointSegment(axisOf(capsule), centre, &s);
    const KxVector3 u = getSegmentAxis(capsule.p0, capsule.p1).dir;
    const KxVector3 c = capsule.p0 + u * s;
    const KxVector3 v = centre - c;
    const KxVector3 n = (distSq < kFallbackSq ? u.cross(v).cross(u) : v).getNormalized();
    const float distance = std::sqrt(distSq) - (capsule.r + sphere.r);
    const bool hit = distance <= 0.0f;
    if (capsuleInfo)
        capsuleInfo->set(c + n * capsule.r, n, distance, 0.0f, hit);
    if (sphereInfo)
        sphereInfo->set(centre - n * sphere.r, -n, distance, 0.0f, hit);
    return hit;
}

bool contactCapsulePoint(const KxCapsule& capsule, const KxVector3& point, KxContactInfo* info)
{
    if (isDegenerate(capsule))
        return contactSpherePoint(sphereOf(capsule), point, info);
    float s = 0.0f;
    const float distSq = distSqPointSegment(axisOf(capsule), point, &s);
    return contactNearest(capsule, s, point, distSq, info);
}

bool contactCapsulePlane(const KxCapsule& capsule, const KxPlane& plane, KxContactInfo* capsuleInfo,
                         KxContactInfo* planeInfo)
{
    if (isDegenerate(capsule)) {
        return contactSpherePlane(sphereOf(capsule), plane, capsuleInfo, planeInfo);
    }
    KxContactInfo axis; // a new record holds the reset state
    float height0, height1, s = 0.0f;
    const bool crosses = contactPlaneSegment(plane, axisOf(capsule), &height0, &height1, &axis, &s, false);
    const bool hit = crosses || capsule.r > axis.depth;
    const float distance = axis.depth - capsule.r;
    const KxVector3 n = -axis.normal;
    const KxVector3 c = capsule.p0 + getSegmentAxis(capsule.p0, capsule.p1).dir * s;
    if (capsuleInfo)
        capsuleInfo->set(c + n * capsule.r, n, distance, 0.0f, hit);
    if (planeInfo)
        planeInfo->set(axis.point, axis.normal, distance, 0.0f, hit);
    return hit;
}

} // namespace KxCollision
