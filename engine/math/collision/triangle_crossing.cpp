#include "engine/math/collision/triangle_crossing.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/collision/triangle_point.h"

namespace KxCollision {

namespace {

bool isParallel(float k)
{
    return -kPlaneParallelBand < k && k < kPlaneParallelBand;
}

// The segment's point nearest the first of the triangle's edges (p0p1, p1p2,
// p0p2) that it touches.
bool touchEdges(const KxTriangle& triangle, const KxLineSegment& segment, float* position)
{
    const KxLineSegment edges[3] = {{triangle.p0, triangle.p1}, {triangle.p1, triangle.p2}, {triangle.p0, triangle.p2}};
    for (const KxLineSegment& edge : edges) {
        float along;
        if (closestSegmentSegment(edge, segment, nullptr, &along, kParallelTolerance) < kTriangleTouch) {
            *position = along;
            return true;
        }
    }
    return false;
}

} // namespace

bool intersectTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment, KxVector3* point,
                              float* position)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    const KxVector3& s0 = segment.p0;
    const KxVector3& s1 = segment.p1;
    *position = 0.0f;
    const float lengthSq = (s1 - s0).lengthSq();
    const KxVector3 u = getSegmentAxis(s0, s1).dir;
    const float height = n.dot(s0) - n.dot(triangle.p0);
    const float k = u.dot(n);
    if (!isParallel(k)) {
        const float t = -height / k;
        *position = t;
        if (t >= 0.0f && t * t <= lengthSq + FLT_EPSILON) {
            *point = s0 + u * t;
            return isWithinTriangleEdges(triangle, n, *point);
        }
        return false;
    }
    *position = FLT_MAX;
    if (std::fabs(height) >= kTriangleTouch)
        return false;
    float along;
    if (touchEdges(triangle, segment, &along)) {
        *point = s0 + u * along;
        return true;
    }
    if (isWithinTriangleEdges(triangle, n, s0)) {
        *point = s0;
        return true;
    }
    if (isWithinTriangleEdges(triangle, n, s1)) {
        *point = s1;
        return true;
    }
    return false;
}

bool testTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment)
{
    KxVector3 point;
    float position;
    return intersectTriangleSegment(triangle, segment, &point, &position);
}

bool intersectTriangleSegmentPoint(const KxTriangle& triangle, const KxLineSegment& segment, KxVector3* point)
{
    float position;
    return intersectTriangleSegment(triangle, segment, point, &position);
}

bool testTriangleLine(const KxTriangle& triangle, const KxLine& line)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    const float k = n.dot(line.dir);
    const float height = n.dot(line.from) - n.dot(triangle.p0);
    if (!isParallel(k))
        return isWithinTriangleEdges(triangle, n, line.from + line.dir * (-height / k));
    if (std::fabs(height) > FLT_EPSILON)
        return false;
    // In the plane no crossing point exists; a line that meets a bounded
    // triangle there crosses or touches its boundary.
    const KxLineSegment edges[3] = {{triangle.p0, triangle.p1}, {triangle.p1, triangle.p2}, {triangle.p0, triangle.p2}};
    for (const KxLineSegment& edge : edges) {
        if (closestSegmentLine(edge, line, nullptr, nullptr, kParallelTolerance) < kTriangleTouch) {
            return true;
        }
    }
    return false;
}

bool intersectTriangleRay(const KxTriangle& triangle, const KxRay& ray, KxVector3* point, float* param)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    *param = 0.0f;
    const float k = ray.dir.dot(n);
    if (isParallel(k)) {
        *param = FLT_MAX;
        return false;
    }
    const float t = -(n.dot(ray.from) - n.dot(triangle.p0)) / k;
    *param = t;
    if (t < 0.0f)
        return false;
    *point = ray.from + ray.dir * t;
    return isWithinTriangleEdges(triangle, n, *point);
}

bool testTriangleRay(const KxTriangle& triangle, const KxRay& ray)
{
    KxVector3 point;
    float param;
    return intersectTriangleRay(triangle, ray, &point, &param);
}

namespace {

bool testEdgesInPlane(const KxTriangle& a, const KxTriangle& b)
{
    const KxLineSegment edges[3] = {{b.p0, b.p1}, {b.p0, b.p2}, {b.p1, b.p2}};
    for (const KxLineSegment& edge : edges) {
        if (testTriangleSegment(a, edge))
            return true;
    }
    return false;
}

} // namespace

bool testTriangleTriangle(const KxTriangle& a, const KxTriangle& b)
{
    const KxVector3 nA = calcTriangleNormal(a);
    const KxVector3 nB = calcTriangleNormal(b);
    // Parallel planes of either winding: b's edges settle it (an edge off a's
    // plane by 0.001 or more misses).
    if (std::fabs(nA.dot(nB)) >= kSameOrientationLimit)
        return testEdgesInPlane(a, b);

    const float offset = nA.dot(a.p0);
    const KxVector3 vertex[3] = {b.p0, b.p1, b.p2};
    const float height[3] = {nA.dot(b.p0) - offset, nA.dot(b.p1) - offset, nA.dot(b.p2) - offset};
    if (height[0] > 0.0f && height[1] > 0.0f && height[2] > 0.0f)
        return false;
    if (height[0] < 0.0f && height[1] < 0.0f && height[2] < 0.0f)
        return false;

    // The segment in which b crosses a's plane, from b's edges; a vertex in the
    // plane is found by both edges meeting there.
    static constexpr int kEdge[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    KxVector3 p, q;
    int found = 0;
    for (const auto& edge : kEdge) {
        const KxVector3 e = vertex[edge[1]] - vertex[edge[0]];
        const float k = nA.dot(e);
        if (isParallel(k))
            continue;
        const float f = -height[edge[0]] / k;
        if (f < 0.0f || f > 1.0f)
            continue;
        (found == 0 ? p : q) = vertex[edge[0]] + e * f;
        ++found;
    }
    // Every edge of b runs within the parallel band of a's plane: b lies in it,
    // whatever its winding.
    if (found == 0)
        return testEdgesInPlane(a, b);
    if (found == 1)
        q = p;

    if (isWithinTriangleEdges(a, nA, p) || isWithinTriangleEdges(a, nA, q))
        return true;
    const KxLineSegment edges[3] = {{a.p0, a.p1}, {a.p0, a.p2}, {a.p1, a.p2}};
    const KxLineSegment crossing{p, q};
    const bool isPoint = (p - q).lengthSq() < FLT_EPSILON;
    for (const KxLineSegment& edge : edges) {
        const float distSq = isPoint ? distSqPointSegment(edge, p)
                                     : closestSegmentSegment(edge, crossing, nullptr, nullptr, kParallelTolerance);
        if (distSq < kTriangleTouch)
            return true;
    }
    return false;
}

} // namespace KxCollision
