#include "engine/math/collision/triangle_segment_contact.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/plane_segment_contact.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_distance.h"

namespace KxCollision {

namespace {

// Parallel, in-plane and touch tolerance of the triangle-segment contact.
constexpr float kTolerance = 0.001f;

// Closest approach of the segment to a feature of the triangle.
struct Nearest {
    float distSq = FLT_MAX;
    float along = 0.0f;   // distance from p0 of the segment's point
    KxVector3 onTriangle; // the feature's point
};

Nearest measureEdge(const KxLineSegment& segment, const KxLineSegment& edge)
{
    Nearest nearest;
    float onEdge = 0.0f;
    nearest.distSq = closestSegmentSegment(segment, edge, &nearest.along, &onEdge, kTolerance);
    nearest.onTriangle = edge.p0 + getSegmentAxis(edge.p0, edge.p1).dir * onEdge;
    return nearest;
}

Nearest measureVertex(const KxLineSegment& segment, const KxVector3& vertex)
{
    Nearest nearest;
    nearest.distSq = distSqPointSegment(segment, vertex, &nearest.along);
    nearest.onTriangle = vertex;
    return nearest;
}

// Nearer of the two edges meeting at a vertex region's vertex; the second on a tie.
Nearest measureVertexEdges(const KxTriangle& triangle, const KxLineSegment& segment, uint32_t region)
{
    const KxLineSegment e01{triangle.p0, triangle.p1};
    const KxLineSegment e20{triangle.p2, triangle.p0};
    const KxLineSegment e12{triangle.p1, triangle.p2};
    const KxLineSegment& first = region == 6 ? e20 : e01;
    const KxLineSegment& second = region == 3 ? e20 : e12;
    const Nearest a = measureEdge(segment, first);
    const Nearest b = measureEdge(segment, second);
    return a.distSq < b.distSq ? a : b;
}

KxVector3 pointAlong(const KxLineSegment& segment, float along)
{
    return segment.p0 + getSegmentAxis(segment.p0, segment.p1).dir * along;
}

// The record of a segment clear of the triangle's feature: the feature's
// point, the unit normal towards the segment, their distance; no hit.
void setClear(const Nearest& nearest, const KxLineSegment& segment, KxContactInfo* info, float* along)
{
    const KxVector3 offset = pointAlong(segment, nearest.along) - nearest.onTriangle;
    if (info)
        info->set(nearest.onTriangle, offset.getNormalized(), offset.length(), 0.0f, false);
    if (along)
        *along = nearest.along;
}

} // namespace

bool contactTriangleSegmentCore(const KxTriangle& triangle, const KxLineSegment& segment, KxVector3* normal,
                                float* height0, float* height1, KxContactInfo* info, float* along, bool onEdge)
{
    const KxVector3 u = getSegmentAxis(segment.p0, segment.p1).dir;
    const KxVector3 n = calcTriangleNormal(triangle);
    const KxPlane plane{n.x, n.y, n.z, -n.dot(triangle.p0)};
    *normal = n;
    *height0 = plane.calcDistance(segment.p0);
    *height1 = plane.calcDistance(segment.p1);
    if (std::fabs(n.dot(u)) < kTolerance && std::fmin(std::fabs(*height0), std::fabs(*height1)) < kTolerance) {
        return contactTriangleSegmentCoplanar(triangle, segment, plane, *height0, *height1, info, along, onEdge);
    }
    if (testTriangleSegment(triangle, segment)) {
        return contactTriangleSegmentCrossing(triangle, segment, plane, *height0, *height1, info, along, onEdge);
    }
    return contactTriangleSegmentApart(triangle, segment, plane, *height0, *height1, info, along, onEdge);
}

bool contactTriangleSegmentCoplanar(const KxTriangle& triangle, const KxLineSegment& segment, const KxPlane& plane,
                                    float, float, KxContactInfo* info, float* along, bool)
{
    const KxVector3 n = plane.getNormal();
    if (classifyTrianglePoint(triangle, segment.p0) == 0) {
        if (info)
            info->set(segment.p0, n, 0.0f, 0.0f, true);
        if (along)
            *along = 0.0f;
        return true;
    }
    if (classifyTrianglePoint(triangle, segment.p1) == 0) {
        if (info)
            info->set(segment.p1, n, 0.0f, 0.0f, true);
        if (along)
            *along = (segment.p1 - segment.p0).length();
        return true;
    }
    const KxLineSegment edges[3] = {{triangle.p0, triangle.p1}, {triangle.p1, triangle.p2}, {triangle.p2, triangle.p0}};
    Nearest best;
    for (const KxLineSegment& edge : edges) {
        const Nearest nearest = measureEdge(segment, edge);
        if (nearest.distSq < best.distSq)
            best = nearest;
    }
    if (best.distSq >= kTolerance) {
        setClear(best, segment, info, along);
    } else {
        // Touching an edge: the way out is back along the segment.
        if (info)
            info->set(best.onTriangle, -getSegmentAxis(segment.p0, segment.p1).dir, 0.0f, 0.0f, true);
        if (along)
            *along = best.along;
    }
    return false;
}

bool contactTriangleSegmentApart(const KxTriangle& triangle, const KxLineSegment& segment, const KxPlane& plane, float,
                                 float, KxContactInfo* info, float* along, bool)
{
    KxContactInfo planeSide; // a new record holds the reset state
    float planeAlong = 0.0f;
    float height0, height1;
    contactPlaneSegment(plane, segment, &height0, &height1, &planeSide, &planeAlong, true);
    const uint32_t region = classifyTrianglePoint(triangle, planeSide.point);
    if (region == 0) {
        if (info)
            *info = planeSide;
        if (along)
            *along = planeAlong;
    } else if (isTriangleEdgeRegion(region)) {
        setClear(measureEdge(segment, getTriangleRegionEdge(triangle, region)), segment, info, along);
    } else {
        setClear(measureVertexEdges(triangle, segment, region), segment, info, along);
    }
    return false;
}

bool contactTriangleSegmentCrossing(const KxTriangle& triangle, const KxLineSegment& segment, const KxPlane& plane,
                                    float height0, float height1, KxContactInfo* info, float* along, bool onEdge)
{
    KxContactInfo crossing; // a new record holds the reset state
    float crossingAlong = 0.0f;
    float w0 = 0.0f, w1 = 0.0f, w2 = 0.0f;
    const bool crosses = intersectSegmentPlane(segment, plane, &crossingAlong, &crossing, nullptr);
    const uint32_t code = crosses ? barycentricTriangle(triangle, crossing.point, &w0, &w1, &w2) : kTriangleRegionNone;
    if (code == kTriangleRegionNone) {
        // The crossing test passed but the plane crossing was lost to rounding
        // (or the triangle has no plane): the segment only grazes the plane.
        const bool flat = std::fabs(plane.getNormal().dot(getSegmentAxis(segment.p0, segment.p1).dir)) < kTolerance;
        return flat ? contactTriangleSegmentCoplanar(triangle, segment, plane, height0, height1, info, along, onEdge)
                    : contactTriangleSegmentApart(triangle, segment, plane, height0, height1, info, along, onEdge);
    }
    const KxVector3& c = crossing.point;

    if (code != 0) {
        // Rounding put the crossing beyond the edge or vertex the code names.
        const Nearest nearest = isTriangleEdgeRegion(code)
                                    ? measureEdge(segment, getTriangleRegionEdge(triangle, code))
                                    : measureVertex(segment, getTriangleRegionVertex(triangle, code));
        if (nearest.distSq >= kTolerance) {
            setClear(nearest, segment, info, along);
            return false;
        }
        if (info)
            info->set(pointAlong(segment, nearest.along), plane.getNormal(), 0.0f, 0.0f, true);
        if (along)
            *along = nearest.along;
        return true;
    }

    // The edge opposite the vertex of least weight, and that vertex.
    const KxVector3* p = &triangle.p1;
    const KxVector3* q = w0 > w2 ? &triangle.p0 : &triangle.p2;
    const KxVector3* r = w0 > w2 ? &triangle.p2 : &triangle.p0;
    if (w0 > w1) {
        p = &triangle.p0;
        q = w1 > w2 ? &triangle.p1 : &triangle.p2;
        r = w1 > w2 ? &triangle.p2 : &triangle.p1;
    }
    const KxLineSegment edge{*p, *q};
    float edgeAlong = 0.0f;
    const float edgeDistSq = distSqPointSegment(edge, c, &edgeAlong);
    const KxVector3 edgeDir = getSegmentAxis(*p, *q).dir;

    if (onEdge && edgeDistSq < FLT_EPSILON) {
        // On the edge: the way out is outward across it, within the plane.
        float foot = 0.0f;
        distSqPointLine({*p, edgeDir}, *r, &foot);
        const KxVector3 outward = (*p + edgeDir * foot - *r).getNormalized();
        if (info)
            info->set(c, outward, 0.0f, 0.0f, true);
        if (along)
            *along = crossingAlong;
        return true;
    }

    KxContactInfo throughPlane;
    float planeAlong = 0.0f;
    float h0, h1;
    contactPlaneSegment(plane, segment, &h0, &h1, &throughPlane, &planeAlong, false);

    // Sideways: past the nearest edge from the crossing, or past the features
    // beyond which the segment's ends lie.
    Nearest best{edgeDistSq, crossingAlong, *p + edgeDir * edgeAlong};
    KxVector3 onSegment = c;
    for (const KxVector3* end : {&segment.p0, &segment.p1}) {
        const uint32_t region = classifyTrianglePoint(triangle, *end);
        if (region == 0)
            continue;
        const Nearest nearest = isTriangleEdgeRegion(region)
                                    ? measureEdge(segment, getTriangleRegionEdge(triangle, region))
                                    : measureVertex(segment, getTriangleRegionVertex(triangle, region));
        if (nearest.distSq < best.distSq) {
            best = nearest;
            onSegment = pointAlong(segment, nearest.along);
        }
    }

    if (throughPlane.depth * throughPlane.depth < best.distSq) {
        if (info)
            *info = throughPlane;
        if (along)
            *along = planeAlong;
        return true;
    }
    const KxVector3 out = best.onTriangle - onSegment;
    if (info)
        info->set(best.onTriangle, out.getNormalized(), -std::sqrt(best.distSq), 0.0f, true);
    if (along)
        *along = best.along;
    return true;
}

} // namespace KxCollision
