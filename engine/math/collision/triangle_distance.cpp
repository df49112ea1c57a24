#include "engine/math/collision/triangle_distance.h"

#include <cfloat>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/triangle_crossing.h"

namespace KxCollision {

namespace {

// The three edges in region-bit order: p0-p1 (bit 1), p2-p0 (bit 2), p1-p2 (bit 4).
void edgesOf(const KxTriangle& triangle, KxLineSegment (&edges)[3])
{
    edges[0] = {triangle.p0, triangle.p1};
    edges[1] = {triangle.p2, triangle.p0};
    edges[2] = {triangle.p1, triangle.p2};
}

float distSqPointEdges(const KxTriangle& triangle, const KxVector3& point)
{
    KxLineSegment edges[3];
    edgesOf(triangle, edges);
    float best = FLT_MAX;
    for (const KxLineSegment& edge : edges) {
        const float distSq = distSqPointSegment(edge, point);
        if (best > distSq)
            best = distSq;
    }
    return best;
}

float distSqSegmentEdges(const KxTriangle& triangle, const KxLineSegment& segment, float* s)
{
    KxLineSegment edges[3];
    edgesOf(triangle, edges);
    float best = FLT_MAX;
    for (const KxLineSegment& edge : edges) {
        float edgeS;
        const float distSq = closestSegmentSegment(segment, edge, &edgeS, nullptr, kParallelTolerance);
        if (best > distSq) {
            best = distSq;
            *s = edgeS;
        }
    }
    return best;
}

} // namespace

bool isDegenerateTriangle(const KxTriangle& triangle)
{
    const KxVector3 e1 = triangle.p1 - triangle.p0;
    const KxVector3 e2 = triangle.p2 - triangle.p0;
    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    // The margin keeps the rounding of d11·d22 − d12² clear of zero.
    const float den = d22 * d11 - d12 * d12;
    return !(den > 8.0f * FLT_EPSILON * d11 * d22) || e1.cross(e2).lengthSq() < FLT_EPSILON * FLT_EPSILON;
}

bool isWithinTriangleEdges(const KxTriangle& triangle, const KxVector3& normal, const KxVector3& point)
{
    const KxVector3& p0 = triangle.p0;
    const KxVector3& p1 = triangle.p1;
    const KxVector3& p2 = triangle.p2;
    return !((p0 - point).cross(p1 - p0).dot(normal) < kTriangleEdgeTolerance) &&
           !((p1 - point).cross(p2 - p1).dot(normal) < kTriangleEdgeTolerance) &&
           !((p2 - point).cross(p0 - p2).dot(normal) < kTriangleEdgeTolerance);
}

uint32_t barycentricTriangle(const KxTriangle& triangle, const KxVector3& point, float* w0, float* w1, float* w2)
{
    float weight0 = 0.0f, weight1 = 0.0f, weight2 = 0.0f;
    uint32_t code = kTriangleRegionNone;
    if (!isDegenerateTriangle(triangle)) {
        const KxVector3 e1 = triangle.p1 - triangle.p0;
        const KxVector3 e2 = triangle.p2 - triangle.p0;
        const KxVector3 r = point - triangle.p0;
        const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
        const float r1 = r.dot(e1), r2 = r.dot(e2);
        const float k = 1.0f / (d22 * d11 - d12 * d12);
        weight1 = (r1 * d22 - r2 * d12) * k;
        weight2 = (r2 * d11 - r1 * d12) * k;
        weight0 = 1.0f - weight1 - weight2;
        code = (0.0f > weight0 ? 4u : 0u) + (0.0f > weight1 ? 2u : 0u) + (0.0f > weight2 ? 1u : 0u);
    }
    if (w0)
        *w0 = weight0;
    if (w1)
        *w1 = weight1;
    if (w2)
        *w2 = weight2;
    return code;
}

void triangleRegionCodes(const KxTriangle& triangle, const KxVector3& p, const KxVector3& q, uint32_t* codeP,
                         uint32_t* codeQ)
{
    *codeP = calcTriangleRegion(triangle, p);
    *codeQ = calcTriangleRegion(triangle, q);
}

float distSqPointTriangle(const KxTriangle& triangle, const KxVector3& point)
{
    switch (barycentricTriangle(triangle, point, nullptr, nullptr, nullptr)) {
        case 0: {
            const float height = calcTriangleNormal(triangle).dot(point - triangle.p0);
            return height * height;
        }
        case 1:
            return distSqPointSegment({triangle.p0, triangle.p1}, point);
        case 2:
            return distSqPointSegment({triangle.p2, triangle.p0}, point);
        case 4:
            return distSqPointSegment({triangle.p1, triangle.p2}, point);
        // Outside two edges the nearest point lies on one of them but not always
        // on their common corner (the corner's region is narrower than the signs
        // of the weights say), so the edges are measured.
        case 3:
        case 5:
        case 6:
        // A degenerate triangle is its edges.
        default:
            return distSqPointEdges(triangle, point);
    }
}

float distSqTriangleSegment(const KxTriangle& triangle, const KxLineSegment& segment, float* position)
{
    const KxVector3& s0 = segment.p0;
    const KxVector3& s1 = segment.p1;
    float s = 0.0f;
    float best;
    if (isDegenerateSegment(s0, s1)) {
        best = distSqPointTriangle(triangle, s0);
    } else if (isDegenerateTriangle(triangle)) {
        best = distSqSegmentEdges(triangle, segment, &s);
    } else {
        const KxVector3 d = s1 - s0;
        const float length = d.length();
        const KxVector3 n = calcTriangleNormal(triangle);
        const float planeOffset = n.dot(triangle.p0);
        const float den = n.dot(d);
        if (!(-kPlaneParallelBand < den && den < kPlaneParallelBand)) {
            const float f = -(n.dot(s0) - planeOffset) / den;
            if (!(0.0f > f || f > 1.0f)) {
                const float crossing = f * length;
                const KxVector3 q = s0 + d * (crossing / length);
                if (isWithinTriangleEdges(triangle, n, q)) {
                    if (position)
                        *position = crossing;
                    return 0.0f;
                }
            }
        }

        uint32_t code0, code1;
        triangleRegionCodes(triangle, s0, s1, &code0, &code1);
        best = FLT_MAX;
        if (code0 == 0) {
            const float height = n.dot(s0) - planeOffset;
            best = height * height;
        }
        if (code1 == 0) {
            const float height = n.dot(s1) - planeOffset;
            if (best > height * height) {
                best = height * height;
                s = length;
            }
        }
        // Along the segment an edge is crossed only where one of its ends lies
        // beyond it, so the edges named by either end's code hold the nearest
        // point; all of them are measured, not one per end: outside two edges the
        // nearest point need not be on the first.
        const uint32_t named = code0 | code1;
        KxLineSegment edges[3];
        edgesOf(triangle, edges);
        for (uint32_t bit = 0; bit < 3; ++bit) {
            if (!(named & (1u << bit)))
                continue;
            float edgeS;
            const float distSq = closestSegmentSegment(segment, edges[bit], &edgeS, nullptr, kParallelTolerance);
            if (best > distSq) {
                best = distSq;
                s = edgeS;
            }
        }
    }
    if (position)
        *position = s;
    return best;
}

} // namespace KxCollision
