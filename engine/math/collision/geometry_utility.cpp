#include "engine/math/collision/geometry_utility.h"

#include <algorithm>
#include <cmath>

#include "engine/math/collision/closest_point.h"

namespace {

// Circumcentre as the crossing of two edge bisectors in the triangle's plane;
// false for collinear corners, whose bisectors have no direction.
bool findCircumcentre(const KxTriangle& tri, KxVector3* centre)
{
    const KxVector3 d1 = tri.p1 - tri.p0;
    const KxVector3 d2 = tri.p2 - tri.p0;
    const KxVector3 e1 = d1.getNormalized();
    const KxVector3 e2 = d2.getNormalized();
    const KxVector3 foot1 = tri.p0 + e1 * d2.dot(e1);
    const KxVector3 foot2 = tri.p0 + e2 * d1.dot(e2);
    const KxVector3 dirA = tri.p2 - foot1;
    const KxVector3 dirB = tri.p1 - foot2;
    const KxVector3 mid1 = tri.p0 + d1 * 0.5f;
    if (dirA.lengthSq() < FLT_EPSILON || dirB.lengthSq() < FLT_EPSILON) {
        *centre = mid1;
        return false;
    }
    const KxLine bisectorA{mid1, dirA.getNormalized()};
    const KxLine bisectorB{tri.p0 + d2 * 0.5f, dirB.getNormalized()};
    float s = 0.0f;
    KxCollision::contactLineLine(bisectorA, bisectorB, &s, nullptr, 0.001f);
    *centre = bisectorA.from + bisectorA.dir * s;
    return true;
}

} // namespace

KxAABB calcCapsuleAABB(const KxCapsule& capsule)
{
    const KxVector3& a = capsule.p0;
    const KxVector3& b = capsule.p1;
    const float r = capsule.r;
    return {{std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::min(a.z, b.z) - r},
            {std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, std::max(a.z, b.z) + r}};
}

KxVector4 calcTriangleCircumsphere(const KxTriangle& triangle)
{
    KxVector3 centre;
    if (findCircumcentre(triangle, &centre)) {
        return {centre, (triangle.p0 - centre).length()};
    }
    const float longestSq = std::max({(triangle.p1 - triangle.p0).lengthSq(), (triangle.p2 - triangle.p1).lengthSq(),
                                      (triangle.p0 - triangle.p2).lengthSq()});
    return {centre, 0.5f * std::sqrt(longestSq)};
}

KxVector3 calcTriangleCircumcentre(const KxTriangle& triangle)
{
    KxVector3 centre;
    findCircumcentre(triangle, &centre);
    return centre;
}

float calcSegmentClosestParam(const KxLineSegment& segment, const KxVector3& point)
{
    float s = 0.0f;
    KxCollision::distSqPointSegment(segment, point, &s);
    return s;
}

KxPoint2 calcRectCenter(const KxRectXZ& rect)
{
    const KxPoint2* c = rect.corner;
    return {c[0].x + (c[2].x - c[0].x) * 0.5f, c[0].y + (c[3].y - c[0].y) * 0.5f};
}

KxPoint2 calcRectSize(const KxRectXZ& rect)
{
    const KxPoint2* c = rect.corner;
    return {c[2].x - c[0].x, c[3].y - c[0].y};
}

bool isPointInTriangle2D(const KxPoint2& point, const KxPoint2 (&corner)[3])
{
    for (int i = 0; i < 3; ++i) {
        const KxPoint2& a = corner[i];
        const KxPoint2& b = corner[(i + 1) % 3];
        const float edge = (point.x - a.x) * (b.y - a.y) - (point.y - a.y) * (b.x - a.x);
        if (!(edge >= 0.0f))
            return false;
    }
    return true;
}

uint32_t calcTriangleRegion(const KxTriangle& triangle, const KxVector3& point)
{
    return calcTriangleRegion3(triangle.p0, triangle.p1, triangle.p2, point);
}

uint32_t calcTriangleRegion3(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2, const KxVector3& point)
{
    const KxVector3 ea = p2 - p0;
    const KxVector3 eb = p1 - p0;
    const KxVector3 w = point - p0;
    const float d00 = ea.dot(ea), d11 = eb.dot(eb), d01 = ea.dot(eb);
    const float d20 = w.dot(ea), d21 = w.dot(eb);
    const float u = d20 * d11 - d21 * d01; // weight of p2 times den
    const float v = d21 * d00 - d20 * d01; // weight of p1 times den
    const float den = d00 * d11 - d01 * d01;
    if (den >= u + v)
        return (u < 0.0f ? 1u : 0u) + (v < 0.0f ? 2u : 0u);
    if (v < 0.0f)
        return 6u;
    return 4u + (u < 0.0f ? 1u : 0u);
}

namespace KxCollision {

bool testDiscSphere(const KxVector3& centre, float radius, const KxVector3& axis, const KxSphere& sphere)
{
    const KxVector3 n = axis.getNormalized();
    const KxVector3 toSphere = sphere.getPos() - centre;
    // Offset of the sphere centre within the disc plane; zero on the axis, which
    // leaves the disc centre as the nearest point.
    const KxVector3 u = (toSphere - n * toSphere.dot(n)).normalize();
    const KxLineSegment nearest{centre, centre + u * radius};
    return sphere.r * sphere.r >= distSqPointSegment(nearest, sphere.getPos());
}

float distSqLineYLine(const KxRayY& vertical, const KxLine& line)
{
    const KxVector3 p = vertical.getFrom();
    const KxVector3& o = line.from;
    const KxVector3& d = line.dir;
    const float dir = vertical.dir;
    const float k = d.y * dir;
    const float den = 1.0f - k * k;
    if (den <= 0.001f) {
        const float fade = 1.0f - dir * dir;
        const float dy = o.y - p.y, dx = o.x - p.x, dz = o.z - p.z;
        return fade * fade * dy * dy + dx * dx + dz * dz;
    }
    const float a = (o.y - p.y) * dir;
    const float b = d.dot(p - o);
    const float s = (b * k + a) / den;
    const float t = (a * k + b) / den;
    const KxVector3 onVertical{p.x, p.y + dir * s, p.z};
    return (o + d * t - onVertical).lengthSq();
}

bool sweepRayYTriangle(const KxRayY& ray, const KxTriangle& triangle, float* param, KxContactInfo* rayInfo,
                       KxContactInfo* triangleInfo)
{
    const KxVector3 n = (triangle.p1 - triangle.p0).cross(triangle.p2 - triangle.p0).normalize();
    const float slope = ray.dir * n.y;
    if (std::fabs(slope) < 0.00001f)
        return false;
    const KxVector3 o = ray.getFrom();
    const float s = n.dot(o) - n.dot(triangle.p0);
    const float t = -s / slope;
    if (t < 0.0f)
        return false;

    const KxVector3 h{o.x, o.y + ray.dir * t, o.z};
    const KxVector3* corner[3] = {&triangle.p0, &triangle.p1, &triangle.p2};
    for (int i = 0; i < 3; ++i) {
        const KxVector3& a = *corner[i];
        const KxVector3& b = *corner[(i + 1) % 3];
        if (!((h.x - a.x) * (b.z - a.z) - (h.z - a.z) * (b.x - a.x) >= 0.0f))
            return false;
    }

    const KxVector3 f = s >= 0.0f ? n : -n;
    if (param)
        *param = t;
    if (rayInfo) {
        rayInfo->point = h;
        rayInfo->normal = -f;
        rayInfo->depth = 0.0f;
        rayInfo->travelled = t;
        rayInfo->hit = true;
    }
    if (triangleInfo) {
        triangleInfo->point = h;
        triangleInfo->normal = f;
        triangleInfo->depth = 0.0f;
        triangleInfo->travelled = t;
        triangleInfo->hit = true;
    }
    return true;
}

} // namespace KxCollision
