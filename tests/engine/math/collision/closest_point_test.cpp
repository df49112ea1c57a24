#include "engine/math/collision/closest_point.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/engine/math/math_expect.h"

namespace {

constexpr float kTol = 0.001f;

TEST(DistSqPointSegment, ClampsToTheSegmentAndReportsTheDistanceAlongIt)
{
    const KxLineSegment segment{{1, 1, 0}, {1, 1, 4}};
    struct Case {
        KxVector3 point;
        float distSq, position;
    };
    const Case cases[] = {
        {{1, 3, 1}, 4.0f, 1.0f},    // beside the middle
        {{1, 1, 2.5f}, 0.0f, 2.5f}, // on it
        {{2, 1, -2}, 5.0f, 0.0f},   // before p0
        {{1, 4, 7}, 18.0f, 4.0f},   // past p1: the length
    };
    for (const Case& c : cases) {
        float position = -1.0f;
        EXPECT_FLOAT_EQ(KxCollision::distSqPointSegment(segment, c.point, &position), c.distSq);
        EXPECT_FLOAT_EQ(position, c.position);
        EXPECT_FLOAT_EQ(KxCollision::distSqPointSegment(segment, c.point), c.distSq);
    }
}

TEST(DistSqPointSegment, SegmentShorterThanEpsilonIsItsStartPoint)
{
    // Squared length 1e-8 is below FLT_EPSILON: no direction is formed from it.
    for (const float endX : {2.0f, 2.0001f}) {
        const KxLineSegment point{{2, 0, 0}, {endX, 0, 0}};
        float position = -1.0f;
        EXPECT_FLOAT_EQ(KxCollision::distSqPointSegment(point, {2, 3, 4}, &position), 25.0f);
        EXPECT_EQ(position, 0.0f);
    }
}

TEST(DistSqPointLineAndRay, LineKeepsTheSignedParameterAndRayClampsAtItsOrigin)
{
    const KxLine line{{1, 0, 0}, {0, 1, 0}};
    const KxRay ray{{1, 0, 0}, {0, 1, 0}};
    struct Case {
        KxVector3 point;
        float lineT, lineDistSq, rayT, rayDistSq;
    };
    const Case cases[] = {
        {{3, 5, 0}, 5.0f, 4.0f, 5.0f, 4.0f},
        {{3, -2, 0}, -2.0f, 4.0f, 0.0f, 8.0f}, // behind the origin
        {{1, 7, 0}, 7.0f, 0.0f, 7.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float t = NAN;
        EXPECT_FLOAT_EQ(KxCollision::distSqPointLine(line, c.point, &t), c.lineDistSq);
        EXPECT_FLOAT_EQ(t, c.lineT);
        EXPECT_FLOAT_EQ(KxCollision::distSqPointRay(ray, c.point, &t), c.rayDistSq);
        EXPECT_FLOAT_EQ(t, c.rayT);
    }
}

TEST(ClosestPointSegment, WritesTheClosestPointAndTheOffsetToIt)
{
    const KxLineSegment segment{{0, 0, 0}, {0, 0, 4}};
    KxVector3 offset, closest;
    float position = -1.0f;
    EXPECT_FLOAT_EQ(KxCollision::closestPointSegment(segment, {3, 0, 6}, &offset, &closest, &position), 13.0f);
    EXPECT_TRUE(vectorNear(closest, {0, 0, 4}, 0.0f));
    EXPECT_TRUE(vectorNear(offset, {3, 0, 2}, 0.0f));
    EXPECT_EQ(position, 4.0f);
    EXPECT_EQ(closest.w, 0.0f);
    EXPECT_EQ(offset.w, 0.0f);
}

TEST(ClosestPointAABB, ClampsPerAxisAndKeepsAnInsidePoint)
{
    const KxAABB box{{0, 0, 0}, {2, 2, 2}};
    struct Case {
        KxVector3 point, closest;
        float distSq;
    };
    const Case cases[] = {
        {{1, 1, 1}, {1, 1, 1}, 0.0f},  // inside: the point itself
        {{2, 0, 1}, {2, 0, 1}, 0.0f},  // on the surface
        {{3, 1, 1}, {2, 1, 1}, 1.0f},  // before a face
        {{-1, 4, 1}, {0, 2, 1}, 5.0f}, // beside an edge
        {{3, 3, -2}, {2, 2, 0}, 6.0f}, // beyond a corner
    };
    for (const Case& c : cases) {
        KxVector3 closest;
        EXPECT_FLOAT_EQ(KxCollision::closestPointAABB(box, c.point, &closest), c.distSq);
        EXPECT_TRUE(vectorNear(closest, c.closest, 0.0f));
        EXPECT_FLOAT_EQ(KxCollision::distSqPointAABB(box, c.point), c.distSq);
    }
}

TEST(ClosestPointOBB, ClampsInBoxSpaceAndCarriesTheClosestPointBack)
{
    // Local x runs along world y: the box spans x 9..11, y −2..2, z −1..1.
    KxMatrix44 coord = axisRotation(2, 1.57079633f);
    coord.setRow(3, {10, 0, 0, 1});
    const KxOBB box{coord, {2, 1, 1}};
    struct Case {
        KxVector3 point, closest;
        float distSq;
    };
    const Case cases[] = {
        {{10.5f, 1, 0.5f}, {10.5f, 1, 0.5f}, 0.0f},
        {{10, 3, 0}, {10, 2, 0}, 1.0f},
        {{12, 0, 0}, {11, 0, 0}, 1.0f},
        {{8, -4, 3}, {9, -2, 1}, 9.0f},
    };
    for (const Case& c : cases) {
        KxVector3 closest;
        EXPECT_NEAR(KxCollision::closestPointOBB(box, c.point, &closest), c.distSq, 1e-5f);
        EXPECT_TRUE(vectorNear(closest, c.closest));
    }
}

TEST(ClosestPointOBB, MeasuresInBoxUnitsAndTreatsASingularMatrixAsTheIdentity)
{
    // Axis x of length 2: the box reaches world x = ±2, and a point at x = 4
    // lies one box unit outside.
    KxMatrix44 scaled;
    scaled.setRow(0, {2, 0, 0, 0});
    const KxOBB stretched{scaled, {1, 1, 1}};
    KxVector3 closest;
    EXPECT_FLOAT_EQ(KxCollision::closestPointOBB(stretched, {4, 0, 0}, &closest), 1.0f);
    EXPECT_TRUE(vectorNear(closest, {2, 0, 0}, 0.0f));

    // A flat box: the inverse is the identity, so the point is clamped as given.
    KxMatrix44 flat;
    flat.setRow(0, {0, 0, 0, 0});
    flat.setRow(3, {7, 0, 0, 1});
    const KxOBB singular{flat, {1, 1, 1}};
    EXPECT_FLOAT_EQ(KxCollision::closestPointOBB(singular, {5, 0, 0}, &closest), 16.0f);
    EXPECT_TRUE(std::isfinite(closest.x) && std::isfinite(closest.y) && std::isfinite(closest.z));
}

TEST(ClosestLineLine, FindsTheClosestPointsOfTwoLines)
{
    const float s = 0.70710678f;
    struct Case {
        const char* what;
        KxLine a, b;
        float distSq, paramA, paramB;
    };
    const Case cases[] = {
        {"crossing", {{0, 0, 0}, {1, 0, 0}}, {{2, -3, 0}, {0, 1, 0}}, 0.0f, 2.0f, 3.0f},
        {"skew", {{0, 0, 0}, {1, 0, 0}}, {{5, 2, 3}, {0, 0, -1}}, 4.0f, 5.0f, 3.0f},
        {"skew, slanted", {{1, 0, 0}, {s, s, 0}}, {{0, 0, 2}, {-s, s, 0}}, 4.0f, -s, -s},
        // Parallel: A's parameter 0, B's the projection of A's origin.
        {"parallel", {{1, 2, 0}, {0, 0, 1}}, {{1, 0, 5}, {0, 0, 1}}, 4.0f, 0.0f, -5.0f},
        {"antiparallel", {{1, 2, 0}, {0, 0, 1}}, {{1, 0, 5}, {0, 0, -1}}, 4.0f, 0.0f, 5.0f},
        {"identical", {{1, 2, 3}, {0, 1, 0}}, {{1, 5, 3}, {0, 1, 0}}, 0.0f, 0.0f, -3.0f},
    };
    for (const Case& c : cases) {
        float paramA = NAN, paramB = NAN;
        EXPECT_NEAR(KxCollision::closestLineLine(c.a, c.b, &paramA, &paramB, kTol), c.distSq, 1e-5f) << c.what;
        EXPECT_NEAR(paramA, c.paramA, 1e-5f) << c.what;
        EXPECT_NEAR(paramB, c.paramB, 1e-5f) << c.what;
        // The math layer's name answers the same.
        EXPECT_EQ(KxCollision::contactLineLine(c.a, c.b, nullptr, nullptr, kTol),
                  KxCollision::closestLineLine(c.a, c.b, nullptr, nullptr, kTol));
    }
}

TEST(ClosestLineLine, TreatsDirectionsWithinTheToleranceAsParallel)
{
    // 1 - c² = sin² of the angle: 1° gives 0.0003 (parallel), 3° gives 0.0027.
    for (const float degrees : {1.0f, 3.0f}) {
        const float r = degrees * 3.14159265f / 180.0f;
        const KxLine a{{0, 0, 0}, {1, 0, 0}};
        const KxLine b{{5, 1, 0}, {std::cos(r), std::sin(r), 0}};
        float paramA = NAN;
        KxCollision::closestLineLine(a, b, &paramA, nullptr, kTol);
        if (degrees < 1.5f) {
            EXPECT_EQ(paramA, 0.0f);
        } else {
            EXPECT_NEAR(paramA, 5.0f - 1.0f / std::tan(r), 1e-2f); // where b crosses the x axis
        }
    }
}

struct PairCase {
    const char* what;
    float distSq, s, t;
};

void expectPair(float distSq, float s, float t, const PairCase& c)
{
    EXPECT_NEAR(distSq, c.distSq, 1e-5f) << c.what;
    EXPECT_NEAR(s, c.s, 1e-5f) << c.what;
    EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
}

TEST(ClosestSegmentLine, ClampsToTheSegmentEnds)
{
    const KxLineSegment segment{{0, 0, 0}, {4, 0, 0}};
    struct Case {
        KxLine line;
        PairCase expected;
    };
    const Case cases[] = {
        {{{2, -3, 1}, {0, 1, 0}}, {"across the middle", 1.0f, 2.0f, 3.0f}},
        {{{-2, -3, 1}, {0, 1, 0}}, {"before p0", 5.0f, 0.0f, 3.0f}},
        {{{6, -3, 1}, {0, 1, 0}}, {"past p1: from the end", 5.0f, 4.0f, 3.0f}},
        {{{1, 1, 0}, {1, 0, 0}}, {"parallel: from the start", 1.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        float s = NAN, t = NAN;
        const float distSq = KxCollision::closestSegmentLine(segment, c.line, &s, &t, kTol);
        expectPair(distSq, s, t, c.expected);
    }
}

TEST(ClosestRayLine, ClampsBehindTheOrigin)
{
    const KxRay ray{{0, 0, 0}, {1, 0, 0}};
    struct Case {
        KxLine line;
        PairCase expected;
    };
    const Case cases[] = {
        {{{2, -3, 1}, {0, 1, 0}}, {"ahead", 1.0f, 2.0f, 3.0f}},
        {{{-2, -3, 1}, {0, 1, 0}}, {"behind", 5.0f, 0.0f, 3.0f}},
        {{{3, 1, 0}, {1, 0, 0}}, {"parallel", 1.0f, 0.0f, -3.0f}},
    };
    for (const Case& c : cases) {
        float s = NAN, t = NAN;
        const float distSq = KxCollision::closestRayLine(ray, c.line, &s, &t, kTol);
        expectPair(distSq, s, t, c.expected);
    }
}

TEST(ClosestRayRay, ClampsEachRayAtItsOrigin)
{
    const KxRay alongX{{0, 0, 0}, {1, 0, 0}};
    struct Case {
        KxRay a, b;
        PairCase expected;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {-1, 0, 0}}, {{1, 1, 0}, {0, 1, 0}}, {"origins closest", 2.0f, 0.0f, 0.0f}},
        {alongX, {{2, -3, 0}, {0, 1, 0}}, {"crossing", 0.0f, 2.0f, 3.0f}},
        {alongX, {{-2, -3, 1}, {0, 1, 0}}, {"behind A", 5.0f, 0.0f, 3.0f}},
        {alongX, {{2, 3, 1}, {0, 1, 0}}, {"behind B", 10.0f, 2.0f, 0.0f}},
        {alongX, {{-5, 1, 0}, {0, 1, 0}}, {"behind both, A's origin", 26.0f, 0.0f, 0.0f}},
        {alongX, {{-1, -5, 0}, {0, -1, 0}}, {"behind both, B's origin", 26.0f, 0.0f, 0.0f}},
        {{{5, 1, 0}, {1, 0, 0}}, alongX, {"parallel, A ahead", 1.0f, 0.0f, 5.0f}},
        {{{0, 1, 0}, {1, 0, 0}}, {{5, 0, 0}, {1, 0, 0}}, {"parallel, B ahead", 1.0f, 5.0f, 0.0f}},
        {{{0, 1, 0}, {-1, 0, 0}}, {{5, 0, 0}, {1, 0, 0}}, {"opposed, apart", 26.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        float s = NAN, t = NAN;
        const float distSq = KxCollision::closestRayRay(c.a, c.b, &s, &t, kTol);
        expectPair(distSq, s, t, c.expected);
    }
}

TEST(ClosestRaySegment, ClampsTheRayAndTheSegment)
{
    const KxRay ray{{0, 0, 0}, {1, 0, 0}};
    struct Case {
        KxLineSegment segment;
        PairCase expected;
    };
    const Case cases[] = {
        {{{2, -1, 1}, {2, 1, 1}}, {"across", 1.0f, 2.0f, 1.0f}},
        {{{-2, -1, 1}, {-2, 1, 1}}, {"behind the origin", 5.0f, 0.0f, 1.0f}},
        {{{2, -3, 1}, {2, -1, 1}}, {"short of the ray, end ahead", 2.0f, 2.0f, 2.0f}},
        {{{-2, -3, 1}, {-2, -1, 1}}, {"short of the ray, end behind", 6.0f, 0.0f, 2.0f}},
        {{{2, 1, 1}, {2, 3, 1}}, {"past the ray, start ahead", 2.0f, 2.0f, 0.0f}},
        {{{-2, 1, 1}, {-2, 3, 1}}, {"past the ray, start behind", 6.0f, 0.0f, 0.0f}},
        {{{5, 1, 0}, {3, 1, 0}}, {"parallel, p0 further along", 1.0f, 5.0f, 0.0f}},
        {{{3, 1, 0}, {5, 1, 0}}, {"parallel, p1 further along", 1.0f, 5.0f, 2.0f}},
        {{{-5, 1, 0}, {-3, 1, 0}}, {"parallel, behind", 10.0f, 0.0f, 2.0f}},
        {{{3, 1, 0}, {3, 1, 0}}, {"degenerate segment", 1.0f, 3.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        float s = NAN, t = NAN;
        const float distSq = KxCollision::closestRaySegment(ray, c.segment, &s, &t, kTol);
        expectPair(distSq, s, t, c.expected);
    }
}

TEST(ClosestSegmentSegment, ClampsAndHandlesParallelAndDegenerateSegments)
{
    struct Case {
        KxLineSegment a, b;
        PairCase expected;
    };
    const Case cases[] = {
        {{{-1, 0, 0}, {1, 0, 0}}, {{0, -1, 0}, {0, 1, 0}}, {"crossing", 0.0f, 1.0f, 1.0f}},
        {{{0, 0, 0}, {4, 0, 0}}, {{1, -2, 3}, {1, 2, 3}}, {"skew", 9.0f, 1.0f, 2.0f}},
        {{{0, 0, 0}, {2, 0, 0}}, {{5, -1, 1}, {5, 1, 1}}, {"past A's end", 10.0f, 2.0f, 1.0f}},
        {{{0, 0, 0}, {1, 0, 0}}, {{3, 2, 0}, {3, 5, 0}}, {"past both ends", 8.0f, 1.0f, 0.0f}},
        // Parallel cases, by where A's ends project onto B.
        {{{0, 0, 0}, {4, 0, 0}}, {{-1, 1, 0}, {2, 1, 0}}, {"parallel, a0 over B", 1.0f, 0.0f, 1.0f}},
        {{{0, 0, 0}, {4, 0, 0}}, {{2, 1, 0}, {-1, 1, 0}}, {"antiparallel: t from b0", 1.0f, 0.0f, 2.0f}},
        {{{0, 0, 0}, {4, 0, 0}}, {{3, 1, 0}, {6, 1, 0}}, {"parallel, a1 over B", 1.0f, 4.0f, 1.0f}},
        {{{0, 0, 0}, {10, 0, 0}}, {{3, 2, 0}, {5, 2, 0}}, {"parallel, A holds B", 4.0f, 3.0f, 0.0f}},
        {{{5, 0, 0}, {6, 0, 0}}, {{0, 1, 0}, {2, 1, 0}}, {"parallel, A after B", 10.0f, 0.0f, 2.0f}},
        {{{0, 0, 0}, {1, 0, 0}}, {{3, 1, 0}, {4, 1, 0}}, {"parallel, A before B", 5.0f, 1.0f, 0.0f}},
        {{{1, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {2, 0, 0}}, {"A a point", 2.0f, 0.0f, 1.0f}},
        {{{0, 0, 0}, {2, 0, 0}}, {{3, 1, 0}, {3.0001f, 1, 0}}, {"B a point", 2.0f, 2.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        float s = NAN, t = NAN;
        const float distSq = KxCollision::closestSegmentSegment(c.a, c.b, &s, &t, kTol);
        expectPair(distSq, s, t, c.expected);
        EXPECT_EQ(KxCollision::closestSegmentSegment(c.a, c.b, nullptr, nullptr, kTol), distSq);
    }
}

TEST(SeparateIntervals, ReportsTheGapOrTheSmallerPenetration)
{
    struct Case {
        float lo1, hi1, lo2, hi2;
        uint32_t result;
        float measure;
        uint8_t side;
    };
    const Case cases[] = {
        {0, 1, 2, 3, 0, 1.0f, 1},                               // first below
        {4, 6, 1, 3, 0, 1.0f, 0},                               // first above
        {0, 2, 1, 3, 1, -1.0f, 1},                              // overlap: push the first down
        {1, 3, 0, 1.5f, 1, -0.5f, 0}, {1, 1, 5, 5, 2, 7.0f, 9}, // two points: nothing written
        {0, 2, 0, 2, 2, 7.0f, 9},                               // identical: nothing written
    };
    for (const Case& c : cases) {
        float measure = 7.0f;
        uint8_t side = 9;
        EXPECT_EQ(KxCollision::separateIntervals(c.lo1, c.hi1, c.lo2, c.hi2, &measure, &side), c.result);
        EXPECT_FLOAT_EQ(measure, c.measure);
        EXPECT_EQ(side, c.side);
    }
}

} // namespace
