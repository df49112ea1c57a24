#include "engine/math/collision/pair_dispatch.h"

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/plane_segment_contact.h"

namespace KxCollision {

namespace {

// Records a thin shape's closest-point answer: only the parameter along the
// own shape and the hit flag carry information.
bool fillThin(KxContactInfo* info, float distSq, float ownParam)
{
    const bool hit = kThinTouch > distSq;
    if (info)
        info->set(KxVector3::ZERO, KxVector3::ZERO, 0.0f, ownParam, hit);
    return hit;
}

// The thin shape's side of a contact that the other shape's test measured
// (other: that shape's record).
bool fillThinSide(KxContactInfo* info, const KxContactInfo& other, const KxVector3& ownPoint, float ownParam, bool hit)
{
    if (info)
        info->set(ownPoint, -other.normal, other.depth, ownParam, hit);
    return hit;
}

KxVector3 pointAlong(const KxLineSegment& segment, float position)
{
    return segment.p0 + getSegmentAxis(segment.p0, segment.p1).dir * position;
}

} // namespace

bool contactPair(const KxLine& own, const KxLine& other, KxContactInfo* info)
{
    float s;
    const float distSq = closestLineLine(own, other, &s, nullptr, kParallelTolerance);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxLine& own, const KxLineSegment& other, KxContactInfo* info)
{
    float t;
    const float distSq = closestSegmentLine(other, own, nullptr, &t, kParallelTolerance);
    return fillThin(info, distSq, t);
}

bool contactPair(const KxLine& own, const KxRay& other, KxContactInfo* info)
{
    float t;
    const float distSq = closestRayLine(other, own, nullptr, &t, kParallelTolerance);
    return fillThin(info, distSq, t);
}

bool contactPair(const KxLine& own, const KxVector3& other, KxContactInfo* info)
{
    float t;
    const float distSq = distSqPointLine(own, other, &t);
    return fillThin(info, distSq, t);
}

bool contactPair(const KxLineSegment& own, const KxLine& other, KxContactInfo* info)
{
    float s;
    const float distSq = closestSegmentLine(own, other, &s, nullptr, kParallelTolerance);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxLineSegment& own, const KxLineSegment& other, KxContactInfo* info)
{
    float s;
    const float distSq = closestSegmentSegment(own, other, &s, nullptr, kParallelTolerance);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxLineSegment& own, const KxRay& other, KxContactInfo* info)
{
    float t;
    const float distSq = closestRaySegment(other, own, nullptr, &t, kParallelTolerance);
    return fillThin(info, distSq, t);
}

bool contactPair(const KxLineSegment& own, const KxVector3& other, KxContactInfo* info)
{
    float s;
    const float distSq = distSqPointSegment(own, other, &s);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxLine& other, KxContactInfo* info)
{
    float s;
    const float distSq = closestRayLine(own, other, &s, nullptr, kParallelTolerance);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxLineSegment& other, KxContactInfo* info)
{
    float s;
    const float distSq = closestRaySegment(own, other, &s, nullptr, kParallelTolerance);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxRay& other, KxContactInfo* info)
{
    float s;
    const float distSq = closestRayRay(own, other, &s, nullptr, kParallelTolerance);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxRay& own, const KxVector3& other, KxContactInfo* info)
{
    float s;
    const float distSq = distSqPointRay(own, other, &s);
    return fillThin(info, distSq, s);
}

bool contactPair(const KxLine& own, const KxAABB& other, KxContactInfo* info)
{
    KxContactInfo box;
    float t = 0.0f;
    const bool hit = contactAABBLine(other, own, &box, &t);
    return fillThinSide(info, box, own.from + own.dir * t, t, hit);
}

bool contactPair(const KxLine& own, const KxSphere& other, KxContactInfo* info)
{
    KxContactInfo sphere;
    float t = 0.0f;
    const bool hit = contactSphereLine(other, own, &sphere, &t);
    return fillThinSide(info, sphere, own.from + own.dir * t, t, hit);
}

bool contactPair(const KxLine& own, const KxCapsule& other, KxContactInfo* info)
{
    KxContactInfo capsule;
    float t = 0.0f;
    const bool hit = contactCapsuleLine(other, own, &capsule, &t);
    return fillThinSide(info, capsule, own.from + own.dir * t, t, hit);
}

bool contactPair(const KxRay& own, const KxAABB& other, KxContactInfo* info)
{
    KxContactInfo box;
    float t = 0.0f;
    const bool hit = contactAABBRay(other, own, &box, &t);
    return fillThinSide(info, box, own.from + own.dir * t, t, hit);
}

bool contactPair(const KxRay& own, const KxSphere& other, KxContactInfo* info)
{
    KxContactInfo sphere;
    float t = 0.0f;
    const bool hit = contactSphereRay(other, own, &sphere, &t);
    return fillThinSide(info, sphere, own.from + own.dir * t, t, hit);
}

bool contactPair(const KxRay& own, const KxCapsule& other, KxContactInfo* info)
{
    KxContactInfo capsule;
    float t = 0.0f;
    const bool hit = contactCapsuleRay(other, own, &capsule, &t);
    return fillThinSide(info, capsule, own.from + own.dir * t, t, hit);
}

bool contactPair(const KxRay& own, const KxPlane& other, KxContactInfo* info)
{
    return contactRayPlane(own, other, nullptr, info);
}

bool contactPair(const KxLineSegment& own, const KxAABB& other, KxContactInfo* info)
{
    KxContactInfo box;
    float s = 0.0f;
    const bool hit = contactAABBSegment(other, own, &box, &s);
    return fillThinSide(info, box, pointAlong(own, s), s, hit);
}

bool contactPair(const KxLineSegment& own, const KxSphere& other, KxContactInfo* info)
{
    KxContactInfo sphere;
    float s = 0.0f;
    const bool hit = contactSphereSegment(other, own, &sphere, &s);
    return fillThinSide(info, sphere, pointAlong(own, s), s, hit);
}

bool contactPair(const KxLineSegment& own, const KxCapsule& other, KxContactInfo* info)
{
    KxContactInfo capsule;
    float s = 0.0f;
    const bool hit = contactCapsuleSegment(other, own, &capsule, &s);
    return fillThinSide(info, capsule, pointAlong(own, s), s, hit);
}

bool contactPair(const KxLineSegment& own, const KxPlane& other, KxContactInfo* info)
{
    KxContactInfo plane;
    float height0, height1, s = 0.0f;
    const bool hit = contactPlaneSegment(other, own, &height0, &height1, &plane, &s, false);
    return fillThinSide(info, plane, pointAlong(own, s), s, hit);
}

} // namespace KxCollision
