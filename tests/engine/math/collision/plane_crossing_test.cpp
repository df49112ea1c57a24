#include "engine/math/collision/plane_crossing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/engine/math/math_expect.h"

namespace {

// The plane z = 2, normal +z.
const KxPlane kPlane{0, 0, 1, -2};
constexpr float kR = 0.70710678f;

TEST(PlaneCrossing, LinesSegmentsAndRaysAgainstAPlane)
{
    struct Case {
        const char* what;
        bool actual, expected;
    };
    const Case cases[] = {
        {"line crossing", KxCollision::testLinePlane({{0, 0, 0}, {0, 0.6f, 0.8f}}, kPlane), true},
        {"line in the plane", KxCollision::testLinePlane({{0, 0, 2}, {1, 0, 0}}, kPlane), true},
        {"line parallel off it", KxCollision::testLinePlane({{0, 0, 3}, {1, 0, 0}}, kPlane), false},
        {"segment crossing", KxCollision::testSegmentPlane({{0, 0, 0}, {0, 0, 5}}, kPlane), true},
        {"segment in the plane", KxCollision::testSegmentPlane({{0, 0, 2}, {4, 0, 2}}, kPlane), false},
        {"segment ending on it", KxCollision::testSegmentPlane({{0, 0, 0}, {0, 0, 2}}, kPlane), true},
        {"segment short of it", KxCollision::testSegmentPlane({{0, 0, 0}, {0, 0, 1.99f}}, kPlane), false},
        {"segment from above", KxCollision::testSegmentPlane({{1, 1, 5}, {1, 1, 0}}, kPlane), true},
        {"segment a point on it", KxCollision::testSegmentPlane({{1, 1, 2}, {1, 1, 2}}, kPlane), false},
        {"ray leaving from the plane", KxCollision::testRayPlane({{0, 0, 2}, {0, 0, 1}}, kPlane), true},
        {"ray towards", KxCollision::testRayPlane({{0, 0, 5}, {0, 0, -1}}, kPlane), true},
        {"ray away", KxCollision::testRayPlane({{0, 0, 5}, {0, 0, 1}}, kPlane), false},
        {"ray parallel in the plane", KxCollision::testRayPlane({{0, 0, 2}, {1, 0, 0}}, kPlane), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(PlaneCrossing, ParamFormsWriteTheCrossingOrFltMaxWhenParallel)
{
    float t = NAN;
    EXPECT_TRUE(KxCollision::paramLinePlane({{0, 0, 5}, {0, 0, 1}}, kPlane, &t));
    EXPECT_FLOAT_EQ(t, -3.0f);
    EXPECT_FALSE(KxCollision::paramLinePlane({{0, 0, 5}, {1, 0, 0}}, kPlane, &t));
    EXPECT_EQ(t, FLT_MAX);
    // The open band: n·dir of exactly 1e-5 is no longer parallel.
    EXPECT_TRUE(KxCollision::paramLinePlane({{0, 0, 5}, {1, 0, 1e-5f}}, kPlane, &t));
    EXPECT_FALSE(KxCollision::paramLinePlane({{0, 0, 5}, {1, 0, 0.9e-5f}}, kPlane, &t));

    EXPECT_FALSE(KxCollision::paramRayPlane({{0, 0, 5}, {0, 0, 1}}, kPlane, &t));
    EXPECT_FLOAT_EQ(t, -3.0f); // written though behind the origin
    EXPECT_FALSE(KxCollision::paramRayPlane({{0, 0, 5}, {0, 1, 0}}, kPlane, &t));
    EXPECT_EQ(t, FLT_MAX);

    // Along a segment the crossing is a distance, and the tolerance is added to
    // the squared length: 1.9² + 0.4 ≥ 2², 1.9² + 0.3 < 2².
    const KxLineSegment shortOfIt{{0, 0, 0}, {0, 0, 1.9f}};
    EXPECT_TRUE(KxCollision::paramSegmentPlane(shortOfIt, kPlane, &t, 0.4f));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FALSE(KxCollision::paramSegmentPlane(shortOfIt, kPlane, &t, 0.3f));
    EXPECT_TRUE(KxCollision::paramSegmentPlane({{0, 0, 0}, {0, 0, 10}}, kPlane, &t, FLT_EPSILON));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FALSE(KxCollision::paramSegmentPlane({{0, 0, 2}, {3, 0, 2}}, kPlane, &t, 0.1f));
    EXPECT_EQ(t, FLT_MAX);
}

TEST(PlaneCrossing, VerticalRayAgainstAPlane)
{
    const KxPlane ground{0, 1, 0, 0};
    struct Case {
        const char* what;
        KxRayY ray;
        KxPlane plane;
        bool expected;
    };
    const Case cases[] = {
        {"down onto the ground", {1, 5, 1, -1}, ground, true},  {"up from above", {1, 5, 1, 1}, ground, false},
        {"up from below", {1, -5, 1, 2}, ground, true},         {"no length", {1, 5, 1, 0}, ground, false},
        {"vertical plane", {1, 5, 1, -1}, {1, 0, 0, 0}, false}, {"slanted plane", {3, 5, 0, -1}, {-kR, kR, 0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxCollision::testRayYPlane(c.ray, c.plane), c.expected) << c.what;
    }
}

TEST(PlaneCrossing, VerticalRayAgainstATriangleAsSeenFromAbove)
{
    // Wound so that its normal points up.
    const KxTriangle triangle{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    EXPECT_TRUE(KxCollision::testRayYTriangle({0.2f, 5, 0.2f, -1}, triangle));
    EXPECT_FALSE(KxCollision::testRayYTriangle({0.2f, 5, 0.2f, 1}, triangle));
    EXPECT_FALSE(KxCollision::testRayYTriangle({2, 5, 2, -1}, triangle));
}

TEST(IntersectSegmentPlane, FillsBothRecordsFacingTheStartSide)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        float position;
        KxVector3 point, planeNormal;
    };
    const Case cases[] = {
        {"from below", {{1, 1, 0}, {1, 1, 4}}, 2.0f, {1, 1, 2}, {0, 0, -1}},
        {"from above", {{1, 1, 5}, {1, 1, 1}}, 3.0f, {1, 1, 2}, {0, 0, 1}},
        {"ending on it", {{0, 0, 5}, {0, 0, 2}}, 3.0f, {0, 0, 2}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        float position = NAN;
        KxContactInfo segmentInfo, planeInfo;
        ASSERT_TRUE(KxCollision::intersectSegmentPlane(c.segment, kPlane, &position, &segmentInfo, &planeInfo))
            << c.what;
        EXPECT_FLOAT_EQ(position, c.position) << c.what;
        EXPECT_TRUE(vectorNear(planeInfo.point, c.point)) << c.what;
        EXPECT_TRUE(vectorNear(planeInfo.normal, c.planeNormal, 0.0f)) << c.what;
        EXPECT_TRUE(vectorNear(segmentInfo.point, c.point)) << c.what;
        EXPECT_TRUE(vectorNear(segmentInfo.normal, -c.planeNormal, 0.0f)) << c.what;
        for (const KxContactInfo* info : {&segmentInfo, &planeInfo}) {
            EXPECT_EQ(info->depth, 0.0f);
            EXPECT_FLOAT_EQ(info->travelled, c.position);
            EXPECT_TRUE(info->hit);
        }
        // Every output may be left out.
        EXPECT_TRUE(KxCollision::intersectSegmentPlane(c.segment, kPlane, nullptr, nullptr, nullptr));
    }
}

TEST(IntersectSegmentPlane, MissesLeaveTheRecordsUntouched)
{
    // The parallel band is on n·(p1 − p0), not on the unit direction: this
    // short segment crosses the plane but counts as parallel.
    const KxLineSegment tiny{{0, 0, 1.999995f}, {0, 0, 2.000004f}};
    const KxLineSegment shortOfIt{{0, 0, 0}, {0, 0, 1}};
    float position = 7.0f;
    KxContactInfo segmentInfo, planeInfo;
    EXPECT_FALSE(KxCollision::intersectSegmentPlane(shortOfIt, kPlane, &position, &segmentInfo, &planeInfo));
    EXPECT_EQ(position, 7.0f);
    EXPECT_FALSE(KxCollision::intersectSegmentPlane(tiny, kPlane, &position, &segmentInfo, &planeInfo));
    EXPECT_EQ(position, FLT_MAX);
    EXPECT_FALSE(segmentInfo.hit);
    EXPECT_EQ(segmentInfo.depth, FLT_MAX);
    EXPECT_FALSE(planeInfo.hit);
    EXPECT_EQ(planeInfo.depth, FLT_MAX);
}

TEST(IntersectPlanePlane, GivesTheCommonLineUnlessTheNormalsAgree)
{
    KxLine line{{9, 9, 9}, {9, 9, 9}};
    EXPECT_FALSE(KxCollision::intersectPlanePlane(kPlane, {0, 0, 1, 5}, &line));
    EXPECT_TRUE(vectorNear(line.dir, {9, 9, 9}, 0.0f));

    ASSERT_TRUE(KxCollision::intersectPlanePlane(kPlane, {1, 0, 0, -3}, &line));
    EXPECT_TRUE(vectorNear(line.dir, {0, 1, 0}));
    EXPECT_NEAR(kPlane.calcDistance(line.from), 0.0f, 1e-6f);
    EXPECT_NEAR(line.from.x, 3.0f, 1e-6f);

    // Opposed normals are not refused; the direction is then too short to normalise.
    ASSERT_TRUE(KxCollision::intersectPlanePlane(kPlane, {0, 0, -1, 2}, &line));
    EXPECT_TRUE(vectorNear(line.dir, {0, 0, 0}, 0.0f));
    EXPECT_NEAR(kPlane.calcDistance(line.from), 0.0f, 1e-6f);
}

} // namespace

namespace {

TEST(IntersectLinePlane, FillsBothRecordsWithTheCrossingOrTheOriginWhenParallel)
{
    struct Case {
        const char* what;
        KxLine line;
        bool expected;
        float t;
        KxVector3 point;
    };
    const Case cases[] = {
        {"crossing ahead", {{1, 0, 0}, {0, 0, 1}}, true, 2.0f, {1, 0, 2}},
        {"crossing behind", {{1, 0, 5}, {0, 0, 1}}, true, -3.0f, {1, 0, 2}},
        // n·dir = 1e-5 lies on the band's bound, which counts as crossing.
        {"steep enough", {{0, 0, 1}, {1, 0, 1e-5f}}, true, 1e5f, {1e5f, 0, 2}},
        {"parallel", {{3, 4, 7}, {1, 0, 0}}, false, 0.0f, {3, 4, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1.0f;
        KxContactInfo lineInfo, planeInfo;
        EXPECT_EQ(KxCollision::intersectLinePlane(c.line, kPlane, &t, &lineInfo, &planeInfo), c.expected);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_TRUE(vectorNear(lineInfo.point, c.point, 1e-3f));
        EXPECT_TRUE(vectorNear(planeInfo.point, c.point, 1e-3f));
        EXPECT_TRUE(vectorNear(lineInfo.normal, {0, 0, -1}));
        EXPECT_TRUE(vectorNear(planeInfo.normal, {0, 0, 1}));
        EXPECT_EQ(lineInfo.depth, 0.0f);
        EXPECT_EQ(planeInfo.depth, 0.0f);
        EXPECT_FLOAT_EQ(lineInfo.travelled, c.t);
        EXPECT_EQ(planeInfo.travelled, 0.0f);
        EXPECT_EQ(lineInfo.hit, c.expected);
        EXPECT_EQ(planeInfo.hit, c.expected);
    }
    EXPECT_TRUE(KxCollision::intersectLinePlane({{0, 0, 0}, {0, 0, 1}}, kPlane, nullptr, nullptr, nullptr));

    // An origin within FLT_EPSILON of the plane is the crossing itself, even
    // where the grazing direction would move it by 1e-3.
    float t = -1.0f;
    KxContactInfo lineInfo;
    EXPECT_TRUE(KxCollision::intersectLinePlane({{1, 0, 1e-7f}, {1, 0, 1e-4f}}, {0, 0, 1, 0}, &t, &lineInfo, nullptr));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(vectorNear(lineInfo.point, {1, 0, 1e-7f}, 0.0f));
}

TEST(IntersectRayPlane, FacesTheOriginSideAndWritesNothingOnAMiss)
{
    struct Case {
        const char* what;
        KxRay ray;
        float t;
        KxVector3 point;
        KxVector3 planeNormal;
    };
    const Case cases[] = {
        {"from below", {{1, 1, 0}, {0, 0, 1}}, 2.0f, {1, 1, 2}, {0, 0, -1}},
        {"from above, slanted", {{0, 0, 3}, {kR, 0, -kR}}, 1.0f / kR, {1, 0, 2}, {0, 0, 1}},
        {"from the plane", {{2, 0, 2}, {0, 0, 1}}, 0.0f, {2, 0, 2}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1.0f;
        KxContactInfo rayInfo, planeInfo;
        ASSERT_TRUE(KxCollision::intersectRayPlane(c.ray, kPlane, &t, &rayInfo, &planeInfo));
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_TRUE(vectorNear(rayInfo.point, c.point));
        EXPECT_TRUE(vectorNear(planeInfo.point, c.point));
        EXPECT_TRUE(vectorNear(planeInfo.normal, c.planeNormal));
        EXPECT_TRUE(vectorNear(rayInfo.normal, -c.planeNormal));
        EXPECT_EQ(rayInfo.depth, 0.0f);
        EXPECT_FLOAT_EQ(rayInfo.travelled, c.t);
        EXPECT_FLOAT_EQ(planeInfo.travelled, c.t);
        EXPECT_TRUE(rayInfo.hit);
        EXPECT_TRUE(planeInfo.hit);
    }

    const KxRay misses[] = {{{0, 0, 5}, {0, 0, 1}}, {{0, 0, 5}, {1, 0, 0}}, {{0, 0, 2}, {1, 0, 0}}};
    for (const KxRay& ray : misses) {
        float t = -1.0f;
        KxContactInfo untouched;
        EXPECT_FALSE(KxCollision::intersectRayPlane(ray, kPlane, &t, &untouched, nullptr));
        EXPECT_EQ(t, -1.0f);
        EXPECT_EQ(untouched.depth, FLT_MAX);
        EXPECT_FALSE(untouched.hit);
    }
}

} // namespace
