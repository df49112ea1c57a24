#include "engine/math/collision/disc_crossing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/engine/math/math_expect.h"

namespace {

using namespace KxCollision;

// The disc of radius 1 about (0, 2, 0) in the plane y = 2.
const KxPlane kPlane{0, 1, 0, -2};
const KxVector3 kCentre{0, 2, 0};

TEST(DiscTest, CrossingMustLieStrictlyWithinTheRim)
{
    struct Case {
        const char* what;
        KxVector3 from, dir;
        bool line, ray;
    };
    const Case cases[] = {
        {"through the centre from below", {0, 0, 0}, {0, 1, 0}, true, true},
        {"through the centre from above", {0, 5, 0}, {0, -1, 0}, true, true},
        {"away from the disc", {0.5f, 3, 0}, {0, 1, 0}, true, false},
        {"exactly on the rim", {1, 0, 0}, {0, 1, 0}, false, false},
        {"just inside the rim", {0.999f, 0, 0}, {0, 1, 0}, true, true},
        {"slanting inside", {-2, 0, 0}, {0.6f, 0.8f, 0}, true, true},
        {"parallel below", {0, 1, 0}, {1, 0, 0}, false, false},
        // A line in the plane crosses it only "at infinity".
        {"lying in the plane", {0, 2, 0}, {1, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testLineDisc({c.from, c.dir}, kPlane, kCentre, 1), c.line) << c.what;
        EXPECT_EQ(testRayDisc({c.from, c.dir}, kPlane, kCentre, 1), c.ray) << c.what;
        float t = 0.0f;
        KxVector3 q;
        EXPECT_EQ(intersectLineDisc({c.from, c.dir}, kPlane, kCentre, 1, &t, &q), c.line) << c.what;
        EXPECT_EQ(intersectRayDisc({c.from, c.dir}, kPlane, kCentre, 1, &t, &q), c.ray) << c.what;
    }
}

TEST(DiscTest, IntersectWritesParameterAndPointAlways)
{
    float t = 0.0f;
    KxVector3 q;
    // Crossing behind the ray's origin: no crossing, but the point is written.
    EXPECT_FALSE(intersectRayDisc({{0.5f, 3, 0}, {0, 1, 0}}, kPlane, kCentre, 1, &t, &q));
    EXPECT_FLOAT_EQ(t, -1.0f);
    EXPECT_TRUE(vectorNear(q, {0.5f, 2, 0}));
    // Crossing outside the rim.
    EXPECT_FALSE(intersectLineDisc({{3, 0, 0}, {0, 1, 0}}, kPlane, kCentre, 1, &t, &q));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_TRUE(vectorNear(q, {3, 2, 0}));
    // Parallel: the parameter is FLT_MAX.
    EXPECT_FALSE(intersectRayDisc({{0, 1, 0}, {1, 0, 0}}, kPlane, kCentre, 1, &t, &q));
    EXPECT_EQ(t, FLT_MAX);
}

TEST(DiscTest, SegmentsReachTheDiscWithinTheirLength)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        float tolerance;
        bool test, intersect;
        float distance;
    };
    const Case cases[] = {
        {"crossing", {{0, 0, 0}, {0, 4, 0}}, 0, true, true, 2},
        {"ending on the plane", {{0, 0, 0}, {0, 2, 0}}, 0, true, true, 2},
        {"stopping short", {{0, 0, 0}, {0, 1.9f, 0}}, 0, false, false, 2},
        // The crossing tests let the segment's squared length grow by the tolerance.
        {"stopping short within the tolerance", {{0, 0, 0}, {0, 1.99f, 0}}, 0.1f, false, true, 2},
        {"starting beyond", {{0, 3, 0}, {0, 5, 0}}, 0.1f, false, false, -1},
        {"crossing outside the rim", {{2, 0, 0}, {2, 4, 0}}, 0, false, false, 2},
        {"a point on the disc", {{0, 2, 0}, {0, 2, 0}}, 0.1f, false, false, FLT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testSegmentDisc(c.segment, kPlane, kCentre, 1), c.test) << c.what;
        float s = 0.0f;
        KxVector3 q;
        EXPECT_EQ(intersectSegmentDisc(c.segment, kPlane, kCentre, 1, &s, &q, c.tolerance), c.intersect) << c.what;
        EXPECT_FLOAT_EQ(s, c.distance) << c.what;
        EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z)) << c.what;
    }
}

} // namespace
