#include "engine/math/collision/triangle_triangle_closest.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <CGAL/squared_distance_3.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/math_expect.h"

namespace {

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;

Exact::Point_3 exactPoint(const KxVector3& p)
{
    return {p.x, p.y, p.z};
}
Exact::Triangle_3 exactTriangle(const KxTriangle& t)
{
    return {exactPoint(t.p0), exactPoint(t.p1), exactPoint(t.p2)};
}

double exactDistance(const KxTriangle& a, const KxTriangle& b)
{
    return std::sqrt(CGAL::to_double(CGAL::squared_distance(exactTriangle(a), exactTriangle(b))));
}

double exactDistance(const KxTriangle& t, const KxVector3& p)
{
    return std::sqrt(CGAL::to_double(CGAL::squared_distance(exactTriangle(t), exactPoint(p))));
}

struct Closest {
    bool touching;
    KxContactInfo a, b;
};

Closest closest(const KxTriangle& a, const KxTriangle& b)
{
    Closest c;
    c.touching = KxCollision::closestTriangleTriangle(a, b, &c.a, &c.b);
    return c;
}

// Apart by more than the point-triangle touch band (√0.001 on edges), so no
// candidate can be taken as touching: the float answer must be the exact one.
TEST(ClosestTriangleTriangle, MatchesExactDistanceOfSeparateTriangles)
{
    RandomShapes shapes(0x7217u, 3.0f);
    int compared = 0;
    for (int i = 0; i < 2000 && compared < 400; ++i) {
        const KxTriangle a = shapes.triangle();
        const KxTriangle b = shapes.triangle();
        const double exact = exactDistance(a, b);
        if (exact < 0.04)
            continue;
        ++compared;
        const Closest c = closest(a, b);
        SCOPED_TRACE(i);
        EXPECT_FALSE(c.touching);
        EXPECT_NEAR(c.a.depth, exact, 1e-4 * (1.0 + exact));
        // The two points lie on their triangles and are the measured pair.
        EXPECT_LT(exactDistance(a, c.a.point), 1e-4);
        EXPECT_LT(exactDistance(b, c.b.point), 1e-4);
        EXPECT_NEAR((c.b.point - c.a.point).length(), c.a.depth, 1e-5f);
        EXPECT_TRUE(vectorNear(c.a.normal, (c.b.point - c.a.point).getNormalized(), 1e-5f));
        EXPECT_TRUE(recordsMirror(c.a, c.b));
        EXPECT_FLOAT_EQ(c.a.travelled, 0.0f);
    }
    EXPECT_EQ(compared, 400);
}

// Crossing triangles touch, also where an edge pierces the other's face away
// from its edges and no vertex lies on a face.
TEST(ClosestTriangleTriangle, CrossingTrianglesTouch)
{
    RandomShapes shapes(0x5eedu, 1.5f);
    int crossing = 0;
    for (int i = 0; i < 3000 && crossing < 200; ++i) {
        const KxTriangle a = shapes.triangle();
        const KxTriangle b = shapes.triangle();
        if (!CGAL::do_intersect(exactTriangle(a), exactTriangle(b)))
            continue;
        ++crossing;
        const Closest c = closest(a, b);
        SCOPED_TRACE(i);
        EXPECT_TRUE(c.touching);
        EXPECT_TRUE(c.a.hit && c.b.hit);
        EXPECT_LT(c.a.depth, FLT_EPSILON);
        EXPECT_LT(exactDistance(a, c.a.point), 1e-4);
        EXPECT_LT(exactDistance(b, c.b.point), 1e-4);
    }
    EXPECT_EQ(crossing, 200);

    // A thin spike through the middle of a large face.
    const KxTriangle face{{-4, -4, 0}, {4, -4, 0}, {0, 4, 0}};
    const KxTriangle spike{{0.0f, 0.0f, -1.0f}, {0.1f, 0.0f, 1.0f}, {-0.1f, 0.0f, 1.0f}};
    for (const bool swapped : {false, true}) {
        const Closest c = swapped ? closest(face, spike) : closest(spike, face);
        EXPECT_TRUE(c.touching) << swapped;
        EXPECT_FLOAT_EQ(c.a.depth, 0.0f);
        EXPECT_NEAR(c.a.point.z, 0.0f, 1e-6f);
        EXPECT_TRUE(vectorNear(c.a.point, c.b.point, 0.0f));
    }
}

// A small triangle over the interior of a large one: every vertex is as close
// as the next, and the first one (p0) is reported with its foot on the face.
TEST(ClosestTriangleTriangle, ParallelTriangleAboveFaceReportsFirstVertex)
{
    const KxTriangle large{{-10, 0, -10}, {10, 0, -10}, {0, 0, 10}};
    const KxTriangle small{{1, 2, 0}, {2, 2, 0}, {1, 2, 1}};
    const Closest below = closest(small, large);
    EXPECT_FALSE(below.touching);
    EXPECT_TRUE(recordNear(below.a, {{1, 2, 0}, {0, -1, 0}, 2.0f, false}));
    EXPECT_TRUE(recordNear(below.b, {{1, 0, 0}, {0, 1, 0}, 2.0f, false}));

    const Closest above = closest(large, small);
    EXPECT_TRUE(recordNear(above.a, {{1, 0, 0}, {0, 1, 0}, 2.0f, false}));
    EXPECT_TRUE(recordNear(above.b, {{1, 2, 0}, {0, -1, 0}, 2.0f, false}));
}

// Parallel triangles whose edges cross in projection: the first edge pair
// reaching the plane distance stays against the equally close vertices.
TEST(ClosestTriangleTriangle, EdgePairWinsEqualDistances)
{
    const KxTriangle a{{-1, 0, 0}, {1, 0, 0}, {0, 0, 2}};
    const KxTriangle b{{0, 1, -1}, {0, 1, 1}, {-2, 1, 0}};
    const Closest c = closest(a, b);
    // Edge 0 of A (z = 0) against edge 0 of B (x = 0) crosses at the origin.
    EXPECT_TRUE(recordNear(c.a, {{0, 0, 0}, {0, 1, 0}, 1.0f, false}));
    EXPECT_TRUE(vectorNear(c.b.point, {0, 1, 0}));
}

TEST(ClosestTriangleTriangle, CollapsedTrianglesMeasureTheirPoints)
{
    const KxTriangle face{{-2, 0, -2}, {2, 0, -2}, {0, 0, 2}};
    const KxTriangle dot{{0.5f, 3, 0}, {0.5f, 3, 0}, {0.5f, 3, 0}};
    const KxTriangle otherDot{{0.5f, 3, 4}, {0.5f, 3, 4}, {0.5f, 3, 4}};
    struct Case {
        const char* name;
        KxTriangle a, b;
        KxVector3 pointA, pointB;
    };
    const Case cases[] = {
        // The face of the well-formed triangle still takes the point.
        {"point over face", dot, face, {0.5f, 3, 0}, {0.5f, 0, 0}},
        {"face under point", face, dot, {0.5f, 0, 0}, {0.5f, 3, 0}},
        {"two points", dot, otherDot, {0.5f, 3, 0}, {0.5f, 3, 4}},
        // A segment-shaped triangle (p1 = p2) against a point beside it.
        {"segment and point", {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}}, dot, {0.5f, 0, 0}, {0.5f, 3, 0}},
    };
    for (const Case& c : cases) {
        const Closest r = closest(c.a, c.b);
        EXPECT_TRUE(vectorNear(r.a.point, c.pointA)) << c.name;
        EXPECT_TRUE(vectorNear(r.b.point, c.pointB)) << c.name;
        EXPECT_FLOAT_EQ(r.a.depth, (c.pointB - c.pointA).length()) << c.name;
    }
}

TEST(ClosestTriangleTriangle, WellFormedRejectsSliversCollapsesAndHugeEdges)
{
    struct Case {
        const char* name;
        KxTriangle t;
        bool wellFormed;
    };
    const Case cases[] = {
        {"regular", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
        {"point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false},
        {"zero edge", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, false},
        {"first edges parallel", {{0, 0, 0}, {1, 0, 0}, {2, 1e-4f, 0}}, false},
        {"cross below 0.01", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.009f, 0}}, false},
        {"cross at 0.011", {{0, 0, 0}, {1, 0, 0}, {0.5f, 0.011f, 0}}, true},
        {"edge 500000", {{0, 0, 0}, {500000, 0, 0}, {0, 1000, 0}}, false},
        {"edge 400000", {{0, 0, 0}, {400000, 0, 0}, {0, 1000, 0}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxCollision::isWellFormedTriangle(c.t), c.wellFormed) << c.name;
    }

    // Without a face test the point over a huge triangle measures its edges.
    const KxTriangle huge{{-300000, 0, -300000}, {300000, 0, -300000}, {0, 0, 300000}};
    const KxTriangle small{{0, 1, 0}, {1, 1, 0}, {0, 1, 1}};
    EXPECT_GT(closest(small, huge).a.depth, 1000.0f);
    const KxTriangle large{{-200000, 0, -200000}, {200000, 0, -200000}, {0, 0, 200000}};
    EXPECT_FLOAT_EQ(closest(small, large).a.depth, 1.0f);
}

TEST(ClosestTriangleTriangle, NullRecordsStillAnswer)
{
    const KxTriangle a{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const KxTriangle touching{{0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, {3, 3, 0}};
    const KxTriangle apart{{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
    KxContactInfo info;
    EXPECT_TRUE(KxCollision::closestTriangleTriangle(a, touching, nullptr, nullptr));
    EXPECT_TRUE(KxCollision::closestTriangleTriangle(a, touching, &info, nullptr));
    EXPECT_TRUE(KxCollision::closestTriangleTriangle(a, touching, nullptr, &info));
    EXPECT_FALSE(KxCollision::closestTriangleTriangle(a, apart, nullptr, nullptr));
    EXPECT_FALSE(KxCollision::closestTriangleTriangle(a, apart, nullptr, &info));
    EXPECT_FLOAT_EQ(info.depth, 5.0f);
}

} // namespace
