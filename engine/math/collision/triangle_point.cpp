#include "engine/math/collision/triangle_point.h"

#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/triangle_crossing.h"
#include "engine/math/collision/triangle_distance.h"

namespace KxCollision {

namespace {

// Nearest point of the triangle's boundary over the given edges.
struct EdgePoint {
    KxVector3 point;
    float distSq = FLT_MAX;
};

void nearestOnEdge(const KxVector3& a, const KxVector3& b, const KxVector3& q, EdgePoint* best)
{
    KxVector3 offset, closest;
    float position;
    const float distSq = closestPointSegment({a, b}, q, &offset, &closest, &position);
    if (best->distSq > distSq)
        *best = {closest, distSq};
}

} // namespace

bool contactTrianglePoint(const KxTriangle& triangle, const KxVector3& point, KxContactInfo* info)
{
    const KxVector3& p0 = triangle.p0;
    const KxVector3& p1 = triangle.p1;
    const KxVector3& p2 = triangle.p2;
    const KxVector3 n = calcTriangleNormal(triangle);
    // A degenerate triangle has no face: it is its three edges.
    const uint32_t region = isDegenerateTriangle(triangle) ? kTriangleRegionNone : calcTriangleRegion(triangle, point);
    if (region == 0) {
        const float height = n.dot(point) - n.dot(p0);
        if (std::fabs(height) < kTriangleTouch) {
            if (info)
                info->set(point, n, 0.0f, 0.0f, true);
            return true;
        }
        if (info) {
            info->set(point - n * height, height >= 0.0f ? n : -n, std::fabs(height), 0.0f, false);
        }
        return false;
    }

    // Outside one edge the nearest point lies on that edge. Outside two, the
    // signs of the weights name a vertex, but for an obtuse corner the nearest
    // point can lie inside one of the two edges that meet there, so both are
    // measured.
    EdgePoint best;
    switch (region) {
        case 1:
            nearestOnEdge(p0, p1, point, &best);
            break;
        case 4:
            nearestOnEdge(p1, p2, point, &best);
            break;
        case 2:
            nearestOnEdge(p2, p0, point, &best);
            break;
        case 3:
            nearestOnEdge(p0, p1, point, &best);
            nearestOnEdge(p2, p0, point, &best);
            break;
        case 5:
            nearestOnEdge(p0, p1, point, &best);
            nearestOnEdge(p1, p2, point, &best);
            break;
        case 6:
            nearestOnEdge(p1, p2, point, &best);
            nearestOnEdge(p2, p0, point, &best);
            break;
        default:
            nearestOnEdge(p0, p1, point, &best);
            nearestOnEdge(p1, p2, point, &best);
            nearestOnEdge(p2, p0, point, &best);
            break;
    }
    if (best.distSq < kTriangleTouch) {
        if (info)
            info->set(best.point, n, 0.0f, 0.0f, true);
        return true;
    }
    const float distance = std::sqrt(best.distSq);
    if (info)
        info->set(best.point, (point - best.point) * (1.0f / distance), distance, 0.0f, false);
    return false;
}

bool testTrianglePoint(const KxTriangle& triangle, const KxVector3& point, bool checkPlane, float planeTolerance)
{
    const KxVector3 n = calcTriangleNormal(triangle);
    if (checkPlane && std::fabs(n.dot(point) - n.dot(triangle.p0)) > planeTolerance)
        return false;
    return isWithinTriangleEdges(triangle, n, point);
}

bool testTriangleSphere(const KxTriangle& triangle, const KxSphere& sphere)
{
    return distSqPointTriangle(triangle, sphere.getPos()) - sphere.r * sphere.r <= kTriangleTouch;
}

bool testTriangleCapsule(const KxTriangle& triangle, const KxCapsule& capsule)
{
    const float distSq = (capsule.p1 - capsule.p0).lengthSq() < kTriangleTouch
                             ? distSqPointTriangle(triangle, capsule.p0)
                             : distSqTriangleSegment(triangle, {capsule.p0, capsule.p1});
    return distSq - capsule.r * capsule.r <= kTriangleTouch;
}

bool contactTriangleSphere(const KxTriangle& triangle, const KxSphere& sphere, KxContactInfo* triangleInfo,
                           KxContactInfo* sphereInfo)
{
    KxContactInfo nearest; // a new record holds the reset state
    const KxVector3 centre = sphere.getPos();
    contactTrianglePoint(triangle, centre, &nearest);
    const float distance = nearest.depth - sphere.r;
    const bool hit = distance < kTriangleTouch;
    if (triangleInfo) {
        triangleInfo->set(nearest.point, nearest.normal, distance, nearest.travelled, hit);
    }
    if (sphereInfo) {
        sphereInfo->set(centre - nearest.normal * sphere.r, -nearest.normal, distance, 0.0f, hit);
    }
    return hit;
}

} // namespace KxCollision
