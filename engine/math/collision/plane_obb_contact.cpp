#include "engine/math/collision/plane_obb_contact.h"

#include <cmath>

#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {

namespace {

// Tolerance on n·dir for a parallel line and on the height of one lying in
// the plane; also the segment's parallel and in-plane tolerance.
constexpr float kPlaneTolerance = 0.001f;

constexpr KxVector3 kUp{0.0f, 1.0f, 0.0f};
constexpr KxVector3 kDown{0.0f, -1.0f, 0.0f};
// Support direction that stands in for a zero plane normal.
constexpr KxVector3 kDiagonal{1.0f, 1.0f, 1.0f};

// The box corner furthest along dir (a zero dir takes the diagonal); a
// box-space component exactly 0 takes the negative extent.
KxVector3 supportCorner(const KxOBB& box, const KxMatrix44& inverse, const KxVector3& dir)
{
    const bool zero = dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f;
    const KxVector3 local = inverse.transformVector(zero ? kDiagonal : dir);
    const KxVector3& e = box.extent;
    const KxVector3 corner{local.x > 0.0f ? e.x : -e.x, local.y > 0.0f ? e.y : -e.y, local.z > 0.0f ? e.z : -e.z};
    return box.coord.transformPoint(corner);
}

} // namespace

bool contactLinePlane(const KxLine& line, const KxPlane& plane, float* param, KxContactInfo* info)
{
    const KxVector3 n = plane.getNormal();
    const float k = n.dot(line.dir);
    const float s = plane.calcDistance(line.from);
    float t = 0.0f;
    float distance = 0.0f;
    KxVector3 point = line.from;
    bool meets;
    if (std::fabs(k) >= kPlaneTolerance) {
        t = -(1.0f / k) * s;
        point = line.from + line.dir * t;
        meets = true;
    } else if (std::fabs(s) <= kPlaneTolerance) {
        meets = true;
    } else {
        point = line.from - n * s;
        distance = std::fabs(s);
        meets = false;
    }
    if (param)
        *param = t;
    if (info)
        info->set(point, n, distance, t, false);
    return meets;
}

bool contactSegmentPlaneXZ(const KxLineSegment& segment, const KxPlaneXZ& plane, float* position, KxContactInfo* info)
{
    const KxVector3& a0 = segment.p0;
    const KxVector3& a1 = segment.p1;
    const float d0 = a0.y + plane.d;
    const float d1 = a1.y + plane.d;
    const float dy = a1.y - a0.y;
    const float length = (a1 - a0).length();
    auto finish = [&](float at, const KxVector3& point, const KxVector3& normal, float distance, bool hit) {
        if (position)
            *position = at;
        if (info)
            info->set(point, normal, distance, 0.0f, hit);
        return hit;
    };
    // The end's projection onto the plane, measured from the end's side.
    auto apart = [&](float at, const KxVector3& end, float height) {
        return finish(at, {end.x, end.y - height, end.z}, height < 0.0f ? kDown : kUp, std::fabs(height), false);
    };

    if (std::fabs(dy) < kPlaneTolerance) {
        if (std::fabs(d0) < kPlaneTolerance)
            return finish(0.0f, a0, kUp, 0.0f, true);
        return apart(0.0f, a0, d0);
    }
    if ((d0 < 0.0f && 0.0f < d1) || (d0 > 0.0f && 0.0f > d1)) {
        const bool second = d0 < 0.0f ? -d0 > d1 : -d1 <= d0;
        KxContactInfo end;
        end.reset();
        contactPlaneXZPoint(plane, second ? a1 : a0, &end);
        if (position)
            *position = second ? length : 0.0f;
        if (info)
            info->set(end.point, -end.normal, -end.depth, end.travelled, true);
        return true;
    }
    const float t0 = -d0 / dy;
    if (t0 < 0.0f)
        return apart(0.0f, a0, d0);
    if (t0 > 1.0f)
        return apart(length, a1, d1);
    return finish(t0 * length, a0 + (a1 - a0) * t0, kUp, std::fmin(d0, d1), true);
}

bool contactOBBPlane(const KxOBB& box, const KxPlane& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo)
{
    const KxVector3 n = plane.getNormal();
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxVector3 top = supportCorner(box, inverse, n);
    const KxVector3 bottom = supportCorner(box, inverse, -n);
    const float dTop = plane.calcDistance(top);
    const float dBottom = plane.calcDistance(bottom);
    const bool crossing = (dTop > 0.0f && 0.0f > dBottom) || (dTop < 0.0f && 0.0f < dBottom);
    // Measured at the bottom corner the box lies on the positive side (normal
    // −n), at the top corner on the negative side (normal +n).
    const bool fromBottom = crossing ? std::fabs(dBottom) <= std::fabs(dTop) : dTop > 0.0f;
    const KxVector3 corner = fromBottom ? bottom : top;
    const KxVector3 normal = fromBottom ? -n : n;
    const float distance = fromBottom ? dBottom : -dTop;
    const float height = fromBottom ? dBottom : dTop;
    if (boxInfo)
        boxInfo->set(corner, normal, distance, 0.0f, crossing);
    if (planeInfo)
        planeInfo->set(corner - n * height, -normal, distance, 0.0f, crossing);
    return crossing;
}

bool contactOBBPlaneXZ(const KxOBB& box, const KxPlaneXZ& plane, KxContactInfo* boxInfo, KxContactInfo* planeInfo)
{
    return contactOBBPlane(box, {0.0f, 1.0f, 0.0f, plane.d}, boxInfo, planeInfo);
}

} // namespace KxCollision
