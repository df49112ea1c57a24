#include "engine/math/collision/cylinder_line_contact.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_contact.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/disc_crossing.h"
#include "engine/math/collision/segment_sweep.h"

namespace KxCollision {

namespace {

// u·dir at and above which a ray heads for the p1 end face.
constexpr float kTowardsP1 = 0.999f;

// Where the ray's shadow o'→q in the cross-section plane enters the disc of
// radius r about a, as the fraction of the way from o' to q; the ray's point
// at the same fraction lies over that entry. False when the ray does not reach
// the plane ahead of its origin (the shadow of the part behind it says
// nothing), runs along the axis (an empty shadow) or the shadow misses the
// disc.
bool enterShadow(const KxVector3& shadowFrom, const KxVector3& q, float crossing, const KxVector3& a, float r,
                 float* fraction)
{
    if (crossing == FLT_MAX || crossing < 0.0f)
        return false;
    const float lengthSq = (q - shadowFrom).lengthSq();
    if (lengthSq < FLT_EPSILON)
        return false;
    float entry = 0.0f;
    if (!sweepSegmentSphere({shadowFrom, q}, {a.x, a.y, a.z, r}, &entry, nullptr, nullptr)) {
        return false;
    }
    *fraction = entry / std::sqrt(lengthSq);
    return true;
}

// The answer of the point contact at point, copied into info.
bool contactAt(const KxCylinder& cylinder, const KxVector3& point, KxContactInfo* info)
{
    KxContactInfo nearest;
    const bool hit = contactCylinderPoint(cylinder, point, &nearest);
    if (info)
        info->copyFrom(nearest);
    return hit;
}

} // namespace

bool contactCylinderLine(const KxCylinder& cylinder, const KxLine& line, KxContactInfo* info, float* param)
{
    const KxVector3& u = getCylinderAxis(cylinder).dir;
    float s = 0.0f, t = 0.0f;
    closestSegmentLine({cylinder.p0, cylinder.p1}, line, &s, &t, kParallelTolerance);
    const KxVector3 a = cylinder.p0 + u * s;
    float crossing = 0.0f;
    KxVector3 q;
    if (!intersectLineDisc(line, getCylinderEndPlane(u, a), a, cylinder.r, &crossing, &q)) {
        if (param)
            *param = t;
        return contactAt(cylinder, line.from + line.dir * t, info);
    }
    KxVector3 v = q - a;
    const bool inside = v.lengthSq() <= cylinder.r * cylinder.r;
    if (param)
        *param = crossing;
    if (info) {
        const float rho = v.length();
        v.normalize();
        info->set(a + v * cylinder.r, v, rho - cylinder.r, 0.0f, inside);
    }
    return inside;
}

bool contactCylinderRay(const KxCylinder& cylinder, const KxRay& ray, KxContactInfo* info, float* param)
{
    const KxVector3& u = getCylinderAxis(cylinder).dir;
    float s = 0.0f, t = 0.0f;
    closestRaySegment(ray, {cylinder.p0, cylinder.p1}, &t, &s, kParallelTolerance);
    const KxVector3 a = cylinder.p0 + u * s;
    const KxPlane section = getCylinderEndPlane(u, a);
    const KxVector3 shadowFrom = ray.from - u * section.calcDistance(ray.from);
    float crossing = 0.0f;
    KxVector3 q;
    const bool crosses = intersectRayDisc(ray, section, a, cylinder.r, &crossing, &q);
    float fraction = 0.0f;
    const bool enters = enterShadow(shadowFrom, q, crossing, a, cylinder.r, &fraction);

    if (!crosses) {
        // The ray's point over the shadow's entry into the disc, else its point
        // nearest the axis.
        if (param)
            *param = t;
        const KxVector3 point = enters ? ray.from + (q - ray.from) * fraction : ray.from + ray.dir * t;
        return contactAt(cylinder, point, info);
    }

    KxVector3 v = q - a;
    const bool inside = v.lengthSq() <= cylinder.r * cylinder.r;
    if (param)
        *param = crossing;
    if (!info)
        return inside;
    const float rho = v.length();
    v.normalize();
    const KxVector3 side = a + v * cylinder.r;
    const float sideDepth = rho - cylinder.r;
    const bool alongAxis = (q - shadowFrom).lengthSq() < FLT_EPSILON;
    if (!enters && !alongAxis)
        return info->set(side, v, sideDepth, 0.0f, true);

    // The end face the ray heads for, against the side.
    const bool towardsP1 = u.dot(ray.dir) >= kTowardsP1;
    const KxVector3 n = towardsP1 ? u : -u;
    const float offset = towardsP1 ? -u.dot(cylinder.p1) : u.dot(cylinder.p0);
    const KxVector3 e =
        testCylinderPoint(cylinder, ray.from) || alongAxis ? ray.from : ray.from + (q - ray.from) * fraction;
    const float capDist = n.dot(e) + offset;
    if (n.dot(ray.dir) >= 0.0f && capDist < 0.0f && sideDepth <= capDist) {
        if (param)
            *param = (e - ray.from).length();
        return info->set(e - n * capDist, n, capDist, 0.0f, true);
    }
    return info->set(side, v, sideDepth, 0.0f, true);
}

} // namespace KxCollision
