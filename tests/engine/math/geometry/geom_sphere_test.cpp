#include "engine/math/geometry/geom_sphere.h"

#include <gtest/gtest.h>

#include "engine/math/geometry/geom_cylinder.h"

namespace {

KxGeomSphere makeSphere(float x, float y, float z, float r)
{
    return KxGeomSphere({x, y, z, r});
}

TEST(KxGeomSphere, RadiusBelowEpsilonIsDegenerate)
{
    EXPECT_TRUE(makeSphere(0, 0, 0, 0.0f).isDegenerate());
    EXPECT_FALSE(makeSphere(0, 0, 0, 1e-6f).isDegenerate());
}

TEST(KxGeomSphere, HorizontalPlaneTouchCountsExactDistance)
{
    const KxPlaneXZ ground{-2.0f};
    EXPECT_TRUE(makeSphere(0, 3, 0, 1.0f).testPlaneXZ(ground));
    EXPECT_FALSE(makeSphere(0, 3, 0, 0.999f).testPlaneXZ(ground));
    const KxPlane plane{0.0f, 1.0f, 0.0f, -2.0f};
    EXPECT_TRUE(makeSphere(0, 3, 0, 1.0f).testPlane(plane));
    EXPECT_FALSE(makeSphere(0, 3, 0, 0.999f).testPlane(plane));
}

TEST(KxGeomSphere, ScaleIsAboutTheOrigin)
{
    KxGeomSphere s = makeSphere(1, 2, 3, 1);
    s.scale(2.0f);
    EXPECT_EQ(s.mSphere.x, 2.0f);
    EXPECT_EQ(s.mSphere.y, 4.0f);
    EXPECT_EQ(s.mSphere.z, 6.0f);
    EXPECT_EQ(s.mSphere.r, 2.0f);
}

TEST(KxGeomSphere, TransformCoversTheLargestRowScale)
{
    const KxGeomSphere source = makeSphere(1, 1, 1, 0.5f);
    KxMatrix44 m;
    m.setRow(0, {1, 0, 0, 0});
    m.setRow(1, {0, 2, 0, 0});
    m.setRow(2, {0, 0, 3, 0});
    m.setRow(3, {10, 20, 30, 1});
    KxGeomSphere s;
    s.transform(source, m);
    EXPECT_FLOAT_EQ(s.mSphere.r, 1.5f);
    EXPECT_FLOAT_EQ(s.mSphere.x, 11.0f);
    EXPECT_FLOAT_EQ(s.mSphere.y, 22.0f);
    EXPECT_FLOAT_EQ(s.mSphere.z, 33.0f);
}

TEST(KxGeomSphere, CylinderPartnerOnlyThroughTheOperation)
{
    const KxGeomSphere s = makeSphere(0, 1, 0, 1);
    KxGeomCylinder c;
    c.mCylinder = {{0, 0, 0}, {0, 2, 0}, 1.0f};
    EXPECT_FALSE(s.test(c));
    EXPECT_TRUE(s.testCylinder(c.mCylinder));
    EXPECT_TRUE(c.testSphere(s.mSphere));
}

// Tests shared with a box take the sphere in a fixed place; the sphere's
// operations fill the sphere's own record either way.
TEST(KxGeomSphere, ContactRecordDescribesTheSphere)
{
    const KxGeomSphere s = makeSphere(0, 1.5f, 0, 1);
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    KxOBB obb{};
    obb.coord = KxMatrix44::IDENTITY;
    obb.extent = {1, 1, 1};
    for (int i = 0; i < 2; ++i) {
        KxContactInfo out;
        ASSERT_TRUE(i == 0 ? s.contactAABB(box, &out) : s.contactOBB(obb, &out)) << i;
        EXPECT_NEAR(out.normal.y, -1.0f, 1e-5f) << i;
        EXPECT_NEAR(out.point.y, 0.5f, 1e-5f) << i;
        EXPECT_NEAR(out.depth, -0.5f, 1e-5f) << i;
    }
}

TEST(KxGeomSphere, SupportAndBoundsFollowTheRecord)
{
    const KxGeomSphere s = makeSphere(1, 2, 3, 2);
    const KxVector3 p = s.getSupport({0, 0, 1});
    EXPECT_EQ(p.z, 5.0f);
    EXPECT_EQ(p.w, 0.0f);
    KxVector3 min, max;
    s.getAABB(&min, &max);
    EXPECT_EQ(min.x, -1.0f);
    EXPECT_EQ(max.z, 5.0f);
    EXPECT_EQ(s.getBoundingSphere().w, 2.0f);
}

TEST(KxGeomSphere, MarginSupportAddsTheMarginAlongTheUnitDirection)
{
    KxGeomSphere s = makeSphere(0, 0, 0, 1);
    s.setMargin(0.5f);
    // The core support takes the direction as given; the margin its unit length.
    const KxVector3 p = s.getSupportMargin({0, 2, 0});
    EXPECT_FLOAT_EQ(p.y, 2.5f);
    EXPECT_FLOAT_EQ(s.getSupportCoreMargin({0, 0, -1}).z, -1.5f);
}

} // namespace
