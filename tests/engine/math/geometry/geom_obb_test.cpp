#include "engine/math/geometry/geom_obb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KxOBB makeRecord(const KxVector3& centre, const KxVector3& extent)
{
    KxOBB box{};
    box.coord = KxMatrix44::IDENTITY;
    box.coord.setRow(3, {centre, 1.0f});
    box.extent = extent;
    return box;
}

TEST(KxGeomOBB, UniformScaleMovesIntoTheExtent)
{
    KxOBB record = makeRecord({1, 0, 0}, {1, 2, 3});
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    record.coord.setRow(0, {c, s, 0, 0});
    record.coord.setRow(1, {-s, c, 0, 0});
    const KxGeomOBB source(record);
    KxMatrix44 m = KxMatrix44::IDENTITY;
    for (int row = 0; row < 3; ++row)
        m.setRow(row, m.getRow(row) * 2.0f);
    m.setRow(3, {0, 5, 0, 1});
    KxGeomOBB box;
    box.transform(source, m);
    EXPECT_FLOAT_EQ(box.mOBB.extent.x, 2.0f);
    EXPECT_FLOAT_EQ(box.mOBB.extent.y, 4.0f);
    EXPECT_FLOAT_EQ(box.mOBB.extent.z, 6.0f);
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(box.mOBB.coord.getRow(row).length(), 1.0f, 1e-6f) << row;
    // The centre moves as a point of the matrix.
    const KxVector3 centre = box.getCenter();
    EXPECT_FLOAT_EQ(centre.x, 2.0f);
    EXPECT_FLOAT_EQ(centre.y, 5.0f);
}

TEST(KxGeomOBB, CollapsedMatrixAxisGivesZeroExtent)
{
    const KxGeomOBB source(makeRecord({0, 0, 0}, {1, 1, 1}));
    KxMatrix44 m = KxMatrix44::IDENTITY;
    m.setRow(1, {0, 0, 0, 0});
    KxGeomOBB box;
    box.transform(source, m);
    EXPECT_EQ(box.mOBB.extent.y, 0.0f);
    EXPECT_FALSE(std::isnan(box.mOBB.coord.m[1][1]));
}

TEST(KxGeomOBB, ZeroDirectionSupportIsThePositiveCorner)
{
    const KxGeomOBB box(makeRecord({1, 2, 3}, {1, 2, 3}));
    const KxVector3 p = box.getSupport({0, 0, 0});
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 4.0f);
    EXPECT_EQ(p.z, 6.0f);
    const KxVector3 q = box.getSupport({-1, 0, 0});
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f); // a zero component takes the negative half size
}

TEST(KxGeomOBB, ScaleKeepsCentreAndAxes)
{
    KxGeomOBB box(makeRecord({1, 2, 3}, {1, 2, 3}));
    box.scale(2.0f);
    EXPECT_EQ(box.mOBB.extent.z, 6.0f);
    EXPECT_EQ(box.getCenter().y, 2.0f);
    EXPECT_EQ(box.mOBB.coord.m[0][0], 1.0f);
}

TEST(KxGeomOBB, BoundsOfATurnedBox)
{
    KxOBB record = makeRecord({0, 0, 0}, {1, 1, 1});
    const float h = std::sqrt(0.5f);
    record.coord.setRow(0, {h, h, 0, 0});
    record.coord.setRow(1, {-h, h, 0, 0});
    const KxGeomOBB box(record);
    KxVector3 min, max;
    box.getAABB(&min, &max);
    EXPECT_NEAR(max.x, 2.0f * h, 1e-6f);
    EXPECT_NEAR(min.y, -2.0f * h, 1e-6f);
    EXPECT_NEAR(max.z, 1.0f, 1e-6f);
    EXPECT_NEAR(box.getBoundingSphere().w, std::sqrt(3.0f), 1e-6f);
}

TEST(KxGeomOBB, BoxContactTakesTheAxisAlignedBoxFirst)
{
    const KxGeomOBB box(makeRecord({0, 1.5f, 0}, {1, 1, 1}));
    KxContactInfo out;
    ASSERT_TRUE(box.contactAABB({{-1, -1, -1}, {1, 1, 1}}, &out));
    EXPECT_NEAR(out.normal.y, -1.0f, 1e-5f);
    EXPECT_FALSE(box.sweepSphere({0, 0, 0, 1}, {1, 0, 0}, &out));
    EXPECT_FALSE(box.testPlaneXZ({0.0f}));
}

} // namespace
