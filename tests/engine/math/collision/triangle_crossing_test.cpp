#include "engine/math/collision/triangle_crossing.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <CGAL/squared_distance_3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/math_expect.h"

namespace {

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;

// The unit right triangle in the plane z = 0, normal +z.
const KxTriangle kUnit{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST(TriangleSegmentCrossing, CrossingPointsAndDistances)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        bool expected;
        KxVector3 point; // checked when expected
        float position;
    };
    const Case cases[] = {
        {"through the face", {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}}, true, {0.2f, 0.2f, 0}, 1.0f},
        // t² = L² passes.
        {"ending on the face", {{0.2f, 0.2f, 1}, {0.2f, 0.2f, 0}}, true, {0.2f, 0.2f, 0}, 1.0f},
        // The slack is on the squared length: 1.001² > 1 + FLT_EPSILON.
        {"stopping 0.001 short", {{0.2f, 0.2f, 1.001f}, {0.2f, 0.2f, 0.001f}}, false, {}, 1.001f},
        {"beside the face", {{2, 2, -1}, {2, 2, 1}}, false, {}, 1.0f},
        // The inside test lets an edge value of −0.005 pass (tolerance −0.01).
        {"0.005 outside an edge", {{0.5f, -0.005f, -1}, {0.5f, -0.005f, 1}}, true, {0.5f, -0.005f, 0}, 1.0f},
        {"0.05 outside an edge", {{0.5f, -0.05f, -1}, {0.5f, -0.05f, 1}}, false, {}, 1.0f},
        // In the plane: no edge within √0.001, so the first end inside is the point.
        {"in the plane, inside", {{0.1f, 0.1f, 0}, {0.3f, 0.2f, 0}}, true, {0.1f, 0.1f, 0}, FLT_MAX},
        {"in the plane, crossing an edge", {{0.5f, -1, 0}, {0.5f, 0.5f, 0}}, true, {0.5f, 0, 0}, FLT_MAX},
        {"in the plane, ending inside", {{-1, 0.3f, 0}, {0.2f, 0.3f, 0}}, true, {0, 0.3f, 0}, FLT_MAX},
        {"in the plane, outside", {{1, 1, 0}, {2, 1, 0}}, false, {}, FLT_MAX},
        {"parallel 0.0005 above", {{0.1f, 0.1f, 0.0005f}, {0.3f, 0.2f, 0.0005f}}, true, {0.1f, 0.1f, 0.0005f}, FLT_MAX},
        {"parallel 0.001 above", {{0.1f, 0.1f, 0.001f}, {0.3f, 0.2f, 0.001f}}, false, {}, FLT_MAX},
        // Too short for a direction: its point p0.
        {"a point on the face", {{0.2f, 0.2f, 0}, {0.2f, 0.2f, 0}}, true, {0.2f, 0.2f, 0}, FLT_MAX},
        {"a point above the face", {{0.2f, 0.2f, 0.5f}, {0.2f, 0.2f, 0.5f}}, false, {}, FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxVector3 point{9, 9, 9};
        float position = -1.0f;
        EXPECT_EQ(KxCollision::intersectTriangleSegment(kUnit, c.segment, &point, &position), c.expected);
        EXPECT_FLOAT_EQ(position, c.position);
        if (c.expected) {
            EXPECT_TRUE(vectorNear(point, c.point));
        }
        EXPECT_EQ(KxCollision::testTriangleSegment(kUnit, c.segment), c.expected);
        KxVector3 only;
        EXPECT_EQ(KxCollision::intersectTriangleSegmentPoint(kUnit, c.segment, &only), c.expected);
    }
}

TEST(TriangleRayCrossing, HitsFromEitherSideAheadOfTheOrigin)
{
    struct Case {
        const char* what;
        KxRay ray;
        bool expected;
        float param;
    };
    const Case cases[] = {
        {"from above", {{0.2f, 0.2f, 1}, {0, 0, -1}}, true, 1.0f},
        {"from below", {{0.2f, 0.2f, -1}, {0, 0, 1}}, true, 1.0f},
        {"pointing away", {{0.2f, 0.2f, 1}, {0, 0, 1}}, false, -1.0f},
        // t is in units of dir.
        {"reversed, dir of length 2", {{0.2f, 0.2f, 1}, {0, 0, -2}}, true, 0.5f},
        {"beside the face", {{1, 1, 1}, {0, 0, -1}}, false, 1.0f},
        {"lying in the plane", {{-1, 0.2f, 0}, {1, 0, 0}}, false, FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxVector3 point;
        float param = 0.0f;
        EXPECT_EQ(KxCollision::intersectTriangleRay(kUnit, c.ray, &point, &param), c.expected);
        EXPECT_FLOAT_EQ(param, c.param);
        if (c.expected) {
            EXPECT_TRUE(vectorNear(point, {0.2f, 0.2f, 0}));
        }
        EXPECT_EQ(KxCollision::testTriangleRay(kUnit, c.ray), c.expected);
    }
}

TEST(TriangleLineCrossing, CrossingsAndLinesInThePlane)
{
    struct Case {
        const char* what;
        KxLine line;
        bool expected;
    };
    const Case cases[] = {
        {"through the face", {{0.2f, 0.2f, 5}, {0, 0, 1}}, true},
        {"0.005 outside an edge", {{0.5f, -0.005f, 5}, {0, 0, 1}}, true},
        {"0.5 outside an edge", {{0.5f, -0.5f, 5}, {0, 0, 1}}, false},
        {"parallel above", {{0.2f, 0.2f, 1}, {1, 0, 0}}, false},
        // In the plane the line is measured against the edges.
        {"in the plane across the face", {{-5, 0.3f, 0}, {1, 0, 0}}, true},
        {"in the plane through a vertex", {{1, -1, 0}, {0, 1, 0}}, true},
        {"in the plane beside the face", {{-5, 2, 0}, {1, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KxCollision::testTriangleLine(kUnit, c.line), c.expected);
    }
}

KxTriangle translated(const KxTriangle& t, const KxVector3& by)
{
    return {t.p0 + by, t.p1 + by, t.p2 + by};
}

KxTriangle reversed(const KxTriangle& t)
{
    return {t.p0, t.p2, t.p1};
}

TEST(TriangleTriangleCrossing, CrossingAndCoplanarPairs)
{
    const KxTriangle a{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    const KxTriangle inside{{0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, {0.5f, 1.5f, 0}};
    const KxTriangle entering = translated(inside, {-1, 0, 0});
    const KxTriangle apart = translated(inside, {5, 5, 0});
    const KxTriangle containing{{-1, -1, 0}, {10, -1, 0}, {-1, 10, 0}};
    struct Case {
        const char* what;
        KxTriangle b;
        bool expected;
    };
    const Case cases[] = {
        {"coplanar inside", inside, true},
        {"coplanar entering", entering, true},
        {"coplanar apart", apart, false},
        // Only b's edges are tested.
        {"coplanar containing", containing, false},
        // The opposite winding is resolved by the same edge tests.
        {"reversed inside", reversed(inside), true},
        {"reversed entering", reversed(entering), true},
        {"reversed apart", reversed(apart), false},
        {"reversed 0.5 above", translated(reversed(inside), {0, 0, 0.5f}), false},
        {"parallel 0.5 above", translated(inside, {0, 0, 0.5f}), false},
        {"crossing in an X", {{1, 1, -1}, {1, 1, 1}, {2, 1, 0}}, true},
        // The crossing segment runs 0.02 outside edge a0-a1: squared distance
        // 0.0004 < 0.001.
        {"edge grazing an edge", {{1, -0.02f, -1}, {1, -0.02f, 1}, {1, -2, 0}}, true},
        {"edge passing an edge", {{1, -0.05f, -1}, {1, -0.05f, 1}, {1, -2, 0}}, false},
        {"vertex on the plane near an edge", {{1, -0.02f, 0}, {1, -1, 1}, {2, -1, 1}}, true},
        {"vertex on the plane far away", {{6, 6, 0}, {6, 7, 1}, {7, 6, 1}}, false},
        {"wholly above", {{1, 1, 1}, {2, 1, 2}, {1, 2, 3}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KxCollision::testTriangleTriangle(a, c.b), c.expected);
    }
}

// Independent check against exact predicates on random pairs. Pairs within
// the band of the routines' tolerances (a feature nearly touching another
// or the plane, a nearly parallel direction) are skipped.
constexpr double kBand = 0.05;
constexpr int kSamples = 3000;

Exact::Point_3 exactPoint(const KxVector3& p)
{
    return {p.x, p.y, p.z};
}
Exact::Triangle_3 exactTriangle(const KxTriangle& t)
{
    return {exactPoint(t.p0), exactPoint(t.p1), exactPoint(t.p2)};
}
Exact::Segment_3 exactSegment(const KxVector3& a, const KxVector3& b)
{
    return {exactPoint(a), exactPoint(b)};
}

template <typename Shape>
double distanceToEdges(const KxTriangle& t, const Shape& shape)
{
    double best = 1e30;
    const KxVector3 v[3] = {t.p0, t.p1, t.p2};
    for (int i = 0; i < 3; ++i) {
        const double d = CGAL::to_double(CGAL::squared_distance(exactSegment(v[i], v[(i + 1) % 3]), shape));
        best = std::min(best, d);
    }
    return std::sqrt(best);
}

double distanceToPlane(const KxTriangle& t, const KxVector3& p)
{
    const Exact::Triangle_3 exact = exactTriangle(t);
    return std::sqrt(CGAL::to_double(CGAL::squared_distance(exact.supporting_plane(), exactPoint(p))));
}

// A point of the triangle's plane in and around the triangle, lifted off it
// a little, so that about half of the shapes aimed through it hit.
KxVector3 nearTriangle(RandomShapes& random, const KxTriangle& t)
{
    const float a = random.uniform(-0.3f, 1.0f);
    const float b = random.uniform(-0.3f, 1.0f - a);
    return t.p0 + (t.p1 - t.p0) * a + (t.p2 - t.p0) * b + random.point(0.3f);
}

struct Tally {
    int checked = 0;
    int hits = 0;
};

void expectEnoughChecked(const Tally& tally)
{
    EXPECT_GT(tally.checked, kSamples * 6 / 10);
    EXPECT_GT(tally.hits, tally.checked / 20);
    EXPECT_LT(tally.hits, tally.checked * 19 / 20);
}

TEST(TriangleCrossingReference, SegmentsAgreeWithExactPredicates)
{
    RandomShapes random(101, 2.0f);
    Tally tally;
    for (int i = 0; i < kSamples; ++i) {
        const KxTriangle t = random.triangle();
        const KxVector3 target = nearTriangle(random, t);
        const KxVector3 dir = random.direction();
        const KxLineSegment s{target - dir * random.uniform(-0.5f, 2.0f), target + dir * random.uniform(-0.5f, 2.0f)};
        const KxVector3 n = KxCollision::calcTriangleNormal(t);
        const Exact::Segment_3 exact = exactSegment(s.p0, s.p1);
        if (std::fabs(n.dot((s.p1 - s.p0).getNormalized())) < 0.01f || distanceToEdges(t, exact) < kBand ||
            distanceToPlane(t, s.p0) < kBand || distanceToPlane(t, s.p1) < kBand) {
            continue;
        }
        const bool expected = CGAL::do_intersect(exactTriangle(t), exact);
        SCOPED_TRACE(i);
        ASSERT_EQ(KxCollision::testTriangleSegment(t, s), expected);
        ++tally.checked;
        tally.hits += expected;
    }
    expectEnoughChecked(tally);
}

TEST(TriangleCrossingReference, RaysAgreeWithExactPredicates)
{
    RandomShapes random(202, 2.0f);
    Tally tally;
    for (int i = 0; i < kSamples; ++i) {
        const KxTriangle t = random.triangle();
        const KxVector3 dir = random.direction();
        const KxRay r{nearTriangle(random, t) - dir * random.uniform(-1.0f, 2.0f), dir};
        const KxVector3 n = KxCollision::calcTriangleNormal(t);
        const Exact::Ray_3 exact{exactPoint(r.from), exactPoint(r.from + r.dir)};
        if (std::fabs(n.dot(r.dir)) < 0.01f || distanceToEdges(t, exact) < kBand ||
            distanceToPlane(t, r.from) < kBand) {
            continue;
        }
        const bool expected = CGAL::do_intersect(exactTriangle(t), exact);
        SCOPED_TRACE(i);
        ASSERT_EQ(KxCollision::testTriangleRay(t, r), expected);
        ++tally.checked;
        tally.hits += expected;
    }
    expectEnoughChecked(tally);
}

TEST(TriangleCrossingReference, TrianglePairsAgreeWithExactPredicates)
{
    RandomShapes random(303, 2.0f);
    Tally tally;
    for (int i = 0; i < kSamples; ++i) {
        const KxTriangle a = random.triangle();
        const KxVector3 shift = nearTriangle(random, a) - a.p0;
        const KxTriangle t = random.triangle();
        const KxTriangle b{t.p0 + shift, t.p1 + shift, t.p2 + shift};
        const KxVector3 nA = KxCollision::calcTriangleNormal(a);
        const KxVector3 nB = KxCollision::calcTriangleNormal(b);
        bool nearTouch = std::fabs(nA.dot(nB)) > 0.99f;
        const KxVector3 va[3] = {a.p0, a.p1, a.p2};
        const KxVector3 vb[3] = {b.p0, b.p1, b.p2};
        for (int k = 0; k < 3 && !nearTouch; ++k) {
            nearTouch = distanceToEdges(a, exactSegment(vb[k], vb[(k + 1) % 3])) < kBand ||
                        distanceToPlane(a, vb[k]) < kBand || distanceToPlane(b, va[k]) < kBand;
        }
        if (nearTouch)
            continue;
        const bool expected = CGAL::do_intersect(exactTriangle(a), exactTriangle(b));
        SCOPED_TRACE(i);
        ASSERT_EQ(KxCollision::testTriangleTriangle(a, b), expected);
        ++tally.checked;
        tally.hits += expected;
    }
    expectEnoughChecked(tally);
}

} // namespace
