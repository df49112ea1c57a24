#include "engine/math/collision/plane_segment_contact.h"

#include <cmath>

#include "engine/math/collision/collision.h"
#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {

namespace {

// Parallel and in-plane tolerance.
constexpr float kPlaneSegmentTolerance = 0.001f;

// The plane's record of an end clear of the plane: its projection, the
// normal towards it, its distance; no hit.
bool measureEnd(const KxVector3& n, const KxVector3& end, float height, float along, KxContactInfo* info,
                float* position)
{
    if (info)
        info->set(end - n * height, height >= 0.0f ? n : -n, std::fabs(height), 0.0f, false);
    if (position)
        *position = along;
    return false;
}

} // namespace

bool contactPlaneSegment(const KxPlane& plane, const KxLineSegment& segment, float* height0, float* height1,
                         KxContactInfo* info, float* position, bool crossing)
{
    const KxVector3& p0 = segment.p0;
    const KxVector3& p1 = segment.p1;
    const KxVector3 n = plane.getNormal();
    const SegmentAxis axis = getSegmentAxis(p0, p1);
    const float s0 = plane.calcDistance(p0);
    const float s1 = plane.calcDistance(p1);
    *height0 = s0;
    *height1 = s1;

    if (std::fabs(n.dot(axis.dir)) < kPlaneSegmentTolerance) {
        if (std::fabs(s0) < kPlaneSegmentTolerance) {
            if (info)
                info->set(p0, n, 0.0f, 0.0f, true);
            if (position)
                *position = 0.0f;
            return true;
        }
        return measureEnd(n, p0, s0, 0.0f, info, position);
    }

    const bool opposite = (s0 < 0.0f && 0.0f < s1) || (s1 < 0.0f && 0.0f < s0);
    if (opposite && !crossing) {
        // The end nearer the plane; on a tie the one below it.
        const float a0 = std::fabs(s0);
        const float a1 = std::fabs(s1);
        const bool first = a0 < a1 || (a0 == a1 && s0 < 0.0f);
        KxContactInfo end; // a new record holds the reset state
        contactPlanePoint(plane, first ? p0 : p1, &end);
        if (info)
            info->set(end.point, -end.normal, -end.depth, end.travelled, true);
        if (position)
            *position = first ? 0.0f : axis.length;
        return true;
    }

    const KxVector3 e = p1 - p0;
    const float t = -s0 / n.dot(e);
    if (t < 0.0f)
        return measureEnd(n, p0, s0, 0.0f, info, position);
    if (t > 1.0f)
        return measureEnd(n, p1, s1, axis.length, info, position);
    if (info)
        info->set(p0 + e * t, n, s1 < s0 ? s1 : s0, 0.0f, true);
    if (position)
        *position = t * axis.length;
    return true;
}

} // namespace KxCollision
