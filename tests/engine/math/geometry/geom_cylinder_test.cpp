#include "engine/math/geometry/geom_cylinder.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"

namespace {

KxGeomCylinder makeCylinder(const KxVector3& p0, const KxVector3& p1, float r)
{
    KxGeomCylinder c;
    c.mCylinder = {p0, p1, r};
    return c;
}

TEST(KxGeomCylinder, SupportIsTheEndDiscRim)
{
    const KxGeomCylinder c = makeCylinder({0, 0, 0}, {0, 2, 0}, 1.0f);
    const KxVector3 rim = c.getSupport({1, 1, 0});
    EXPECT_FLOAT_EQ(rim.x, 1.0f);
    EXPECT_FLOAT_EQ(rim.y, 2.0f);
    const KxVector3 top = c.getSupport({0, 1, 0});
    EXPECT_NEAR(top.x, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(top.y, 2.0f);
    EXPECT_EQ(top.w, 0.0f);
}

TEST(KxGeomCylinder, TransformTranslateAndCopy)
{
    const KxGeomCylinder source = makeCylinder({0, 0, 0}, {0, 2, 0}, 1.0f);
    KxMatrix44 m = KxMatrix44::IDENTITY;
    m.setRow(0, {3, 0, 0, 0});
    m.setRow(3, {0, 0, 5, 1});
    KxGeomCylinder c;
    c.transform(source, m);
    EXPECT_EQ(c.mCylinder.r, 3.0f);
    EXPECT_EQ(c.mCylinder.p1.z, 5.0f);
    c.translate({1, 0, 0});
    EXPECT_EQ(c.mCylinder.p0.x, 1.0f);
    KxGeomCylinder copy;
    copy.copy(c);
    EXPECT_EQ(copy.mCylinder.r, 3.0f);
    EXPECT_EQ(copy.getCenter().y, 1.0f);
}

TEST(KxGeomCylinder, PointAndBoxOverlap)
{
    const KxGeomCylinder c = makeCylinder({0, 0, 0}, {0, 2, 0}, 1.0f);
    EXPECT_TRUE(c.testPoint({0.5f, 1.0f, 0.0f}));
    EXPECT_FALSE(c.testPoint({0.0f, 2.5f, 0.0f}));
    EXPECT_TRUE(c.testAABB({{0.5f, 0.5f, -0.1f}, {3, 1, 0.1f}}));
    EXPECT_FALSE(c.testAABB({{1.5f, 0, 0}, {3, 1, 1}}));
}

TEST(KxGeomCylinder, PointContactHandsOnAFreshRecord)
{
    const KxGeomCylinder c = makeCylinder({0, 0, 0}, {0, 2, 0}, 1.0f);
    KxContactInfo out;
    out.depth = -5.0f;
    out.travelled = 9.0f;
    const bool inside = c.contactPoint({0.5f, 1.0f, 0.0f}, &out);
    EXPECT_TRUE(inside);
    EXPECT_EQ(out.travelled, 0.0f);
    EXPECT_TRUE(c.contactPoint({0.5f, 1.0f, 0.0f}, nullptr));
}

TEST(KxGeomCylinder, OnlyCalledDirectly)
{
    const KxGeomCylinder c = makeCylinder({0, 0, 0}, {0, 2, 0}, 1.0f);
    const KxGeomSphere s(KxSphere{0, 1, 0, 0.5f});
    EXPECT_FALSE(s.test(c));
    EXPECT_TRUE(c.test(s));
    KxContactInfo out;
    EXPECT_TRUE(c.contact(s, &out));
    EXPECT_FALSE(c.contactAABB({{-1, -1, -1}, {1, 1, 1}}, &out));
    EXPECT_FALSE(c.sweep(s, {1, 0, 0}, &out));
}

// The triangle and the cylinder share one test that takes the cylinder first.
TEST(KxGeomCylinder, TriangleTestAgreesFromEitherShape)
{
    const KxGeomCylinder c = makeCylinder({0, 0, 0}, {0, 2, 0}, 1.0f);
    const KxTriangle through{{-2, 1, -2}, {2, 1, -2}, {0, 1, 2}};
    const KxTriangle beside{{3, 1, -2}, {5, 1, -2}, {4, 1, 2}};
    EXPECT_TRUE(c.testTriangle(through));
    EXPECT_FALSE(c.testTriangle(beside));
    KxGeomTriangle t;
    t.mTriangle = through;
    EXPECT_TRUE(t.testCylinder(c.mCylinder));
    t.mTriangle = beside;
    EXPECT_FALSE(t.testCylinder(c.mCylinder));
}

} // namespace
