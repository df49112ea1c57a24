#include "engine/math/collision/geometry_utility.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/math_expect.h"

namespace {

TEST(CalcCapsuleAABB, GrowsTheEndPointBoundsByTheRadius)
{
    const KxAABB box = calcCapsuleAABB({{0, 0, 0}, {2, -1, 3}, 0.5f});
    EXPECT_TRUE(vectorNear(box.minpos, {-0.5f, -1.5f, -0.5f}, 0.0f));
    EXPECT_TRUE(vectorNear(box.maxpos, {2.5f, 0.5f, 3.5f}, 0.0f));
    EXPECT_EQ(box.minpos.w, 0.0f);
    EXPECT_EQ(box.maxpos.w, 0.0f);
}

TEST(CalcTriangleCircumsphere, CentreIsEquidistantFromTheCorners)
{
    struct Case {
        KxTriangle triangle;
        KxVector3 centre;
        float radius;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {1, 1, 0}, std::sqrt(2.0f)},
        // Obtuse: the centre lies outside the triangle.
        {{{0, 0, 0}, {4, 0, 0}, {1, 1, 0}}, {2, -1, 0}, std::sqrt(5.0f)},
        // Off the axes, tilted out of every plane.
        {{{1, 2, 3}, {3, 2, 3}, {1, 2, 5}}, {2, 2, 4}, std::sqrt(2.0f)},
        {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}, std::sqrt(2.0f / 3.0f)},
    };
    for (const Case& c : cases) {
        const KxVector4 sphere = calcTriangleCircumsphere(c.triangle);
        EXPECT_TRUE(vectorNear(sphere, {c.centre, c.radius}, 1e-5f));
        EXPECT_TRUE(vectorNear(calcTriangleCircumcentre(c.triangle), c.centre, 1e-5f));
        EXPECT_EQ(calcTriangleCircumcentre(c.triangle).w, 0.0f);
    }
}

TEST(CalcTriangleCircumsphere, CollinearCornersGiveTheMidpointOfTheFirstEdge)
{
    const KxTriangle collinear{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_TRUE(vectorNear(calcTriangleCircumcentre(collinear), {0.5f, 0, 0}, 0.0f));
    // Radius half the longest edge (p0 to p2) rather than NaN.
    EXPECT_TRUE(vectorNear(calcTriangleCircumsphere(collinear), {0.5f, 0, 0, 1.0f}, 0.0f));

    const KxTriangle point{{3, 3, 3}, {3, 3, 3}, {3, 3, 3}};
    EXPECT_TRUE(vectorNear(calcTriangleCircumsphere(point), {3, 3, 3, 0}, 0.0f));
}

TEST(CalcSegmentClosestParam, ClampsTheDistanceAlongTheSegment)
{
    const KxLineSegment segment{{1, 0, 0}, {1, 0, 4}};
    EXPECT_FLOAT_EQ(calcSegmentClosestParam(segment, {5, 2, 1.5f}), 1.5f);
    EXPECT_FLOAT_EQ(calcSegmentClosestParam(segment, {0, 0, -3}), 0.0f);
    EXPECT_FLOAT_EQ(calcSegmentClosestParam(segment, {0, 0, 9}), 4.0f);
}

TEST(CalcRect, CentreAndSizeComeFromTheFirstThirdAndFourthCorners)
{
    const KxRectXZ rect{{{-1, 2}, {-1, 6}, {3, 2}, {3, 6}}, 7.5f};
    const KxPoint2 centre = calcRectCenter(rect);
    const KxPoint2 size = calcRectSize(rect);
    EXPECT_FLOAT_EQ(centre.x, 1.0f);
    EXPECT_FLOAT_EQ(centre.y, 4.0f);
    EXPECT_FLOAT_EQ(size.x, 4.0f);
    EXPECT_FLOAT_EQ(size.y, 4.0f);
}

TEST(IsPointInTriangle2D, CountsEdgesAsInsideAndAcceptsOneWindingOnly)
{
    const KxPoint2 wound[3] = {{0, 0}, {0, 2}, {2, 0}};
    const KxPoint2 reversed[3] = {{0, 0}, {2, 0}, {0, 2}};
    struct Case {
        KxPoint2 point;
        bool inside;
    };
    const Case cases[] = {
        {{0.5f, 0.5f}, true}, {{1, 0}, true},         {{0, 1}, true},     {{1, 1}, true}, // on the hypotenuse
        {{0, 0}, true},       {{-0.1f, 0.5f}, false}, {{1.1f, 1}, false}, {{3, 3}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPointInTriangle2D(c.point, wound), c.inside) << c.point.x << " " << c.point.y;
    }
    EXPECT_FALSE(isPointInTriangle2D({0.5f, 0.5f}, reversed));
}

TEST(CalcTriangleRegion, CodesTheBarycentricRegion)
{
    const KxTriangle tri{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        KxVector3 point;
        uint32_t code;
    };
    const Case cases[] = {
        {{0.2f, 0.2f, 0}, 0}, {{0.2f, 0.2f, 5}, 0}, // only the projection matters
        {{-1, 0.5f, 0}, 2},                         // negative weight of p1
        {{0.5f, -1, 0}, 1},                         // negative weight of p2
        {{-1, -1, 0}, 3},                           // behind p0
        {{1, 1, 0}, 4},                             // beyond edge p1 p2
        {{2, -0.5f, 0}, 5},                         // beyond p1
        {{-0.5f, 2, 0}, 6},                         // beyond p2
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calcTriangleRegion(tri, c.point), c.code) << c.point.x << " " << c.point.y;
        EXPECT_EQ(calcTriangleRegion3(tri.p0, tri.p1, tri.p2, c.point), c.code);
    }
}

TEST(TestDiscSphere, MeasuresFromTheNearestPointOfTheDisc)
{
    const KxVector3 centre{0, 1, 0};
    const KxVector3 axis{0, 3, 0}; // any length
    struct Case {
        const char* what;
        KxSphere sphere;
        bool hit;
    };
    const Case cases[] = {
        {"above the rim", {2, 2, 0, 1.0f}, true}, // nearest rim point (2, 1, 0): distance 1
        {"just too small", {2, 2, 0, 0.99f}, false},
        {"beside the rim", {3.5f, 1, 0, 1.4f}, false},
        {"touching the rim", {3, 1, 0, 1.0f}, true},
        {"on the axis", {0, 2.5f, 0, 1.5f}, true}, // nearest point is the centre
        {"on the axis, short", {0, 2.5f, 0, 1.4f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxCollision::testDiscSphere(centre, 2.0f, axis, c.sphere), c.hit) << c.what;
    }
}

TEST(DistSqLineYLine, MeasuresBetweenTheVerticalLineAndALine)
{
    struct Case {
        KxRayY vertical;
        KxLine line;
        float distSq;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {{3, 5, 0}, {0, 0, 1}}, 9.0f},
        {{0, 0, 0, -1}, {{3, 5, 0}, {0, 0, 1}}, 9.0f},
        {{1, 2, 1, 1}, {{1, -4, 4}, {1, 0, 0}}, 9.0f}, // passes x = 1, 3 apart in z
        // Parallel: the horizontal distance.
        {{0, 0, 0, 1}, {{3, 5, 4}, {0, 1, 0}}, 25.0f},
        // Skew: a diagonal line passing the vertical line at distance 2.
        {{0, 0, 0, 1}, {{-1, -1, 2}, {0.70710678f, 0.70710678f, 0}}, 4.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(KxCollision::distSqLineYLine(c.vertical, c.line), c.distSq, 1e-5f);
    }
}

TEST(SweepRayYTriangle, HitsTheUpperSideAndFillsBothRecords)
{
    const KxTriangle up{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    const KxRayY down{0.2f, 5.0f, 0.2f, -1.0f};
    float t = -1.0f;
    KxContactInfo rayInfo, triangleInfo;
    ASSERT_TRUE(KxCollision::sweepRayYTriangle(down, up, &t, &rayInfo, &triangleInfo));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_TRUE(vectorNear(rayInfo.point, {0.2f, 0, 0.2f}, 1e-6f));
    EXPECT_TRUE(vectorNear(rayInfo.normal, {0, -1, 0}, 0.0f));
    EXPECT_TRUE(vectorNear(triangleInfo.point, {0.2f, 0, 0.2f}, 1e-6f));
    EXPECT_TRUE(vectorNear(triangleInfo.normal, {0, 1, 0}, 0.0f));
    for (const KxContactInfo* info : {&rayInfo, &triangleInfo}) {
        EXPECT_EQ(info->depth, 0.0f);
        EXPECT_FLOAT_EQ(info->travelled, 5.0f);
        EXPECT_TRUE(info->hit);
    }
    EXPECT_TRUE(KxCollision::sweepRayYTriangle(down, up, nullptr, nullptr, nullptr));

    // A ray from below going up sees the normal turned towards itself.
    ASSERT_TRUE(KxCollision::sweepRayYTriangle({0.2f, -2.0f, 0.2f, 1.0f}, up, &t, &rayInfo, nullptr));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(vectorNear(rayInfo.normal, {0, 1, 0}, 0.0f));
}

TEST(SweepRayYTriangle, Misses)
{
    const KxTriangle up{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    const KxTriangle reversed{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const KxTriangle wall{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    struct Case {
        const char* what;
        KxRayY ray;
        const KxTriangle& triangle;
    };
    const Case cases[] = {
        {"opposite winding", {0.2f, 5, 0.2f, -1}, reversed},
        {"pointing away", {0.2f, 5, 0.2f, 1}, up},
        {"outside the edges", {0.8f, 5, 0.8f, -1}, up},
        {"vertical triangle", {0.2f, 5, 0, -1}, wall},
        {"no direction", {0.2f, 5, 0.2f, 0}, up},
    };
    for (const Case& c : cases) {
        float t = -7.0f;
        KxContactInfo info;
        EXPECT_FALSE(KxCollision::sweepRayYTriangle(c.ray, c.triangle, &t, &info, nullptr)) << c.what;
        EXPECT_EQ(t, -7.0f) << c.what;
        EXPECT_FALSE(info.hit) << c.what;
    }
}

} // namespace
