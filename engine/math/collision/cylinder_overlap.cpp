#include "engine/math/collision/cylinder_overlap.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/cylinder_contact.h"
#include "engine/math/collision/disc_crossing.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/collision/obb_slice.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/plane_segment_contact.h"

namespace KxCollision {

namespace {

// Squared separation below which the convex solver has two cylinders touch.
constexpr float kCylinderTouchSq = 0.002f;

// Axis length handed to the convex solver for a disc, so that its support
// sees the disc's facing instead of a sphere.
constexpr float kDiscThickness = 1e-4f;

KxLineSegment axisOf(const KxCylinder& cylinder)
{
    return {cylinder.p0, cylinder.p1};
}

KxCylinder withAxisDirection(const KxCylinder& cylinder)
{
    const CylinderAxis axis = getCylinderAxis(cylinder);
    if (axis.length >= FLT_EPSILON)
        return cylinder;
    return {cylinder.p0, cylinder.p0 + axis.dir * kDiscThickness, cylinder.r};
}

bool isInside(const KxAABB& box, const KxVector3& p)
{
    return box.minpos.x <= p.x && p.x <= box.maxpos.x && box.minpos.y <= p.y && p.y <= box.maxpos.y &&
           box.minpos.z <= p.z && p.z <= box.maxpos.z;
}

// Which end disc a thin shape's nearest axis point at t falls on: −1 the p0
// end, +1 the p1 end, 0 the side. At p0, pastP0 tells whether t lies beyond it.
int pickEnd(float t, float length, bool pastP0)
{
    if (pastP0)
        return -1;
    return t >= length - kCylinderEndBand ? 1 : 0;
}

// The shared frame of the line, segment and ray tests: no overlap when the
// thin shape keeps farther than r from the axis; between the end regions it
// overlaps; in an end region it must cross that end disc.
template <typename Thin, typename DiscTest>
bool testThin(const KxCylinder& cylinder, const Thin& thin, float distSq, float t, bool pastP0, DiscTest crossesDisc)
{
    if (distSq > cylinder.r * cylinder.r)
        return false;
    const CylinderAxis axis = getCylinderAxis(cylinder);
    switch (pickEnd(t, axis.length, pastP0)) {
        case -1:
            return crossesDisc(thin, getCylinderEndPlane(axis.dir, cylinder.p0), cylinder.p0, cylinder.r);
        case 1:
            return crossesDisc(thin, getCylinderEndPlane(axis.dir, cylinder.p1), cylinder.p1, cylinder.r);
        default:
            return true;
    }
}

} // namespace

CylinderAxis getCylinderAxis(const KxCylinder& cylinder)
{
    const KxVector3 d = cylinder.p1 - cylinder.p0;
    const float length = d.length();
    if (length < FLT_EPSILON)
        return {KxVector3::AXES[0], length};
    return {d * (1.0f / length), length};
}

bool testCylinderCylinder(const KxCylinder& a, const KxCylinder& b)
{
    KxCollisionGjk gjk(kCylinderTouchSq, 64, 0.001f, 0.001f);
    return gjk.intersectCylinders(withAxisDirection(a), withAxisDirection(b), nullptr, nullptr);
}

bool testCylinderAABB(const KxCylinder& cylinder, const KxAABB& box)
{
    KxContactInfo nearest;
    float t = 0.0f;
    if (contactAABBSegment(box, axisOf(cylinder), &nearest, &t))
        return true;
    if (nearest.depth > cylinder.r)
        return false;
    const CylinderAxis axis = getCylinderAxis(cylinder);
    if (t > 0.0f && t < axis.length - kCylinderEndBand)
        return true;
    // With the box nearest an end it reaches the cylinder only through that end
    // disc: the disc's centre lies in the box or the box's outline in the disc's
    // plane passes within r of it.
    const KxVector3& end = t <= 0.0f ? cylinder.p0 : cylinder.p1;
    if (isInside(box, end))
        return true;
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    KxOBB placed{KxMatrix44::IDENTITY, box.maxpos - centre};
    placed.coord.setRow(3, {centre, 1.0f});
    KxLineSegment outline[6];
    const uint32_t count = sliceOBBByPlane(placed, getCylinderEndPlane(axis.dir, end), outline);
    const float rSq = cylinder.r * cylinder.r;
    for (uint32_t i = 0; i < count; ++i) {
        if (distSqPointSegment(outline[i], end) <= rSq)
            return true;
    }
    return false;
}

bool testCylinderCapsule(const KxCylinder& cylinder, const KxCapsule& capsule)
{
    float s = 0.0f;
    const float distSq =
        closestSegmentSegment(axisOf(cylinder), {capsule.p0, capsule.p1}, nullptr, &s, kParallelTolerance);
    const float reach = cylinder.r + capsule.r;
    if (distSq > reach * reach)
        return false;
    const SegmentAxis along = getSegmentAxis(capsule.p0, capsule.p1);
    const KxVector3 c = capsule.p0 + along.dir * s;
    if (testCylinderSphere(cylinder, {c.x, c.y, c.z, capsule.r}))
        return true;
    // The capsule's sphere nearest the axis can miss an end disc that another
    // part of the capsule reaches.
    float at = 0.0f;
    return searchCylinderSegment(cylinder, {capsule.p0, capsule.p1}, &at) <= capsule.r;
}

bool testCylinderLine(const KxCylinder& cylinder, const KxLine& line)
{
    const CylinderAxis axis = getCylinderAxis(cylinder);
    float t = 0.0f;
    const float distSq = closestLineLine({cylinder.p0, axis.dir}, line, &t, nullptr, kParallelTolerance);
    return testThin(cylinder, line, distSq, t, t < 0.0f, testLineDisc);
}

bool testCylinderSegment(const KxCylinder& cylinder, const KxLineSegment& segment)
{
    float t = 0.0f;
    const float distSq = closestSegmentSegment(axisOf(cylinder), segment, &t, nullptr, kParallelTolerance);
    return testThin(cylinder, segment, distSq, t, t <= 0.0f, testSegmentDisc);
}

bool testCylinderRay(const KxCylinder& cylinder, const KxRay& ray)
{
    const CylinderAxis axis = getCylinderAxis(cylinder);
    float t = 0.0f;
    const float distSq = closestRayLine(ray, {cylinder.p0, axis.dir}, nullptr, &t, kParallelTolerance);
    return testThin(cylinder, ray, distSq, t, t < 0.0f, testRayDisc);
}

bool testCylinderPlane(const KxCylinder& cylinder, const KxPlane& plane)
{
    KxContactInfo nearest;
    float height0 = 0.0f, height1 = 0.0f, t = 0.0f;
    if (contactPlaneSegment(plane, axisOf(cylinder), &height0, &height1, &nearest, &t, false)) {
        return true;
    }
    // The rim of the end nearer the plane, on the side facing it, must pass it.
    const KxVector3& u = getCylinderAxis(cylinder).dir;
    const KxVector3& end = t <= 0.0f ? cylinder.p0 : cylinder.p1;
    const KxVector3 w = getRadialPart(nearest.normal * -cylinder.r, u).getNormalized();
    float h = 0.0f;
    if (!intersectRayPlane({end, w}, plane, &h, nullptr, nullptr))
        return false;
    return cylinder.r > h;
}

bool testCylinderSphere(const KxCylinder& cylinder, const KxSphere& sphere)
{
    float t = 0.0f;
    const float distSq = distSqPointSegment(axisOf(cylinder), sphere.getPos(), &t);
    const float reach = cylinder.r + sphere.r;
    if (distSq > reach * reach)
        return false;
    const CylinderAxis axis = getCylinderAxis(cylinder);
    if (std::fabs(t - axis.length) <= kCylinderEndBand) {
        return testDiscSphere(cylinder.p1, cylinder.r, axis.dir, sphere);
    }
    if (t <= 0.0f)
        return testDiscSphere(cylinder.p0, cylinder.r, axis.dir, sphere);
    return true;
}

bool testCylinderPoint(const KxCylinder& cylinder, const KxVector3& point)
{
    const KxVector3& u = getCylinderAxis(cylinder).dir;
    if (distSqPointLine({cylinder.p0, u}, point) > cylinder.r * cylinder.r)
        return false;
    if ((cylinder.p0 - point).dot(u) > 0.0f)
        return false;
    return (cylinder.p1 - point).dot(u) >= 0.0f;
}

} // namespace KxCollision
