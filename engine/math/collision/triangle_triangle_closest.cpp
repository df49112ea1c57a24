#include "engine/math/collision/triangle_triangle_closest.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/collision.h"
#include "engine/math/collision/geometry_utility.h"
#include "engine/math/collision/triangle_point.h"

namespace KxCollision {

namespace {

// Beyond this edge length the face test loses too much precision to trust.
constexpr float kLongestEdge = 500000.0f;
// |cos| between the first two edges at which a triangle counts as a sliver.
constexpr float kSliverCosine = 0.999999881f;
constexpr float kLeastCrossSq = 0.0001f;

struct Edge {
    KxLineSegment segment;
    bool degenerate;

    // Point at distance s from the start; only for edges that are not degenerate.
    KxVector3 at(float s) const
    {
        const KxVector3 d = segment.p1 - segment.p0;
        return segment.p0 + d * (1.0f / std::sqrt(d.lengthSq())) * s;
    }
};

void buildEdges(const KxTriangle& t, Edge (&edges)[3])
{
    const KxVector3* corner[3] = {&t.p0, &t.p1, &t.p2};
    for (int i = 0; i < 3; ++i) {
        const KxLineSegment s{*corner[i], *corner[(i + 1) % 3]};
        edges[i] = {s, (s.p1 - s.p0).lengthSq() < FLT_EPSILON};
    }
}

struct Candidate {
    KxVector3 pointA;
    KxVector3 pointB;
    float distance = FLT_MAX;

    void offer(const KxVector3& a, const KxVector3& b, float d)
    {
        if (distance > d)
            *this = {a, b, d};
    }
};

void offerEdgePair(const Edge& a, const Edge& b, Candidate* best)
{
    const KxVector3& startA = a.segment.p0;
    const KxVector3& startB = b.segment.p0;
    if (a.degenerate && b.degenerate) {
        best->offer(startA, startB, (startB - startA).length());
    } else if (a.degenerate) {
        float t = 0.0f;
        const float d = std::sqrt(distSqPointSegment(b.segment, startA, &t));
        best->offer(startA, b.at(t), d);
    } else if (b.degenerate) {
        float t = 0.0f;
        const float d = std::sqrt(distSqPointSegment(a.segment, startB, &t));
        best->offer(a.at(t), startB, d);
    } else {
        float s = 0.0f, t = 0.0f;
        const float d = std::sqrt(closestSegmentSegment(a.segment, b.segment, &s, &t, kParallelTolerance));
        best->offer(a.at(s), b.at(t), d);
    }
}

// An edge that passes through the face's interior touches the triangle
// there, however far its ends and the face's edges lie from each other.
void offerEdgeCrossing(const Edge& edge, const KxTriangle& face, Candidate* best)
{
    if (edge.degenerate)
        return;
    const KxVector3 n = (face.p1 - face.p0).cross(face.p2 - face.p0);
    const float h0 = n.dot(edge.segment.p0 - face.p0);
    const float h1 = n.dot(edge.segment.p1 - face.p0);
    if ((h0 > 0.0f && h1 > 0.0f) || (h0 < 0.0f && h1 < 0.0f) || h0 == h1)
        return;
    const KxVector3 x = edge.segment.p0 + (edge.segment.p1 - edge.segment.p0) * (h0 / (h0 - h1));
    if (calcTriangleRegion(face, x) != 0)
        return;
    best->offer(x, x, 0.0f);
}

} // namespace

bool isWellFormedTriangle(const KxTriangle& triangle)
{
    const KxVector3 e0 = triangle.p1 - triangle.p0;
    const KxVector3 e1 = triangle.p2 - triangle.p1;
    const KxVector3 e2 = triangle.p0 - triangle.p2;
    const float l0 = e0.length(), l1 = e1.length(), l2 = e2.length();
    if (!(l0 < kLongestEdge && l1 < kLongestEdge && l2 < kLongestEdge))
        return false;
    if (l0 < FLT_EPSILON || l1 < FLT_EPSILON || l2 < FLT_EPSILON)
        return false;
    if (std::fabs((e0 * (1.0f / l0)).dot(e1 * (1.0f / l1))) >= kSliverCosine)
        return false;
    const KxVector3 f = triangle.p2 - triangle.p0;
    if (e0.cross(f).lengthSq() < kLeastCrossSq)
        return false;
    const float ef = e0.dot(f);
    return f.lengthSq() * e0.lengthSq() - ef * ef != 0.0f;
}

bool closestTriangleTriangle(const KxTriangle& a, const KxTriangle& b, KxContactInfo* infoA, KxContactInfo* infoB)
{
    Edge edgesA[3], edgesB[3];
    buildEdges(a, edgesA);
    buildEdges(b, edgesB);

    Candidate best;
    for (const Edge& edgeA : edgesA) {
        for (const Edge& edgeB : edgesB)
            offerEdgePair(edgeA, edgeB, &best);
    }

    const bool wellFormedA = isWellFormedTriangle(a);
    const bool wellFormedB = isWellFormedTriangle(b);
    KxContactInfo scratch;
    if (wellFormedB) {
        for (const KxVector3* vertex : {&a.p0, &a.p1, &a.p2}) {
            scratch.reset();
            contactTrianglePoint(b, *vertex, &scratch);
            best.offer(*vertex, scratch.point, scratch.depth);
        }
    }
    if (wellFormedA) {
        for (const KxVector3* vertex : {&b.p0, &b.p1, &b.p2}) {
            scratch.reset();
            contactTrianglePoint(a, *vertex, &scratch);
            best.offer(scratch.point, *vertex, scratch.depth);
        }
    }

    // Crossings come last: they only decide when nothing else reached 0.
    for (int i = 0; i < 3; ++i) {
        if (wellFormedB)
            offerEdgeCrossing(edgesA[i], b, &best);
        if (wellFormedA)
            offerEdgeCrossing(edgesB[i], a, &best);
    }

    KxVector3 dir = best.pointB - best.pointA;
    const float len = dir.length();
    if (len >= FLT_EPSILON)
        dir *= 1.0f / len;
    const bool touching = len < FLT_EPSILON;
    if (infoA)
        infoA->set(best.pointA, dir, len, 0.0f, touching);
    if (infoB)
        infoB->set(best.pointB, -dir, len, 0.0f, touching);
    return touching;
}

} // namespace KxCollision
