#include "engine/math/collision/overlap_box_sphere.h"

#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"

namespace KxCollision {

namespace {

enum class SlabShape { LINE, RAY, SEGMENT };

// Clips the parameter interval of from + t·dir against the three slabs in the
// given axis order. A ray also rejects a slab wholly behind its origin, a
// segment one wholly behind p0 or beyond length.
bool clipSlabs(const KxAABB& box, const KxVector3& from, const KxVector3& dir, SlabShape shape, const KxVector3& delta,
               const int (&order)[3], float* entry)
{
    float tmin = -FLT_MAX;
    float tmax = FLT_MAX;
    for (const int i : order) {
        const float d = dir[i];
        const float o = from[i];
        const float lo = box.minpos[i];
        const float hi = box.maxpos[i];
        if (std::fabs(d) < kParallelTolerance) {
            if (lo > o || o > hi)
                return false;
            continue;
        }
        const float inv = 1.0f / d;
        float a = (lo - o) * inv;
        float b = (hi - o) * inv;
        if (shape != SlabShape::LINE && 0.0f > a && 0.0f > b)
            return false;
        if (shape == SlabShape::SEGMENT) {
            const float end = delta[i] * inv;
            if (a > end && b > end)
                return false;
        }
        if (a > b) {
            const float swap = a;
            a = b;
            b = swap;
        }
        if (a > tmin)
            tmin = a;
        if (tmax > b)
            tmax = b;
        if (tmin > tmax)
            return false;
    }
    if (entry)
        *entry = tmin;
    return true;
}

constexpr int kOrderXYZ[3] = {0, 1, 2};
constexpr int kOrderXZY[3] = {0, 2, 1};

} // namespace

bool slabAABBLine(const KxAABB& box, const KxLine& line, float* entry)
{
    return clipSlabs(box, line.from, line.dir, SlabShape::LINE, KxVector3::ZERO, kOrderXYZ, entry);
}

bool slabAABBRay(const KxAABB& box, const KxRay& ray, float* entry)
{
    return clipSlabs(box, ray.from, ray.dir, SlabShape::RAY, KxVector3::ZERO, kOrderXYZ, entry);
}

bool slabAABBSegment(const KxAABB& box, const KxLineSegment& segment, float* entry)
{
    const KxVector3 d = segment.p1 - segment.p0;
    if (isDegenerateSegment(segment.p0, segment.p1)) {
        if (entry)
            *entry = 0.0f;
        const KxVector3& p = segment.p0;
        return box.minpos.x <= p.x && p.x <= box.maxpos.x && box.minpos.y <= p.y && p.y <= box.maxpos.y &&
               box.minpos.z <= p.z && p.z <= box.maxpos.z;
    }
    const KxVector3 u = getSegmentAxis(segment.p0, segment.p1).dir;
    return clipSlabs(box, segment.p0, u, SlabShape::SEGMENT, d, kOrderXZY, entry);
}

bool testAABBLine(const KxAABB& box, const KxLine& line)
{
    float entry;
    return slabAABBLine(box, line, &entry);
}

bool testAABBSegment(const KxAABB& box, const KxLineSegment& segment)
{
    float entry;
    return slabAABBSegment(box, segment, &entry);
}

bool testAABBRay(const KxAABB& box, const KxRay& ray)
{
    float entry;
    return slabAABBRay(box, ray, &entry);
}

bool testAABBPlane(const KxAABB& box, const KxPlane& plane)
{
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    const KxVector3 half = box.maxpos - centre;
    const float reach = std::fabs(plane.x) * half.x + std::fabs(plane.y) * half.y + std::fabs(plane.z) * half.z;
    return reach >= std::fabs(plane.calcDistance(centre));
}

bool testAABBSphere(const KxAABB& box, const KxSphere& sphere)
{
    return distSqPointAABB(box, sphere.getPos()) <= sphere.r * sphere.r;
}

bool testSphereSphere(const KxSphere& a, const KxSphere& b)
{
    const float reach = a.r + b.r;
    return (b.getPos() - a.getPos()).lengthSq() <= reach * reach;
}

bool testSphereLine(const KxLine& line, const KxSphere& sphere)
{
    return distSqPointLine(line, sphere.getPos()) <= sphere.r * sphere.r;
}

bool testSphereSegment(const KxLineSegment& segment, const KxSphere& sphere)
{
    return distSqPointSegment(segment, sphere.getPos()) <= sphere.r * sphere.r;
}

bool testSphereRay(const KxRay& ray, const KxSphere& sphere)
{
    return distSqPointRay(ray, sphere.getPos()) <= sphere.r * sphere.r;
}

bool testSphereOBB(const KxSphere& sphere, const KxOBB& box)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    float scaleSq = 0.0f;
    for (int row = 0; row < 3; ++row) {
        const float rowSq = inverse.getRow(row).lengthSq();
        if (rowSq > scaleSq)
            scaleSq = rowSq;
    }
    const KxVector3 local = inverse.transformPoint(sphere.getPos());
    const float radius = sphere.r * std::sqrt(scaleSq);
    const KxAABB boxSpace{-box.extent, box.extent};
    return distSqPointAABB(boxSpace, local) <= radius * radius;
}

bool testSpherePoint(const KxSphere& sphere, const KxVector3& point)
{
    return (point - sphere.getPos()).lengthSq() <= sphere.r * sphere.r;
}

} // namespace KxCollision
