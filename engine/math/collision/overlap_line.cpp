#include "engine/math/collision/overlap_line.h"

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"

namespace KxCollision {

bool testLineLine(const KxLine& a, const KxLine& b, float threshold)
{
    return threshold > closestLineLine(a, b, nullptr, nullptr, kParallelTolerance);
}

bool testLineWithSegment(const KxLine& line, const KxLineSegment& segment, float threshold)
{
    return threshold > closestSegmentLine(segment, line, nullptr, nullptr, kParallelTolerance);
}

bool testLineRay(const KxLine& line, const KxRay& ray, float threshold)
{
    return threshold > closestRayLine(ray, line, nullptr, nullptr, kParallelTolerance);
}

bool testSegmentSegment(const KxLineSegment& a, const KxLineSegment& b, float threshold)
{
    return threshold > closestSegmentSegment(a, b, nullptr, nullptr, kParallelTolerance);
}

bool testSegmentLine(const KxLineSegment& segment, const KxLine& line, float threshold)
{
    return threshold > closestSegmentLine(segment, line, nullptr, nullptr, kParallelTolerance);
}

bool testSegmentRay(const KxLineSegment& segment, const KxRay& ray, float threshold)
{
    return threshold > closestRaySegment(ray, segment, nullptr, nullptr, kParallelTolerance);
}

bool testRayRay(const KxRay& a, const KxRay& b, float threshold)
{
    return threshold > closestRayRay(a, b, nullptr, nullptr, kParallelTolerance);
}

bool testRayLine(const KxRay& ray, const KxLine& line, float threshold)
{
    return threshold > closestRayLine(ray, line, nullptr, nullptr, kParallelTolerance);
}

bool testRaySegment(const KxRay& ray, const KxLineSegment& segment, float threshold)
{
    return threshold > closestRaySegment(ray, segment, nullptr, nullptr, kParallelTolerance);
}

bool testLinePoint(const KxLine& line, const KxVector3& point, float threshold)
{
    return threshold > distSqPointLine(line, point);
}

bool testSegmentPoint(const KxLineSegment& segment, const KxVector3& point, float threshold)
{
    return threshold > distSqPointSegment(segment, point);
}

bool testRayPoint(const KxRay& ray, const KxVector3& point, float threshold)
{
    return threshold > distSqPointRay(ray, point);
}

} // namespace KxCollision
