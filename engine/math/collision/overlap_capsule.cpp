#include "engine/math/collision/overlap_capsule.h"

#include <cmath>

#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"

namespace KxCollision {

namespace {

bool isDegenerate(const KxCapsule& capsule)
{
    return isDegenerateSegment(capsule.p0, capsule.p1);
}

KxLineSegment axisOf(const KxCapsule& capsule)
{
    return {capsule.p0, capsule.p1};
}

} // namespace

bool testCapsuleCapsule(const KxCapsule& a, const KxCapsule& b)
{
    const float reach = a.r + b.r;
    const float reachSq = reach * reach;
    const bool pointA = isDegenerate(a);
    const bool pointB = isDegenerate(b);
    if (pointA && pointB)
        return (b.p0 - a.p0).lengthSq() <= reachSq;
    if (pointA)
        return distSqPointSegment(axisOf(b), a.p0) <= reachSq;
    if (pointB)
        return distSqPointSegment(axisOf(a), b.p0) <= reachSq;
    return closestSegmentSegment(axisOf(a), axisOf(b), nullptr, nullptr, kParallelTolerance) <= reachSq;
}

bool testCapsuleAABB(const KxCapsule& capsule, const KxAABB& box)
{
    const float distSq =
        isDegenerate(capsule) ? distSqPointAABB(box, capsule.p0) : distSqAABBSegment(box, axisOf(capsule));
    return distSq <= capsule.r * capsule.r;
}

bool testCapsuleLine(const KxCapsule& capsule, const KxLine& line)
{
    const float distSq = isDegenerate(capsule)
                             ? distSqPointLine(line, capsule.p0)
                             : closestSegmentLine(axisOf(capsule), line, nullptr, nullptr, kParallelTolerance);
    return distSq <= capsule.r * capsule.r;
}

bool testCapsuleSegment(const KxCapsule& capsule, const KxLineSegment& segment)
{
    const float distSq = isDegenerate(capsule)
                             ? distSqPointSegment(segment, capsule.p0)
                             : closestSegmentSegment(axisOf(capsule), segment, nullptr, nullptr, kParallelTolerance);
    return distSq <= capsule.r * capsule.r;
}

bool testCapsulePlane(const KxCapsule& capsule, const KxPlane& plane)
{
    const float height0 = plane.calcDistance(capsule.p0);
    if (isDegenerate(capsule))
        return std::fabs(height0) <= capsule.r;
    const SegmentAxis axis = getSegmentAxis(capsule.p0, capsule.p1);
    const float slope = plane.getNormal().dot(axis.dir);
    if (std::fabs(slope) < kParallelTolerance)
        return std::fabs(height0) <= capsule.r;
    const float t = -height0 / slope;
    if (t < 0.0f)
        return std::fabs(height0) <= capsule.r;
    if (t <= axis.length)
        return true;
    return std::fabs(plane.calcDistance(capsule.p1)) <= capsule.r;
}

bool testCapsuleRay(const KxCapsule& capsule, const KxRay& ray)
{
    const float distSq = isDegenerate(capsule)
                             ? distSqPointRay(ray, capsule.p0)
                             : closestRaySegment(ray, axisOf(capsule), nullptr, nullptr, kParallelTolerance);
    return distSq <= capsule.r * capsule.r;
}

bool testCapsuleSphere(const KxCapsule& capsule, const KxSphere& sphere)
{
    const float reach = capsule.r + sphere.r;
    const float distSq = isDegenerate(capsule) ? (sphere.getPos() - capsule.p0).lengthSq()
                                               : distSqPointSegment(axisOf(capsule), sphere.getPos());
    return distSq <= reach * reach;
}

bool testCapsulePoint(const KxCapsule& capsule, const KxVector3& point)
{
    const float distSq =
        isDegenerate(capsule) ? (point - capsule.p0).lengthSq() : distSqPointSegment(axisOf(capsule), point);
    return distSq <= capsule.r * capsule.r;
}

} // namespace KxCollision
