#include "engine/math/collision/plane_crossing.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"

namespace KxCollision {

namespace {

bool isParallel(float den)
{
    return -kPlaneParallelBand < den && den < kPlaneParallelBand;
}

} // namespace

bool testLinePlane(const KxLine& line, const KxPlane& plane)
{
    float param;
    return paramLinePlane(line, plane, &param);
}

bool paramLinePlane(const KxLine& line, const KxPlane& plane, float* param)
{
    const float den = plane.getNormal().dot(line.dir);
    const float height = plane.calcDistance(line.from);
    if (isParallel(den)) {
        *param = FLT_MAX;
        return std::fabs(height) <= FLT_EPSILON;
    }
    *param = -height / den;
    return true;
}

bool testSegmentPlane(const KxLineSegment& segment, const KxPlane& plane)
{
    float position;
    return paramSegmentPlane(segment, plane, &position, FLT_EPSILON);
}

bool paramSegmentPlane(const KxLineSegment& segment, const KxPlane& plane, float* position, float lengthTolerance)
{
    const KxVector3 e = segment.p1 - segment.p0;
    const float lengthSq = e.lengthSq();
    // A degenerate segment has direction 0 and so runs parallel.
    const float den = plane.getNormal().dot(getSegmentAxis(segment.p0, segment.p1).dir);
    if (isParallel(den)) {
        *position = FLT_MAX;
        return false;
    }
    const float t = -plane.calcDistance(segment.p0) / den;
    *position = t;
    return t >= 0.0f && lengthSq + lengthTolerance >= t * t;
}

bool testRayPlane(const KxRay& ray, const KxPlane& plane)
{
    float param;
    return paramRayPlane(ray, plane, &param);
}

bool paramRayPlane(const KxRay& ray, const KxPlane& plane, float* param)
{
    const float den = plane.getNormal().dot(ray.dir);
    if (isParallel(den)) {
        *param = FLT_MAX;
        return false;
    }
    *param = -plane.calcDistance(ray.from) / den;
    return *param >= 0.0f;
}

bool testRayYPlane(const KxRayY& ray, const KxPlane& plane)
{
    const float den = ray.dir * plane.y;
    if (std::fabs(den) < kPlaneParallelBand)
        return false;
    return -plane.calcDistance(ray.getFrom()) / den >= 0.0f;
}

bool testRayYTriangle(const KxRayY& ray, const KxTriangle& triangle)
{
    return sweepRayYTriangle(ray, triangle, nullptr, nullptr, nullptr);
}

bool intersectSegmentPlane(const KxLineSegment& segment, const KxPlane& plane, float* position,
                           KxContactInfo* segmentInfo, KxContactInfo* planeInfo)
{
    const KxVector3 e = segment.p1 - segment.p0;
    const float length = e.length();
    const KxVector3 n = plane.getNormal();
    const float k = n.dot(e);
    if (isParallel(k)) {
        if (position)
            *position = FLT_MAX;
        return false;
    }
    const float height = plane.calcDistance(segment.p0);
    const float f = -height / k;
    if (f < 0.0f || f > 1.0f)
        return false;
    const KxVector3 facing = height < 0.0f ? -n : n;
    const KxVector3 x = segment.p0 + e * f;
    const float distance = f * length;
    if (position)
        *position = distance;
    if (segmentInfo)
        segmentInfo->set(x, -facing, 0.0f, distance, true);
    if (planeInfo)
        planeInfo->set(x, facing, 0.0f, distance, true);
    return true;
}

bool intersectLinePlane(const KxLine& line, const KxPlane& plane, float* param, KxContactInfo* lineInfo,
                        KxContactInfo* planeInfo)
{
    const KxVector3 n = plane.getNormal();
    const float k = n.dot(line.dir);
    const bool crosses = !isParallel(k);
    float t = 0.0f;
    if (crosses) {
        const float height = plane.calcDistance(line.from);
        // An origin in the plane is the crossing itself, whatever rounding says.
        if (std::fabs(height) > FLT_EPSILON)
            t = -height / k;
    }
    const KxVector3 x = line.from + line.dir * t;
    if (param)
        *param = t;
    if (lineInfo)
        lineInfo->set(x, -n, 0.0f, t, crosses);
    if (planeInfo)
        planeInfo->set(x, n, 0.0f, 0.0f, crosses);
    return crosses;
}

bool intersectRayPlane(const KxRay& ray, const KxPlane& plane, float* param, KxContactInfo* rayInfo,
                       KxContactInfo* planeInfo)
{
    const KxVector3 n = plane.getNormal();
    const float k = n.dot(ray.dir);
    if (isParallel(k))
        return false;
    const float height = plane.calcDistance(ray.from);
    const float t = -height / k;
    if (t < 0.0f)
        return false;
    const KxVector3 facing = height < 0.0f ? -n : n;
    const KxVector3 x = ray.from + ray.dir * t;
    if (param)
        *param = t;
    if (rayInfo)
        rayInfo->set(x, -facing, 0.0f, t, true);
    if (planeInfo)
        planeInfo->set(x, facing, 0.0f, t, true);
    return true;
}

bool intersectPlanePlane(const KxPlane& a, const KxPlane& b, KxLine* line)
{
    const KxVector3 nA = a.getNormal();
    const KxVector3 nB = b.getNormal();
    if (nA.dot(nB) >= kSameOrientationLimit)
        return false;
    const KxVector3 common = nA.cross(nB);
    const float commonSq = common.lengthSq();
    line->dir = common.getNormalized();
    if (commonSq >= FLT_EPSILON * FLT_EPSILON) {
        // Solves nA·p = −dA and nB·p = −dB on the plane through the origin normal to nA × nB.
        line->from = (nB.cross(common) * -a.d + common.cross(nA) * -b.d) * (1.0f / commonSq);
    } else {
        const float nASq = nA.lengthSq();
        line->from = nASq >= FLT_EPSILON ? nA * (-a.d / nASq) : KxVector3::ZERO;
    }
    return true;
}

} // namespace KxCollision
