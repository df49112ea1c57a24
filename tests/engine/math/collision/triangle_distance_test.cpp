#include "engine/math/collision/triangle_distance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Right triangle in the z = 0 plane, normal +z.
const KxTriangle kTriangle{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};

TEST(BarycentricTriangle, CodesTheSignsOfTheWeights)
{
    struct Case {
        KxVector3 point;
        uint32_t code;
        float w0, w1, w2;
    };
    const Case cases[] = {
        {{1, 1, 5}, 0, 0.5f, 0.25f, 0.25f},     // above the face: only the projection counts
        {{2, 0, 0}, 0, 0.5f, 0.5f, 0.0f},       // on edge p0-p1: weight 0 is inside
        {{2, -1, 0}, 1, 0.75f, 0.5f, -0.25f},   // beyond edge p0-p1
        {{-1, 2, 0}, 2, 0.75f, -0.25f, 0.5f},   // beyond edge p0-p2
        {{-1, -1, 0}, 3, 1.5f, -0.25f, -0.25f}, // vertex p0
        {{3, 3, 0}, 4, -0.5f, 0.75f, 0.75f},    // beyond edge p1-p2
        {{6, -1, 0}, 5, -0.25f, 1.5f, -0.25f},  // vertex p1
        {{-1, 6, 0}, 6, -0.25f, -0.25f, 1.5f},  // vertex p2
    };
    for (const Case& c : cases) {
        float w0 = NAN, w1 = NAN, w2 = NAN;
        EXPECT_EQ(KxCollision::barycentricTriangle(kTriangle, c.point, &w0, &w1, &w2), c.code);
        EXPECT_FLOAT_EQ(w0, c.w0);
        EXPECT_FLOAT_EQ(w1, c.w1);
        EXPECT_FLOAT_EQ(w2, c.w2);
        EXPECT_EQ(KxCollision::barycentricTriangle(kTriangle, c.point, nullptr, nullptr, nullptr), c.code);
    }
}

TEST(BarycentricTriangle, DegenerateTriangleGivesTheNoneRegion)
{
    const KxTriangle degenerate[] = {
        {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}},         // collinear
        {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},         // one point
        {{0, 0, 0}, {1e-4f, 0, 0}, {0, 1e-4f, 0}}, // too small for a normal
    };
    for (const KxTriangle& triangle : degenerate) {
        EXPECT_TRUE(KxCollision::isDegenerateTriangle(triangle));
        float w0 = NAN, w1 = NAN, w2 = NAN;
        EXPECT_EQ(KxCollision::barycentricTriangle(triangle, {1, 1, 0}, &w0, &w1, &w2),
                  KxCollision::kTriangleRegionNone);
        EXPECT_EQ(w0, 0.0f);
        EXPECT_EQ(w1, 0.0f);
        EXPECT_EQ(w2, 0.0f);
    }
    EXPECT_FALSE(KxCollision::isDegenerateTriangle(kTriangle));
}

TEST(TriangleRegionCodes, CodesBothPointsLikeTheBarycentricWeights)
{
    const KxVector3 points[] = {{1, 1, 0}, {2, -1, 0}, {-1, 2, 0}, {-1, -1, 0},
                                {3, 3, 0}, {6, -1, 0}, {-1, 6, 0}, {-1, 5.5f, 3}};
    for (const KxVector3& p : points) {
        uint32_t first = 99, second = 99;
        KxCollision::triangleRegionCodes(kTriangle, p, {5, 5, 1}, &first, &second);
        EXPECT_EQ(first, KxCollision::barycentricTriangle(kTriangle, p, nullptr, nullptr, nullptr))
            << p.x << ", " << p.y;
        EXPECT_EQ(second, 4u);
    }
}

TEST(DistSqPointTriangle, MeasuresAgainstTheFeatureOfTheRegion)
{
    struct Case {
        KxVector3 point;
        float distSq;
    };
    const Case cases[] = {
        {{1, 1, 5}, 25.0f},  // the face
        {{1, 1, -3}, 9.0f},  // below the face
        {{2, -1, 3}, 10.0f}, // edge p0-p1
        {{-2, 1, 1}, 5.0f},  // edge p2-p0
        {{3, 3, 0}, 2.0f},   // edge p1-p2
        {{-1, -1, 0}, 2.0f}, // vertex p0
        {{6, -1, 0}, 5.0f},  // vertex p1
        {{-1, 6, 0}, 5.0f},  // vertex p2
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(KxCollision::distSqPointTriangle(kTriangle, c.point), c.distSq, 1e-5f);
    }
}

TEST(TriangleDistance, BeyondTwoEdgesOfAnObtuseCornerTheNearestPointIsOnAnEdge)
{
    // The corner p0 is 135°: (−1, −0.2) has both weights w1 and w2 negative, but
    // edge p2-p0 passes 0.85 from it while p0 itself is 1.02 away.
    const KxTriangle obtuse{{0, 0, 0}, {10, 0, 0}, {-1, 1, 0}};
    const KxVector3 beyond{-1, -0.2f, 0};
    ASSERT_EQ(KxCollision::barycentricTriangle(obtuse, beyond, nullptr, nullptr, nullptr), 3u);
    EXPECT_NEAR(KxCollision::distSqPointTriangle(obtuse, beyond), 0.72f, 1e-5f);
    // A segment rising from there: both ends beyond the same two edges.
    float position = NAN;
    EXPECT_NEAR(KxCollision::distSqTriangleSegment(obtuse, {beyond, {-1, -0.2f, 1}}, &position), 0.72f, 1e-5f);
    EXPECT_EQ(position, 0.0f);
}

TEST(DistSqPointTriangle, DegenerateTriangleIsMeasuredAsItsEdges)
{
    const KxTriangle collinear{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}};
    EXPECT_FLOAT_EQ(KxCollision::distSqPointTriangle(collinear, {1, 1, 0}), 1.0f);
    EXPECT_FLOAT_EQ(KxCollision::distSqPointTriangle(collinear, {6, 0, 2}), 8.0f);
}

TEST(DistSqTriangleSegment, FindsCrossingsFacesAndEdges)
{
    const float diagonal = std::sqrt(8.0f);
    struct Case {
        const char* what;
        KxLineSegment segment;
        float distSq, position;
    };
    const Case cases[] = {
        {"crossing the face", {{1, 1, -1}, {1, 1, 3}}, 0.0f, 1.0f},
        // Triple product −0.008 at 0.002 outside edge p0-p1: within −0.01.
        {"crossing just outside an edge", {{2, -0.002f, -1}, {2, -0.002f, 1}}, 0.0f, 1.0f},
        {"crossing further outside", {{2, -0.003f, -1}, {2, -0.003f, 1}}, 9e-6f, 1.0f},
        {"over the face, nearer end p1", {{1, 1, 3}, {2, 1, 2}}, 4.0f, std::sqrt(2.0f)},
        {"parallel over the face", {{1, 1, 2}, {2, 1, 2}}, 4.0f, 0.0f},
        {"beyond two edges, over p0", {{2, -2, 1}, {-2, 2, 1}}, 1.0f, diagonal},
        {"beside edge p1-p2", {{3, 3, -1}, {3, 3, 1}}, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        float position = NAN;
        EXPECT_NEAR(KxCollision::distSqTriangleSegment(kTriangle, c.segment, &position), c.distSq, 1e-6f) << c.what;
        EXPECT_NEAR(position, c.position, 1e-4f) << c.what;
    }
}

TEST(DistSqTriangleSegment, DegenerateShapesAreMeasuredAsPointsAndEdges)
{
    float position = NAN;
    // A segment shorter than √FLT_EPSILON is its point p0.
    EXPECT_NEAR(KxCollision::distSqTriangleSegment(kTriangle, {{1, 1, 2}, {1, 1, 2.0001f}}, &position), 4.0f, 1e-5f);
    EXPECT_EQ(position, 0.0f);
    // A collinear triangle is its edges.
    const KxTriangle collinear{{0, 0, 0}, {2, 0, 0}, {4, 0, 0}};
    EXPECT_NEAR(KxCollision::distSqTriangleSegment(collinear, {{1, -1, 2}, {1, 1, 2}}, &position), 4.0f, 1e-5f);
    EXPECT_NEAR(position, 1.0f, 1e-5f);
}

} // namespace
