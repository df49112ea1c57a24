#include "engine/math/collision/triangle_box_contact.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_plane_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/triangle_box_feature.h"
#include "engine/math/collision/triangle_crossing.h"

namespace KxCollision {

namespace {

// Moving the triangle out by this multiple of the least penetration leaves
// the pair clearly apart for the closest-feature measure.
constexpr float kPushOut = 1.1f;

// Least penetration found so far: depth ≤ 0 and the axis pointing from the
// triangle into the box.
struct Penetration {
    float depth = -FLT_MAX;
    KxVector3 axis;
};

// The nine axes box axis × edge. Returns false when one of them separates
// the pair; skips degenerate axes and those on which both the triangle and
// the box project to single points or identical intervals.
bool searchEdgeAxes(const KxTriangle& triangle, const KxVector3& n, const KxVector3& centre, const KxVector3& half,
                    Penetration* best)
{
    const KxVector3 w[3] = {triangle.p0 - centre, triangle.p1 - centre, triangle.p2 - centre};
    const KxVector3 e[3] = {triangle.p1 - triangle.p0, triangle.p2 - triangle.p1, triangle.p0 - triangle.p2};
    // The vertex pair spanning the triangle's projection on the axes of each edge.
    static constexpr int kPair[3][2] = {{0, 2}, {0, 1}, {1, 2}};
    for (int boxAxis = 0; boxAxis < 3; ++boxAxis) {
        for (int i = 0; i < 3; ++i) {
            KxVector3 axis = KxVector3::AXES[boxAxis].cross(e[i]).normalize();
            if (axis.lengthSq() < FLT_EPSILON)
                continue;
            if (axis.dot(n) > 0.0f)
                axis = -axis;
            const float a = axis.dot(w[kPair[i][0]]);
            const float b = axis.dot(w[kPair[i][1]]);
            const float r = std::fabs(axis.x) * half.x + std::fabs(axis.y) * half.y + std::fabs(axis.z) * half.z;
            float depth = 0.0f;
            uint8_t side = 0;
            const uint32_t result = separateIntervals(std::min(a, b), std::max(a, b), -r, r, &depth, &side);
            if (result == 0)
                return false;
            if (result == 2)
                continue;
            if (depth >= best->depth) {
                best->depth = depth;
                best->axis = side == 1 ? axis : -axis;
            }
        }
    }
    return true;
}

} // namespace

bool contactTriangleAABB(const KxTriangle& triangle, const KxAABB& box, KxContactInfo* triangleInfo,
                         KxContactInfo* boxInfo)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    const KxPlane plane{n.x, n.y, n.z, -n.dot(triangle.p0)};
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    const KxVector3 half = (box.maxpos - box.minpos) * 0.5f;

    Penetration best;
    best.axis = n;
    if (!searchEdgeAxes(triangle, n, centre, half, &best)) {
        return contactTriangleAABBFeature(triangle, box, triangleInfo, boxInfo);
    }

    const KxVector3 &p0 = triangle.p0, &p1 = triangle.p1, &p2 = triangle.p2;
    const KxAABB bounds{{std::min({p0.x, p1.x, p2.x}), std::min({p0.y, p1.y, p2.y}), std::min({p0.z, p1.z, p2.z})},
                        {std::max({p0.x, p1.x, p2.x}), std::max({p0.y, p1.y, p2.y}), std::max({p0.z, p1.z, p2.z})}};
    KxContactInfo boundsSide; // new records hold the reset state
    if (!contactAABBAABB(bounds, box, &boundsSide, nullptr, true, true)) {
        return contactTriangleAABBFeature(triangle, box, triangleInfo, boxInfo);
    }
    KxContactInfo planeSide;
    if (!contactAABBPlane(box, plane, nullptr, &planeSide, false)) {
        return contactTriangleAABBFeature(triangle, box, triangleInfo, boxInfo);
    }
    if (boundsSide.depth > best.depth)
        best = {boundsSide.depth, boundsSide.normal};
    if (planeSide.depth > best.depth)
        best = {planeSide.depth, planeSide.normal};

    // best.depth is negative: the push moves the triangle away from the box.
    const KxVector3 push = best.axis * (best.depth * kPushOut);
    const KxTriangle moved{triangle.p0 + push, triangle.p1 + push, triangle.p2 + push};
    KxContactInfo movedSide, boxSide;
    contactTriangleAABBFeature(moved, box, &movedSide, &boxSide);

    const KxVector3 point = movedSide.point - push;
    const KxVector3 span = boxSide.point - point;
    const float length = span.length();
    const KxVector3 dir = span.getNormalized();
    if (triangleInfo)
        triangleInfo->set(point, -dir, -length, 0.0f, true);
    if (boxInfo)
        boxInfo->set(boxSide.point, dir, -length, 0.0f, true);
    return true;
}

bool contactTriangleOBB(const KxTriangle& triangle, const KxOBB& box, KxContactInfo* triangleInfo,
                        KxContactInfo* boxInfo)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxTriangle local{inverse.transformPoint(triangle.p0), inverse.transformPoint(triangle.p1),
                           inverse.transformPoint(triangle.p2)};
    const bool hit = contactTriangleAABB(local, {-box.extent, box.extent}, triangleInfo, boxInfo);
    for (KxContactInfo* info : {triangleInfo, boxInfo}) {
        if (!info)
            continue;
        info->point = box.coord.transformPoint(info->point);
        info->normal = box.coord.transformVector(info->normal);
    }
    return hit;
}

} // namespace KxCollision
