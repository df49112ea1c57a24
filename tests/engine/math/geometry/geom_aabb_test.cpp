#include "engine/math/geometry/geom_aabb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KxGeomAABB makeBox(const KxVector3& min, const KxVector3& max)
{
    KxGeomAABB box;
    box.mAABB = {min, max};
    return box;
}

TEST(KxGeomAABB, SharedFaceOverlapsAndTheNextFloatDoesNot)
{
    const KxGeomAABB a = makeBox({0, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(a.testAABB({{1, 0, 0}, {2, 1, 1}}));
    const float beyond = std::nextafter(1.0f, 2.0f);
    EXPECT_FALSE(a.testAABB({{beyond, 0, 0}, {2, 1, 1}}));
    EXPECT_FALSE(a.testAABB({{0, 0, beyond}, {1, 1, 2}}));
}

TEST(KxGeomAABB, PointOnAFaceIsInside)
{
    const KxGeomAABB a = makeBox({0, 0, 0}, {1, 1, 1});
    EXPECT_TRUE(a.testPoint({1.0f, 0.5f, 0.5f}));
    EXPECT_TRUE(a.testPoint({0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(a.testPoint({0.5f, std::nextafter(1.0f, 2.0f), 0.5f}));
}

TEST(KxGeomAABB, TransformAndScaleLeaveTheBox)
{
    const KxGeomAABB source = makeBox({5, 5, 5}, {6, 6, 6});
    KxGeomAABB a = makeBox({0, 0, 0}, {1, 2, 3});
    KxMatrix44 m = KxMatrix44::IDENTITY;
    m.setRow(3, {10, 10, 10, 1});
    a.transform(source, m);
    a.scale(3.0f);
    EXPECT_EQ(a.mAABB.maxpos.y, 2.0f);
    EXPECT_EQ(a.mAABB.minpos.x, 0.0f);
    a.translate({1, 1, 1});
    EXPECT_EQ(a.mAABB.maxpos.z, 4.0f);
}

TEST(KxGeomAABB, SupportTakesMaxOnlyForPositiveComponents)
{
    const KxGeomAABB a = makeBox({-1, -2, -3}, {1, 2, 3});
    const KxVector3 p = a.getSupport({0, 1, 0});
    EXPECT_EQ(p.x, -1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, -3.0f);
    const KxVector4 bound = a.getBoundingSphere();
    EXPECT_FLOAT_EQ(bound.w, std::sqrt(14.0f));
}

// The sphere contact takes the sphere first; the box's operation still fills
// the box's record.
TEST(KxGeomAABB, SphereContactFillsTheBoxRecord)
{
    const KxGeomAABB a = makeBox({-1, -1, -1}, {1, 1, 1});
    KxContactInfo out;
    ASSERT_TRUE(a.contactSphere({0, 1.5f, 0, 1}, &out));
    EXPECT_NEAR(out.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(out.point.y, 1.0f, 1e-5f);
}

TEST(KxGeomAABB, MovingBoxStopsAtTheSphere)
{
    const KxGeomAABB a = makeBox({-1, -1, -1}, {1, 1, 1});
    KxContactInfo out;
    ASSERT_TRUE(a.sweepSphere({5, 0, 0, 1}, {4, 0, 0}, &out));
    EXPECT_NEAR(out.travelled, 3.0f, 1e-3f);
    EXPECT_FALSE(a.sweepSphere({5, 0, 0, 1}, {1, 0, 0}, &out));
}

} // namespace
