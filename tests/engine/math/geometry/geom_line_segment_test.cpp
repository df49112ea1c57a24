#include "engine/math/geometry/geom_line_segment.h"

#include <gtest/gtest.h>

namespace {

KxGeomLineSegment makeSegment(const KxVector3& p0, const KxVector3& p1)
{
    KxGeomLineSegment s;
    s.mLineSegment = {p0, p1};
    return s;
}

TEST(KxGeomLineSegment, CoincidentEndsAreDegenerate)
{
    const KxGeomLineSegment s = makeSegment({1, 1, 1}, {1, 1, 1});
    EXPECT_TRUE(s.isDegenerate());
    EXPECT_EQ(s.getBoundingSphere().w, 0.0f);
    EXPECT_FALSE(makeSegment({0, 0, 0}, {0, 0, 0.001f}).isDegenerate());
}

TEST(KxGeomLineSegment, PerpendicularSupportIsP1)
{
    const KxGeomLineSegment s = makeSegment({0, 0, 0}, {0, 2, 0});
    EXPECT_EQ(s.getSupport({1, 0, 0}).y, 2.0f);
    EXPECT_EQ(s.getSupport({0, -1, 0}).y, 0.0f);
}

TEST(KxGeomLineSegment, ScaleLeavesTheSegment)
{
    KxGeomLineSegment s = makeSegment({1, 2, 3}, {4, 5, 6});
    s.scale(2.0f);
    EXPECT_EQ(s.mLineSegment.p1.x, 4.0f);
    s.translate({1, 0, 0});
    EXPECT_EQ(s.mLineSegment.p0.x, 2.0f);
}

struct PlaneSweepCase {
    KxVector3 p0, p1;
    bool hit;
    float normalY;
    float travelled;
};

TEST(KxGeomLineSegment, SweepAgainstAPlane)
{
    const KxPlane ground{0.0f, 1.0f, 0.0f, 0.0f};
    const PlaneSweepCase cases[] = {
        {{0, 1, 0}, {0, -1, 0}, true, -1.0f, 1.0f}, {{0, -1, 0}, {0, 1, 0}, true, 1.0f, 1.0f},
        {{0, 2, 0}, {0, -2, 0}, true, -1.0f, 2.0f}, {{-1, 0, 0}, {1, 0, 0}, false, 0, 0}, // lies in the plane
        {{0, 3, 0}, {0, 1, 0}, false, 0, 0},                                              // ends short of it
    };
    for (const PlaneSweepCase& c : cases) {
        KxContactInfo out;
        // The displacement plays no part: the segment is the path.
        const bool hit = makeSegment(c.p0, c.p1).sweepPlane(ground, {9, 9, 9}, &out);
        ASSERT_EQ(hit, c.hit) << c.p0.y;
        if (!hit)
            continue;
        EXPECT_NEAR(out.point.y, 0.0f, 1e-6f);
        EXPECT_EQ(out.normal.y, c.normalY);
        EXPECT_NEAR(out.travelled, c.travelled, 1e-6f);
        EXPECT_TRUE(out.hit);
    }
}

TEST(KxGeomLineSegment, ContactRecordCarriesOnlyThePosition)
{
    const KxGeomLineSegment s = makeSegment({-2, 0, 0}, {2, 0, 0});
    KxContactInfo out;
    out.point = {7, 7, 7};
    ASSERT_TRUE(s.contactSphere({1, 0.5f, 0, 1}, &out));
    EXPECT_EQ(out.point.x, 0.0f);
    EXPECT_EQ(out.normal.y, 0.0f);
    EXPECT_EQ(out.depth, 0.0f);
    EXPECT_GT(out.travelled, 0.0f);
    EXPECT_TRUE(out.hit);

    ASSERT_TRUE(s.contactPoint({0.5f, 0, 0}, &out));
    EXPECT_NEAR(out.travelled, 2.5f, 1e-6f);
    EXPECT_FALSE(s.contactPoint({0.5f, 0.1f, 0}, &out));
    EXPECT_FALSE(out.hit);

    ASSERT_TRUE(s.contactLineSegment({{1, -1, 0}, {1, 1, 0}}, &out));
    EXPECT_NEAR(out.travelled, 3.0f, 1e-5f);
}

} // namespace

// The segment keeps the base's centre, whatever its end points.
TEST(KxGeomLineSegment, CentreIsTheZeroVector)
{
    KxGeomLineSegment segment;
    segment.mLineSegment = {{4, 1, 0}, {6, 1, 0}};
    const KxVector3 centre = segment.getCenter();
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
}
