#include "engine/math/collision/cylinder_contact.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_overlap.h"
#include "engine/math/collision/disc_crossing.h"

namespace KxCollision {

namespace {

// Slack on the segment's squared length within which it still reaches the
// cross-section plane.
constexpr float kCrossingLengthTolerance = 0.1f;
// Cosine above which a segment runs along the axis.
constexpr float kAlongAxis = 0.999f;
// The search along a segment: at most this many steps, each keeping two
// thirds of the interval, down to this length.
constexpr int kSearchSteps = 64;
constexpr float kSearchPrecision = 1e-4f;
// How much nearer than the candidates the searched point must be to replace them.
constexpr float kSearchGain = 1e-4f;

// A unit direction normal to the unit axis u: X, or Y when X runs along u.
KxVector3 anyRadial(const KxVector3& u)
{
    const KxVector3& fixed = std::fabs(u.x) > kAlongAxis ? KxVector3::AXES[1] : KxVector3::AXES[0];
    return getRadialPart(fixed, u).getNormalized();
}

// The point contact outside the side region: the nearest point of the end
// disc about end.
bool contactEnd(const KxCylinder& cylinder, const KxVector3& u, const KxVector3& end, const KxVector3& point,
                KxContactInfo* info)
{
    const KxVector3 w = getRadialPart(point - end, u);
    const KxVector3 nearest = w.lengthSq() > cylinder.r * cylinder.r ? end + w.getNormalized() * cylinder.r : end + w;
    const KxVector3 gap = point - nearest;
    info->set(nearest, gap.getNormalized(), gap.length(), 0.0f, false);
    return false;
}

// The depth of an end point inside the cylinder, against the end plane through
// which the segment leaves from it.
struct EndFace {
    float depth;      // signed distance from the face plane; −FLT_MAX when not inside
    KxVector3 normal; // the face's outward normal
    KxVector3 end;
    float position; // the end's distance along the segment
};

EndFace measureEndFace(const KxCylinder& cylinder, const KxVector3& u, const KxVector3& end, bool leavesThroughP1,
                       float position)
{
    if (!testCylinderPoint(cylinder, end))
        return {-FLT_MAX, u, end, position};
    if (leavesThroughP1)
        return {u.dot(end - cylinder.p1), u, end, position};
    return {u.dot(cylinder.p0 - end), -u, end, position};
}

// The segment beyond an end (at p0 when atP0) without crossing it: the nearest
// of the end disc's rim and the segment's ends over the disc, measured from
// the cross-section plane. Ties keep the earlier candidate.
void measureBeyondEnd(const KxCylinder& cylinder, const KxVector3& u, bool atP0, const KxPlane& section,
                      const KxLineSegment& segment, const KxVector3& b, KxContactInfo* found, float* position)
{
    const KxVector3& a0 = segment.p0;
    const KxVector3& a1 = segment.p1;
    const SegmentAxis along = getSegmentAxis(a0, a1);
    const KxVector3& e = atP0 ? cylinder.p0 : cylinder.p1;
    const KxVector3 endNormal = atP0 ? -u : u;
    const float d0 = section.calcDistance(a0);
    const float d1 = section.calcDistance(a1);
    const KxVector3 q0 = a0 - u * d0;
    const KxVector3 q1 = a1 - u * d1;
    const float rSq = cylinder.r * cylinder.r;

    const KxVector3 rim = e + getRadialPart(b - e, u).getNormalized() * cylinder.r;
    float tRim = 0.0f;
    distSqPointSegment(segment, rim, &tRim);
    const KxVector3 m = a0 + along.dir * tRim - rim;
    found->set(rim, m.getNormalized(), m.length(), 0.0f, false);
    *position = tRim;
    if ((e - q0).lengthSq() < rSq && std::fabs(d0) < found->depth) {
        found->set(q0, endNormal, std::fabs(d0), 0.0f, false);
        *position = 0.0f;
    }
    if ((e - q1).lengthSq() < rSq && std::fabs(d1) < found->depth) {
        found->set(q1, endNormal, std::fabs(d1), 0.0f, false);
        *position = along.length;
    }
}

} // namespace

float searchCylinderSegment(const KxCylinder& cylinder, const KxLineSegment& segment, float* position)
{
    const SegmentAxis along = getSegmentAxis(segment.p0, segment.p1);
    const auto distanceAt = [&](float at) {
        KxContactInfo nearest;
        contactCylinderPoint(cylinder, segment.p0 + along.dir * at, &nearest);
        return nearest.depth;
    };
    float lo = 0.0f, hi = along.length;
    for (int i = 0; i < kSearchSteps && hi - lo > kSearchPrecision; ++i) {
        const float third = (hi - lo) * (1.0f / 3.0f);
        if (distanceAt(lo + third) <= distanceAt(hi - third)) {
            hi -= third;
        } else {
            lo += third;
        }
    }
    *position = (lo + hi) * 0.5f;
    return distanceAt(*position);
}

bool contactCylinderPoint(const KxCylinder& cylinder, const KxVector3& point, KxContactInfo* info)
{
    const CylinderAxis axis = getCylinderAxis(cylinder);
    const KxVector3& u = axis.dir;
    const float h = axis.length;
    float t = 0.0f;
    distSqPointSegment({cylinder.p0, cylinder.p1}, point, &t);
    const KxVector3 a = cylinder.p0 + u * t;
    KxVector3 v = point - a;
    const float rho = v.length();
    // The band before p1 snaps points on the end face to it; a point strictly
    // inside the cylinder stays inside.
    const float along = u.dot(point - cylinder.p0);
    const bool insideBand = along < h && getRadialPart(point - cylinder.p0, u).lengthSq() < cylinder.r * cylinder.r;
    if (t <= 0.0f)
        return contactEnd(cylinder, u, cylinder.p0, point, info);
    if (t >= h - kCylinderEndBand && !insideBand) {
        return contactEnd(cylinder, u, cylinder.p1, point, info);
    }

    v.normalize();
    const KxVector3 side = a + v * cylinder.r;
    const float sideDepth = rho - cylinder.r;
    if (!(cylinder.r > rho))
        return info->set(side, v, sideDepth, 0.0f, false);
    const bool nearP1 = t > h * 0.5f;
    const KxVector3 endNormal = nearP1 ? u : -u;
    const float capDist = nearP1 ? u.dot(point - cylinder.p1) : u.dot(cylinder.p0 - point);
    if (sideDepth > capDist)
        return info->set(side, v, sideDepth, 0.0f, true);
    return info->set(point - endNormal * capDist, endNormal, capDist, 0.0f, true);
}

bool contactCylinderSphere(const KxCylinder& cylinder, const KxSphere& sphere, KxContactInfo* cylinderInfo,
                           KxContactInfo* sphereInfo)
{
    const KxVector3 c = sphere.getPos();
    KxContactInfo centre;
    contactCylinderPoint(cylinder, c, &centre);
    const float distance = centre.depth - sphere.r;
    const bool hit = sphere.r >= centre.depth;
    const KxVector3& n = centre.normal;
    if (cylinderInfo)
        cylinderInfo->set(centre.point, n, distance, 0.0f, hit);
    if (sphereInfo)
        sphereInfo->set(c - n * sphere.r, -n, distance, 0.0f, hit);
    return hit;
}

bool contactCylinderSegment(const KxCylinder& cylinder, const KxLineSegment& segment, KxContactInfo* info,
                            float* position)
{
    const CylinderAxis axis = getCylinderAxis(cylinder);
    const KxVector3& u = axis.dir;
    const float h = axis.length;
    const KxVector3& a0 = segment.p0;
    const KxVector3& a1 = segment.p1;
    const SegmentAxis along = getSegmentAxis(a0, a1);
    const KxVector3& w = along.dir;

    float s = 0.0f, t = 0.0f;
    const float distSq = closestSegmentSegment({cylinder.p0, cylinder.p1}, segment, &s, &t, kParallelTolerance);
    const KxVector3 a = cylinder.p0 + u * s;
    const KxVector3 b = a0 + w * t;
    const float c = u.dot(w);

    if (std::fabs(c) <= FLT_EPSILON) {
        if (position)
            *position = t;
        KxContactInfo nearest;
        const bool hit = contactCylinderPoint(cylinder, b, &nearest);
        if (info)
            info->copyFrom(nearest);
        return hit;
    }

    float crossing = 0.0f;
    KxVector3 q;
    const KxPlane section = getCylinderEndPlane(u, a);
    const bool beside = kCylinderEndBand < s && s < h - kCylinderEndBand;
    bool crosses = intersectSegmentDisc(segment, section, a, cylinder.r, &crossing, &q, kCrossingLengthTolerance);
    if (!crosses && beside && distSq < cylinder.r * cylinder.r) {
        // The nearest point b lies in the cross-section plane; rounding can put a
        // crossing at an end of the segment just outside it.
        crosses = true;
        crossing = t;
        q = b;
    }
    if (!crosses) {
        KxContactInfo found;
        float foundAt = t;
        if (beside) {
            // Beside the side surface.
            const KxVector3 v = (b - a).getNormalized();
            found.set(a + v * cylinder.r, v, std::sqrt(distSq) - cylinder.r, 0.0f, false);
        } else {
            measureBeyondEnd(cylinder, u, s <= kCylinderEndBand, section, segment, b, &found, &foundAt);
        }
        // The candidates above can miss the segment's nearest point (one passing
        // the rim aslant); the search finds it.
        float nearestAt = 0.0f;
        const float nearest = searchCylinderSegment(cylinder, segment, &nearestAt);
        if (nearest < found.depth - kSearchGain) {
            contactCylinderPoint(cylinder, a0 + w * nearestAt, &found);
            foundAt = nearestAt;
        }
        if (position)
            *position = foundAt;
        if (info)
            info->copyFrom(found);
        return found.hit;
    }

    // The segment passes through the cross-section disc.
    KxVector3 v = q - a;
    const float vSq = v.lengthSq();
    const bool inside = vSq <= cylinder.r * cylinder.r;
    if (position)
        *position = crossing;
    if (!info)
        return inside;
    float rho = 0.0f;
    if (vSq > FLT_EPSILON) {
        rho = std::sqrt(vSq);
        v.normalize();
    } else if (c < kAlongAxis) {
        // Crossing on the axis: the radial way the segment leans.
        const KxVector3 p = a0 + w * 2.0f;
        v = (p - u * section.calcDistance(p) - a).getNormalized();
    } else {
        v = anyRadial(u);
    }
    const KxVector3 side = a + v * cylinder.r;
    const float sideDepth = rho - cylinder.r;

    const EndFace face0 = measureEndFace(cylinder, u, a0, c > 0.0f, 0.0f);
    const EndFace face1 = measureEndFace(cylinder, u, a1, !(c >= 0.0f), along.length);
    const EndFace& face = face0.depth < face1.depth ? face1 : face0;
    if (face.depth == -FLT_MAX || face.depth < sideDepth) {
        return info->set(side, v, sideDepth, 0.0f, true);
    }
    if (position)
        *position = face.position;
    return info->set(face.end - face.normal * face.depth, face.normal, face.depth, 0.0f, true);
}

bool contactCylinderCapsule(const KxCylinder& cylinder, const KxCapsule& capsule, KxContactInfo* cylinderInfo,
                            KxContactInfo* capsuleInfo)
{
    KxContactInfo axis;
    contactCylinderSegment(cylinder, {capsule.p0, capsule.p1}, &axis, nullptr);
    const float distance = axis.depth - capsule.r;
    const bool hit = capsule.r >= axis.depth;
    const KxVector3& n = axis.normal;
    if (cylinderInfo)
        cylinderInfo->set(axis.point, n, distance, 0.0f, hit);
    if (capsuleInfo)
        capsuleInfo->set(axis.point + n * distance, -n, distance, 0.0f, hit);
    return hit;
}

} // namespace KxCollision
