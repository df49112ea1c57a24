#include "engine/math/collision/rect_contact.h"

#include <cfloat>
#include <initializer_list>

#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/plane_segment_contact.h"
#include "engine/math/collision/sphere_plane_contact.h"

namespace KxCollision {

namespace {

// Region code of a point at a along U and b along V; bounds are inside.
uint32_t calcRectRegion(float a, float lengthU, float b, float lengthV)
{
    return (a < 0.0f ? 1u : 0u) | (a > lengthU ? 2u : 0u) | (b < 0.0f ? 4u : 0u) | (b > lengthV ? 8u : 0u);
}

// The rectangle's edges by region bit: (c0, c1), (c2, c3), (c0, c2), (c1, c3).
struct RectEdges {
    KxLineSegment edge[4];

    explicit RectEdges(const KxVector3 (&c)[4]) : edge{{c[0], c[1]}, {c[2], c[3]}, {c[0], c[2]}, {c[1], c[3]}} {}
};

// Closest approach of the segment to a rectangle edge.
struct EdgeGap {
    float distSq = FLT_MAX;
    float along = 0.0f; // distance from the segment's p0
    KxVector3 onEdge;
};

// Measures the given edges in order; a later edge wins a tie.
EdgeGap measureEdges(const KxLineSegment& segment, const RectEdges& edges, std::initializer_list<int> which)
{
    EdgeGap best;
    for (const int i : which) {
        const KxLineSegment& edge = edges.edge[i];
        float along = 0.0f, onEdge = 0.0f;
        const float distSq = closestSegmentSegment(segment, edge, &along, &onEdge, kParallelTolerance);
        if (distSq <= best.distSq) {
            best = {distSq, along, edge.p0 + getSegmentAxis(edge.p0, edge.p1).dir * onEdge};
        }
    }
    return best;
}

// Shared by both rectangle kinds: corners c0..c3 (c1 = c0 + V, c2 = c0 + U),
// the rectangle's plane, the plane contact's mode and the region rule.
template <typename RegionOf>
bool contactSegmentCorners(const KxLineSegment& segment, const KxVector3 (&corner)[4], const KxPlane& plane,
                           bool crossing, RegionOf regionOf, float* position, KxContactInfo* info)
{
    KxContactInfo planeSide; // a new record holds the reset state
    float height0, height1;
    const bool onPlane = contactPlaneSegment(plane, segment, &height0, &height1, &planeSide, position, crossing);
    const KxVector3 u = getSegmentAxis(segment.p0, segment.p1).dir;

    KxVector3 x = planeSide.point;
    bool inPlane = false;
    if (onPlane) {
        const float planeAlong = *position;
        intersectSegmentPlane(segment, plane, position, nullptr, nullptr);
        // A segment lying in the plane has no single crossing: it is placed
        // from p0 and, off the face, measured against every edge.
        inPlane = *position == FLT_MAX;
        if (inPlane)
            *position = planeAlong;
        x = inPlane ? segment.p0 : segment.p0 + u * *position;
    }

    const uint32_t code = regionOf(x);
    if (code == 0) {
        *info = planeSide;
        return onPlane;
    }
    const RectEdges edges(corner);
    const uint32_t sideU = code & 3u;
    const uint32_t sideV = code & 12u;
    if (sideU == 3u || sideV == 12u)
        return false; // not a rectangle
    EdgeGap gap;
    if (inPlane) {
        gap = measureEdges(segment, edges, {0, 1, 2, 3});
    } else if (sideV == 0) {
        gap = measureEdges(segment, edges, {sideU == 1u ? 0 : 1});
    } else if (sideU == 0) {
        gap = measureEdges(segment, edges, {sideV == 4u ? 2 : 3});
    } else {
        gap = measureEdges(segment, edges, {sideU == 1u ? 0 : 1, sideV == 4u ? 2 : 3});
    }
    *position = gap.along;
    const KxVector3 offset = segment.p0 + u * gap.along - gap.onEdge;
    const float length = offset.length();
    return info->set(gap.onEdge, offset.getNormalized(), length, 0.0f, length < FLT_EPSILON);
}

} // namespace

bool contactSegmentRect(const KxLineSegment& segment, const KxCollisionRect& rect, float* position,
                        KxContactInfo* rectInfo)
{
    const KxVector3 corner[4] = {rect.p0, rect.p1, rect.p2, rect.p3};
    const KxVector3& n = rect.normal;
    const auto regionOf = [&rect](const KxVector3& x) {
        const KxVector3 r = x - rect.p0;
        return calcRectRegion(r.dot(rect.axis1), rect.len1, r.dot(rect.axis2), rect.len2);
    };
    return contactSegmentCorners(segment, corner, {n.x, n.y, n.z, -n.dot(rect.p0)}, true, regionOf, position, rectInfo);
}

bool contactSegmentRectXZ(const KxLineSegment& segment, const KxCollisionRectXZ& rect, float* position,
                          KxContactInfo* rectInfo)
{
    const float h = rect.height;
    const KxPoint2* c = rect.corner;
    const KxVector3 corner[4] = {{c[0].x, h, c[0].y}, {c[1].x, h, c[1].y}, {c[2].x, h, c[2].y}, {c[3].x, h, c[3].y}};
    const auto regionOf = [c](const KxVector3& x) {
        return calcRectRegion(x.x - c[0].x, c[2].x - c[0].x, x.z - c[0].y, c[3].y - c[0].y);
    };
    return contactSegmentCorners(segment, corner, {0.0f, 1.0f, 0.0f, -h}, false, regionOf, position, rectInfo);
}

bool contactSphereRectangle(const KxSphere& sphere, const KxCollisionRect& rect, KxContactInfo* info, uint32_t* region)
{
    const KxVector3& n = rect.normal;
    if (!contactSpherePlane(sphere, {n.x, n.y, n.z, -n.dot(rect.p0)}, info, nullptr))
        return false;
    const KxVector3 r = info->point - rect.p0;
    const float s = r.dot(rect.axis1);
    const float t = r.dot(rect.axis2);
    const uint32_t code = (s < 0.0f ? 1u : (s > rect.len1 ? 2u : 0u)) + (t < 0.0f ? 4u : (t > rect.len2 ? 8u : 0u));
    *region = code;
    const KxVector3 centre = sphere.getPos();
    const auto edge = [&](const KxVector3& a, const KxVector3& b) {
        return contactCapsulePoint({a, b, sphere.r}, centre, info);
    };
    const auto cornerAt = [&](const KxVector3& p) {
        return contactSpherePoint({p.x, p.y, p.z, sphere.r}, centre, info);
    };
    switch (code) {
        case 0:
            return true;
        case 1:
            return edge(rect.p0, rect.p1);
        case 2:
            return edge(rect.p2, rect.p3);
        case 4:
            return edge(rect.p0, rect.p2);
        case 8:
            return edge(rect.p1, rect.p3);
        case 5:
            return cornerAt(rect.p0);
        case 6:
            return cornerAt(rect.p2);
        case 9:
            return cornerAt(rect.p1);
        default:
            return cornerAt(rect.p3); // 10
    }
}

} // namespace KxCollision
