#include "engine/math/collision/triangle_contact.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/plane_crossing.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/collision/triangle_point.h"
#include "engine/math/collision/triangle_segment_contact.h"

namespace KxCollision {

namespace {

// The edge opposite the vertex of least weight.
KxLineSegment getLeastWeightEdge(const KxTriangle& triangle, float w0, float w1, float w2)
{
    if (w0 <= w1) {
        return w0 <= w2 ? KxLineSegment{triangle.p1, triangle.p2} : KxLineSegment{triangle.p1, triangle.p0};
    }
    return w1 <= w2 ? KxLineSegment{triangle.p0, triangle.p2} : KxLineSegment{triangle.p0, triangle.p1};
}

// The crossing x lies in the face: the way out is sideways past the edge
// opposite the vertex of least weight. Returns the squared distance to it.
float setFaceExit(const KxTriangle& triangle, const KxVector3& x, float w0, float w1, float w2, KxContactInfo* info)
{
    KxVector3 offset, closest;
    float position;
    const float distSq = closestPointSegment(getLeastWeightEdge(triangle, w0, w1, w2), x, &offset, &closest, &position);
    if (info)
        info->set(closest, (closest - x).getNormalized(), -std::sqrt(distSq), 0.0f, true);
    return distSq;
}

// The line's (ray's) point nearest a feature beside the face, with the
// normal towards the feature's point and their distance; no hit.
void setFeatureGap(const KxVector3& onLine, const KxVector3& onTriangle, KxContactInfo* info)
{
    const KxVector3 gap = onTriangle - onLine;
    info->set(onLine, gap.getNormalized(), gap.length(), 0.0f, false);
}

} // namespace

bool contactTriangleCapsule(const KxTriangle& triangle, const KxCapsule& capsule, KxContactInfo* triangleInfo,
                            KxContactInfo* capsuleInfo)
{
    if ((capsule.p1 - capsule.p0).lengthSq() < kTriangleTouch) {
        const KxSphere sphere{capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r};
        return contactTriangleSphere(triangle, sphere, triangleInfo, capsuleInfo);
    }
    const KxVector3 u = getSegmentAxis(capsule.p0, capsule.p1).dir;
    KxContactInfo axis; // a new record holds the reset state
    KxVector3 normal;
    float height0, height1;
    float along = 0.0f;
    contactTriangleSegmentCore(triangle, {capsule.p0, capsule.p1}, &normal, &height0, &height1, &axis, &along, true);
    const float depth = axis.depth - capsule.r;
    const bool hit = axis.depth < capsule.r;
    if (triangleInfo)
        triangleInfo->set(axis.point, axis.normal, depth, axis.travelled, hit);
    if (capsuleInfo) {
        capsuleInfo->set(capsule.p0 + u * along - axis.normal * capsule.r, -axis.normal, depth, 0.0f, hit);
    }
    return hit;
}

bool contactTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment, KxContactInfo* triangleInfo,
                            float* position)
{
    KxVector3 normal;
    float height0, height1;
    return contactTriangleSegmentCore(triangle, segment, &normal, &height0, &height1, triangleInfo, position, false);
}

bool contactTriangleLine(const KxTriangle& triangle, const KxLine& line, KxContactInfo* triangleInfo, float* param)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    KxContactInfo crossing; // a new record holds the reset state
    float t = 0.0f;
    float w0 = 0.0f, w1 = 0.0f, w2 = 0.0f;
    const uint32_t region = intersectLinePlane(line, {n.x, n.y, n.z, -n.dot(triangle.p0)}, &t, &crossing, nullptr)
                                ? barycentricTriangle(triangle, crossing.point, &w0, &w1, &w2)
                                : kTriangleRegionNone;
    if (region == kTriangleRegionNone) {
        // Parallel to the plane (or a triangle without one): no crossing to classify.
        if (param)
            *param = 0.0f;
        return contactTrianglePoint(triangle, line.from, triangleInfo);
    }
    if (param)
        *param = t;
    if (!triangleInfo)
        return region == 0;

    const KxVector3& x = crossing.point;
    if (region == 0) {
        setFaceExit(triangle, x, w0, w1, w2, triangleInfo);
    } else if (isTriangleEdgeRegion(region)) {
        const KxLineSegment edge = getTriangleRegionEdge(triangle, region);
        float onEdge = 0.0f, onLine = 0.0f;
        closestSegmentLine(edge, line, &onEdge, &onLine, kParallelTolerance);
        setFeatureGap(line.from + line.dir * onLine, edge.p0 + getSegmentAxis(edge.p0, edge.p1).dir * onEdge,
                      triangleInfo);
    } else {
        const KxVector3& vertex = getTriangleRegionVertex(triangle, region);
        setFeatureGap(line.from + line.dir * (vertex - line.from).dot(line.dir), vertex, triangleInfo);
    }
    return region == 0;
}

bool contactTriangleRay(const KxTriangle& triangle, const KxRay& ray, KxContactInfo* triangleInfo, float* param)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    KxContactInfo crossing; // a new record holds the reset state
    float t = 0.0f;
    float w0 = 0.0f, w1 = 0.0f, w2 = 0.0f;
    const uint32_t region = intersectRayPlane(ray, {n.x, n.y, n.z, -n.dot(triangle.p0)}, &t, &crossing, nullptr)
                                ? barycentricTriangle(triangle, crossing.point, &w0, &w1, &w2)
                                : kTriangleRegionNone;
    if (region == kTriangleRegionNone) {
        // Parallel to the plane or pointing away from it: measured from the origin.
        if (param)
            *param = 0.0f;
        return contactTrianglePoint(triangle, ray.from, triangleInfo);
    }
    if (param)
        *param = t;
    if (!triangleInfo)
        return region == 0;

    const KxVector3& x = crossing.point;
    if (region == 0) {
        KxContactInfo sideways;
        // Backing out along the ray is the way out when it is the shorter one.
        if (setFaceExit(triangle, x, w0, w1, w2, &sideways) <= t * t) {
            *triangleInfo = sideways;
        } else {
            triangleInfo->set(x, ray.dir, -t, 0.0f, true);
        }
    } else if (isTriangleEdgeRegion(region)) {
        const KxLineSegment edge = getTriangleRegionEdge(triangle, region);
        float onRay = 0.0f, onEdge = 0.0f;
        closestRaySegment(ray, edge, &onRay, &onEdge, kParallelTolerance);
        setFeatureGap(ray.from + ray.dir * onRay, edge.p0 + getSegmentAxis(edge.p0, edge.p1).dir * onEdge,
                      triangleInfo);
    } else {
        const KxVector3& vertex = getTriangleRegionVertex(triangle, region);
        const float onRay = std::max(0.0f, (vertex - ray.from).dot(ray.dir));
        setFeatureGap(ray.from + ray.dir * onRay, vertex, triangleInfo);
    }
    return region == 0;
}

} // namespace KxCollision
