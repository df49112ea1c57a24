#include "engine/math/collision/disc_crossing.h"

#include <cfloat>

#include "engine/math/collision/collision.h"
#include "engine/math/collision/plane_crossing.h"

namespace KxCollision {

namespace {

bool isParallel(float den)
{
    return -kPlaneParallelBand < den && den < kPlaneParallelBand;
}

bool isWithinRim(const KxVector3& point, const KxVector3& centre, float radius)
{
    return radius * radius > (point - centre).lengthSq();
}

} // namespace

bool testLineDisc(const KxLine& line, const KxPlane& plane, const KxVector3& centre, float radius)
{
    float t;
    if (!paramLinePlane(line, plane, &t))
        return false;
    return isWithinRim(line.from + line.dir * t, centre, radius);
}

bool testSegmentDisc(const KxLineSegment& segment, const KxPlane& plane, const KxVector3& centre, float radius)
{
    float s;
    if (!paramSegmentPlane(segment, plane, &s, FLT_EPSILON))
        return false;
    const KxVector3 u = getSegmentAxis(segment.p0, segment.p1).dir;
    return isWithinRim(segment.p0 + u * s, centre, radius);
}

bool testRayDisc(const KxRay& ray, const KxPlane& plane, const KxVector3& centre, float radius)
{
    float t;
    if (!paramRayPlane(ray, plane, &t))
        return false;
    return isWithinRim(ray.from + ray.dir * t, centre, radius);
}

bool intersectSegmentDisc(const KxLineSegment& segment, const KxPlane& plane, const KxVector3& centre, float radius,
                          float* distance, KxVector3* point, float lengthTolerance)
{
    const SegmentAxis axis = getSegmentAxis(segment.p0, segment.p1);
    const float den = plane.getNormal().dot(axis.dir);
    bool crosses = false;
    float s = FLT_MAX;
    if (!isParallel(den)) {
        s = -plane.calcDistance(segment.p0) / den;
        crosses = s >= 0.0f && s * s <= axis.length * axis.length + lengthTolerance;
    }
    *distance = s;
    *point = segment.p0 + axis.dir * s;
    return crosses && isWithinRim(*point, centre, radius);
}

bool intersectLineDisc(const KxLine& line, const KxPlane& plane, const KxVector3& centre, float radius, float* param,
                       KxVector3* point)
{
    const bool crosses = paramLinePlane(line, plane, param);
    *point = line.from + line.dir * *param;
    return crosses && isWithinRim(*point, centre, radius);
}

bool intersectRayDisc(const KxRay& ray, const KxPlane& plane, const KxVector3& centre, float radius, float* param,
                      KxVector3* point)
{
    const bool crosses = paramRayPlane(ray, plane, param);
    *point = ray.from + ray.dir * *param;
    return crosses && isWithinRim(*point, centre, radius);
}

} // namespace KxCollision
