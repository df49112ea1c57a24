#include "engine/math/collision/box_contact.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_distance.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {

namespace {

// Squared axis length below which a capsule is its sphere at p0.
constexpr float kCapsuleAxisMinSq = 0.001f;
// How far a crossing segment is pushed out, as a share of its penetration.
constexpr float kPushOut = 1.1f;

// The point contact at a line's or ray's point nearest the box. The record's
// flag follows the result: the distance alone can call a touch that the point
// test, a hair off, would not.
bool contactAtParam(const KxAABB& box, const KxVector3& from, const KxVector3& dir, float distSq, float param,
                    KxContactInfo* info, float* paramOut)
{
    bool hit = distSq < FLT_EPSILON;
    if (info) {
        const bool touches = contactAABBPoint(box, from + dir * param, info);
        hit = hit || touches;
        info->hit = hit;
    }
    if (paramOut)
        *paramOut = param;
    return hit;
}

} // namespace

bool separateAABBPoint(const KxAABB& box, const KxVector3& point, KxContactInfo* info)
{
    KxVector3 nearest;
    const float distSq = closestPointAABB(box, point, &nearest);
    if (distSq < FLT_EPSILON)
        return true;
    if (info) {
        const float distance = std::sqrt(distSq);
        info->set(nearest, (point - nearest) * (1.0f / distance), distance, 0.0f, false);
    }
    return false;
}

bool contactAABBPoint(const KxAABB& box, const KxVector3& point, KxContactInfo* info)
{
    if (!separateAABBPoint(box, point, info))
        return false;
    if (!info)
        return true;
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    // Per axis the nearer face and the signed distance beyond it (≤ 0 inside).
    float gap[3];
    bool low[3];
    for (int k = 0; k < 3; ++k) {
        low[k] = point[k] - centre[k] < 0.0f;
        gap[k] = low[k] ? box.minpos[k] - point[k] : point[k] - box.maxpos[k];
    }
    const int axis = pickLargestAxis(gap[0], gap[1], gap[2]);
    const KxVector3 n = low[axis] ? -KxVector3::AXES[axis] : KxVector3::AXES[axis];
    return info->set(point - n * gap[axis], n, gap[axis], 0.0f, true);
}

bool contactAABBLine(const KxAABB& box, const KxLine& line, KxContactInfo* info, float* param)
{
    float t = 0.0f;
    const float distSq = distSqAABBLine(box, line, &t);
    return contactAtParam(box, line.from, line.dir, distSq, t, info, param);
}

bool contactAABBRay(const KxAABB& box, const KxRay& ray, KxContactInfo* info, float* param)
{
    float t = 0.0f;
    const float distSq = distSqAABBRay(box, ray, &t);
    return contactAtParam(box, ray.from, ray.dir, distSq, t, info, param);
}

bool contactAABBSegment(const KxAABB& box, const KxLineSegment& segment, KxContactInfo* info, float* position)
{
    const KxVector3& p0 = segment.p0;
    const KxVector3& p1 = segment.p1;
    if (isDegenerateSegment(p0, p1)) {
        if (position)
            *position = 0.0f;
        return contactAABBPoint(box, p0, info);
    }
    const KxVector3 u = getSegmentAxis(p0, p1).dir;
    if (!testAABBSegment(box, segment)) {
        float t = 0.0f;
        distSqAABBSegment(box, segment, &t);
        if (position)
            *position = t;
        return info ? contactAABBPoint(box, p0 + u * t, info) : false;
    }

    // Least penetration over the axes normal to the segment and a box axis;
    // the kept axis points from the segment towards the box.
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    const KxVector3 half = (box.maxpos - box.minpos) * 0.5f;
    const KxVector3 q0 = p0 - centre;
    const KxVector3 q1 = p1 - centre;
    float best = -FLT_MAX;
    KxVector3 bestAxis;
    for (int k = 0; k < 3; ++k) {
        KxVector3 a = u.cross(KxVector3::AXES[k]);
        if (a.length() < FLT_EPSILON)
            continue;
        a.normalize();
        const float s0 = a.dot(q0);
        const float s1 = a.dot(q1);
        const float reach = std::fabs(a.x) * half.x + std::fabs(a.y) * half.y + std::fabs(a.z) * half.z;
        float depth;
        uint8_t side;
        // Both intervals single points, or the same interval: this axis measures
        // nothing (a flat box with the segment in its plane) and is left out.
        if (separateIntervals(std::fmin(s0, s1), std::fmax(s0, s1), -reach, reach, &depth, &side) == 2) {
            continue;
        }
        if (depth >= best) {
            best = depth;
            bestAxis = side == 1 ? a : -a;
        }
    }

    const KxAABB bounds{{std::fmin(p0.x, p1.x), std::fmin(p0.y, p1.y), std::fmin(p0.z, p1.z)},
                        {std::fmax(p0.x, p1.x), std::fmax(p0.y, p1.y), std::fmax(p0.z, p1.z)}};
    KxContactInfo boundsContact;
    contactAABBAABB(bounds, box, &boundsContact, nullptr, true, true);
    float depth = boundsContact.depth;
    KxVector3 push = boundsContact.normal;
    if (best > depth) {
        depth = best;
        push = bestAxis;
    }

    // depth ≤ 0: the push moves the segment away from the box.
    const KxVector3 shift = push * (depth * kPushOut);
    const KxLineSegment moved{p0 + shift, p1 + shift};
    float t = 0.0f;
    distSqAABBSegment(box, moved, &t);
    // A segment still meeting the box (touching, or a flat box) reports where
    // its line enters, which can lie before p0: its nearest point within the
    // segment is then p0.
    t = std::fmax(t, 0.0f);
    if (position)
        *position = t;
    if (info) {
        KxContactInfo nearest;
        contactAABBPoint(box, moved.p0 + u * t, &nearest);
        info->set(nearest.point, -push, depth, 0.0f, true);
    }
    return true;
}

bool contactAABBCapsule(const KxAABB& box, const KxCapsule& capsule, KxContactInfo* boxInfo, KxContactInfo* capsuleInfo)
{
    const KxVector3& p0 = capsule.p0;
    if ((capsule.p1 - p0).lengthSq() < kCapsuleAxisMinSq) {
        return contactSphereAABB({p0.x, p0.y, p0.z, capsule.r}, box, capsuleInfo, boxInfo);
    }
    KxContactInfo axis;
    contactAABBSegment(box, {p0, capsule.p1}, &axis, nullptr);
    const bool hit = axis.depth < capsule.r;
    const float distance = axis.depth - capsule.r;
    if (boxInfo)
        boxInfo->set(axis.point, axis.normal, distance, 0.0f, hit);
    if (capsuleInfo) {
        capsuleInfo->set(axis.point + axis.normal * distance, -axis.normal, distance, 0.0f, hit);
    }
    return hit;
}

} // namespace KxCollision
