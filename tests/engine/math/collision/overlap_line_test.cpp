#include "engine/math/collision/overlap_line.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

constexpr float kTau = FLT_EPSILON;

TEST(ThinOverlap, IdenticalOrTouchingShapesOverlap)
{
    const KxLine line{{0, 0, 0}, {1, 0, 0}};
    const KxLineSegment segment{{0, 0, 0}, {4, 0, 0}};
    const KxRay ray{{0, 0, 0}, {1, 0, 0}};
    EXPECT_TRUE(KxCollision::testLineLine(line, {{5, 0, 0}, {-1, 0, 0}}, kTau));
    EXPECT_TRUE(KxCollision::testSegmentSegment(segment, segment, kTau));
    EXPECT_TRUE(KxCollision::testRayRay(ray, ray, kTau));
    EXPECT_TRUE(KxCollision::testLinePoint(line, {-7, 0, 0}, kTau));
    EXPECT_TRUE(KxCollision::testSegmentPoint(segment, {4, 0, 0}, kTau));
    EXPECT_TRUE(KxCollision::testRayPoint(ray, {0, 0, 0}, kTau));
    EXPECT_FALSE(KxCollision::testSegmentPoint(segment, {4.001f, 0, 0}, kTau));
    EXPECT_FALSE(KxCollision::testRayPoint(ray, {-0.001f, 0, 0}, kTau));
}

TEST(ThinOverlap, SkewLinesAThousandthApartDoNotOverlap)
{
    const KxLine a{{0, 0, 0}, {1, 0, 0}};
    const KxLine b{{0, 0, 0.001f}, {0, 1, 0}};
    EXPECT_FALSE(KxCollision::testLineLine(a, b, kTau));
    // A threshold above d² = 1e-6 lets them touch.
    EXPECT_TRUE(KxCollision::testLineLine(a, b, 2e-6f));
}

TEST(ThinOverlap, BothOrdersOfAPairAgree)
{
    struct Shapes {
        const char* what;
        KxLine line;
        KxLineSegment segment;
        KxRay ray;
    };
    // Each row holds a line, a segment and a ray that either meet or miss.
    const Shapes rows[] = {
        {"all through the origin", {{0, -3, 0}, {0, 1, 0}}, {{-2, 0, 0}, {2, 0, 0}}, {{0, 0, -5}, {0, 0, 1}}},
        {"ray pointing away", {{0, -3, 0}, {0, 1, 0}}, {{-2, 0, 0}, {2, 0, 0}}, {{0, 0, 5}, {0, 0, 1}}},
        {"segment short of the others", {{0, -3, 0}, {0, 1, 0}}, {{1, 0, 0}, {3, 0, 0}}, {{0, 0, -5}, {0, 0, 1}}},
        {"skew", {{0, -3, 1}, {0, 1, 0}}, {{-2, 0, 2}, {2, 0, 2}}, {{0, 5, -5}, {0, 0, 1}}},
    };
    for (const Shapes& r : rows) {
        EXPECT_EQ(KxCollision::testLineWithSegment(r.line, r.segment, kTau),
                  KxCollision::testSegmentLine(r.segment, r.line, kTau))
            << r.what;
        EXPECT_EQ(KxCollision::testLineRay(r.line, r.ray, kTau), KxCollision::testRayLine(r.ray, r.line, kTau))
            << r.what;
        EXPECT_EQ(KxCollision::testSegmentRay(r.segment, r.ray, kTau),
                  KxCollision::testRaySegment(r.ray, r.segment, kTau))
            << r.what;
    }
    // And the answers themselves for the first rows.
    EXPECT_TRUE(KxCollision::testSegmentRay(rows[0].segment, rows[0].ray, kTau));
    EXPECT_TRUE(KxCollision::testLineRay(rows[0].line, rows[0].ray, kTau));
    EXPECT_FALSE(KxCollision::testSegmentRay(rows[1].segment, rows[1].ray, kTau));
    EXPECT_FALSE(KxCollision::testLineWithSegment(rows[2].line, rows[2].segment, kTau));
    EXPECT_TRUE(KxCollision::testLineRay(rows[2].line, rows[2].ray, kTau));
    EXPECT_FALSE(KxCollision::testLineWithSegment(rows[3].line, rows[3].segment, kTau));
}

} // namespace
