#include "engine/math/collision/line_sweep.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/obb_space.h"
#include "engine/math/collision/ray_sweep.h"
#include "engine/math/collision/triangle_distance.h"

namespace KxCollision {

namespace {

// Length of point − from, negative when the point lies behind from along dir.
float signedDistance(const KxLine& line, const KxVector3& point)
{
    const KxVector3 offset = point - line.from;
    const float length = offset.length();
    return offset.dot(line.dir) < 0.0f ? -length : length;
}

} // namespace

bool sweepLineAABB(const KxLine& line, const KxAABB& box, float* distance, KxContactInfo* lineInfo,
                   KxContactInfo* boxInfo)
{
    const KxVector3 centre = (box.minpos + box.maxpos) * 0.5f;
    const float halfDiagonal = (box.maxpos - centre).length();
    // Far enough back that the ray starts outside the box wherever the box lies.
    const float back = std::fabs((centre - line.from).dot(line.dir)) + halfDiagonal;
    KxContactInfo hit;
    if (!sweepRayAABB(KxRay{line.from - line.dir * back, line.dir}, box, nullptr, &hit, nullptr)) {
        return false;
    }
    const float g = signedDistance(line, hit.point);
    if (distance)
        *distance = g;
    if (lineInfo)
        lineInfo->set(hit.point, hit.normal, 0.0f, g, true);
    if (boxInfo)
        boxInfo->set(hit.point, -hit.normal, 0.0f, 0.0f, true);
    return true;
}

bool sweepLineOBB(const KxLine& line, const KxOBB& box, float* distance, KxContactInfo* lineInfo,
                  KxContactInfo* boxInfo)
{
    const KxMatrix44 inverse = box.coord.getInverse();
    const KxLine local{inverse.transformPoint(line.from), inverse.transformVector(line.dir)};
    if (!sweepLineAABB(local, getOBBLocalBox(box), distance, lineInfo, boxInfo)) {
        return false;
    }
    carryRecordOutOfOBB(box.coord, lineInfo);
    carryRecordOutOfOBB(box.coord, boxInfo);
    return true;
}

bool sweepLineSphere(const KxLine& line, const KxSphere& sphere, float* distance, KxContactInfo* lineInfo,
                     KxContactInfo* sphereInfo)
{
    const KxVector3 centre = sphere.getPos();
    const float rSq = sphere.r * sphere.r;
    float p = 0.0f;
    const float distSq = distSqPointLine(line, centre, &p);
    if (distSq > rSq)
        return false;
    const float k = calcSphereHalfChord(rSq, distSq);
    const KxVector3 point = line.from + line.dir * p - line.dir.getNormalized() * k;
    const float g = p - k;
    const KxVector3 n = (point - centre).normalize();
    if (distance)
        *distance = g;
    if (lineInfo)
        lineInfo->set(point, -n, 0.0f, g, true);
    if (sphereInfo)
        sphereInfo->set(point, n, 0.0f, 0.0f, true);
    return true;
}

bool sweepLineCapsule(const KxLine& line, const KxCapsule& capsule, float* distance, KxContactInfo* lineInfo,
                      KxContactInfo* capsuleInfo)
{
    const KxVector3& c0 = capsule.p0;
    const KxVector3& c1 = capsule.p1;
    const float r = capsule.r;
    const KxVector3 a = c1 - c0;
    const float axisLengthSq = a.lengthSq();
    if (axisLengthSq < FLT_EPSILON) {
        return sweepLineSphere(line, KxSphere{c0.x, c0.y, c0.z, r}, distance, lineInfo, capsuleInfo);
    }
    const float axisLength = std::sqrt(axisLengthSq);
    const KxVector3 axisDir = a * (1.0f / axisLength);
    const float along = axisDir.dot(line.dir);
    KxVector3 capCentre;
    if (1.0f - std::fabs(along) <= kParallelTolerance) {
        if (contactLineLine(KxLine{c0, axisDir}, line, nullptr, nullptr, kParallelTolerance) > r * r) {
            return false;
        }
        // Running along the axis the line enters through the cap turned against it.
        capCentre = along >= 0.0f ? c0 : c1;
    } else {
        float entry = 0.0f;
        float exit = 0.0f;
        if (!rootsLineCylinder(line.from, line.dir, c0, a, r, &entry, &exit))
            return false;
        const KxVector3 point = line.from + line.dir * entry;
        const float z = axisDir.dot(point - c0);
        if (z <= 0.0f) {
            capCentre = c0;
        } else if (z >= axisLength) {
            capCentre = c1;
        } else {
            const float g = signedDistance(line, point);
            const KxVector3 inward = (c0 + axisDir * z - point).normalize();
            if (distance)
                *distance = g;
            if (lineInfo)
                lineInfo->set(point, inward, 0.0f, g, true);
            if (capsuleInfo)
                capsuleInfo->set(point, -inward, 0.0f, z, true);
            return true;
        }
    }
    float g = 0.0f;
    KxContactInfo cap;
    if (!sweepLineSphere(line, KxSphere{capCentre.x, capCentre.y, capCentre.z, r}, &g, &cap, nullptr)) {
        return false;
    }
    const float z = std::clamp(axisDir.dot(cap.point - c0), 0.0f, axisLength);
    if (distance)
        *distance = g;
    if (lineInfo)
        lineInfo->set(cap.point, cap.normal, 0.0f, g, true);
    if (capsuleInfo)
        capsuleInfo->set(cap.point, -cap.normal, 0.0f, z, true);
    return true;
}

bool sweepLineTriangle(const KxLine& line, const KxTriangle& triangle, float* distance, KxContactInfo* lineInfo,
                       KxContactInfo* triangleInfo)
{
    const KxVector3 n = (triangle.p1 - triangle.p0).cross(triangle.p2 - triangle.p0).normalize();
    KxContactInfo hit;
    if (!sweepLinePlane(line, KxPlane{n.x, n.y, n.z, -n.dot(triangle.p0)}, distance, &hit, nullptr)) {
        return false;
    }
    if (lineInfo)
        lineInfo->copyFrom(hit);
    if (triangleInfo)
        triangleInfo->set(hit.point, -hit.normal, 0.0f, 0.0f, true);
    return isWithinTriangleEdges(triangle, n, hit.point);
}

} // namespace KxCollision
