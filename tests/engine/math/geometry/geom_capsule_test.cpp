#include "engine/math/geometry/geom_capsule.h"

#include <gtest/gtest.h>

namespace {

KxGeomCapsule makeCapsule(const KxVector3& p0, const KxVector3& p1, float r)
{
    KxGeomCapsule c;
    c.mCapsule = {p0, p1, r};
    return c;
}

TEST(KxGeomCapsule, ScaleDoublesEndPointsAndRadius)
{
    KxGeomCapsule c = makeCapsule({1, 0, 0}, {1, 2, 0}, 0.5f);
    c.scale(2.0f);
    EXPECT_EQ(c.mCapsule.p0.x, 2.0f);
    EXPECT_EQ(c.mCapsule.p1.y, 4.0f);
    EXPECT_EQ(c.mCapsule.r, 1.0f);
}

TEST(KxGeomCapsule, SupportTakesP1OnATie)
{
    const KxGeomCapsule c = makeCapsule({0, 0, 0}, {0, 2, 0}, 0.5f);
    const KxVector3 side = c.getSupport({1, 0, 0});
    EXPECT_EQ(side.x, 0.5f);
    EXPECT_EQ(side.y, 2.0f);
    EXPECT_EQ(c.getSupport({0, -1, 0}).y, -0.5f);
}

TEST(KxGeomCapsule, BoundsAndTransform)
{
    const KxGeomCapsule source = makeCapsule({0, 0, 0}, {0, 2, 0}, 0.5f);
    KxVector3 min, max;
    source.getAABB(&min, &max);
    EXPECT_EQ(min.x, -0.5f);
    EXPECT_EQ(max.y, 2.5f);
    const KxVector4 bound = source.getBoundingSphere();
    EXPECT_EQ(bound.y, 1.0f);
    EXPECT_EQ(bound.w, 1.5f);
    KxMatrix44 m = KxMatrix44::IDENTITY;
    m.setRow(2, {0, 0, 4, 0});
    m.setRow(3, {1, 1, 1, 1});
    KxGeomCapsule c;
    c.transform(source, m);
    EXPECT_EQ(c.mCapsule.r, 2.0f);
    EXPECT_EQ(c.mCapsule.p1.y, 3.0f);
    EXPECT_EQ(c.getCenter().y, 2.0f);
}

TEST(KxGeomCapsule, HorizontalPlanePartnerIsNotServed)
{
    const KxGeomCapsule c = makeCapsule({0, -1, 0}, {0, 1, 0}, 0.5f);
    const KxPlaneXZ ground{0.0f};
    KxContactInfo out;
    EXPECT_FALSE(c.testPlaneXZ(ground));
    EXPECT_FALSE(c.contactPlaneXZ(ground, &out));
    EXPECT_FALSE(c.sweepPlaneXZ(ground, {0, -1, 0}, &out));
    EXPECT_FALSE(c.sweepPlane({0, 1, 0, 0}, {0, -1, 0}, &out));
}

// The box contact takes the box first; the capsule's record is the one filled.
TEST(KxGeomCapsule, BoxContactFillsTheCapsuleRecord)
{
    const KxGeomCapsule c = makeCapsule({0, 1.25f, 0}, {0, 3, 0}, 0.5f);
    KxContactInfo out;
    ASSERT_TRUE(c.contactAABB({{-1, -1, -1}, {1, 1, 1}}, &out));
    EXPECT_NEAR(out.normal.y, -1.0f, 1e-5f);
    EXPECT_NEAR(out.depth, -0.25f, 1e-5f);
}

} // namespace
