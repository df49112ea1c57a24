#include "engine/math/collision/contact_info.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

TEST(KxContactInfo, ResetKeepsPointAndNormalAndClearsTheRest)
{
    KxContactInfo info;
    EXPECT_EQ(info.depth, FLT_MAX);
    info.point = {1, 2, 3};
    info.normal = {0, 1, 0};
    info.point.w = 4.0f;
    info.normal.w = 5.0f;
    info.depth = -0.5f;
    info.travelled = 2.0f;
    info.hit = true;
    info.reset();
    EXPECT_EQ(info.point.x, 1.0f);
    EXPECT_EQ(info.normal.y, 1.0f);
    EXPECT_EQ(info.point.w, 0.0f);
    EXPECT_EQ(info.normal.w, 0.0f);
    EXPECT_EQ(info.depth, FLT_MAX);
    EXPECT_EQ(info.travelled, 0.0f);
    EXPECT_FALSE(info.hit);
}

// The assignment and copyFrom: every field, and 0 in both fourth floats
// whatever the source holds there.
TEST(KxContactInfo, CopyZeroesBothFourthFloats)
{
    KxContactInfo src;
    src.point = {1, 2, 3};
    src.normal = {0, 0, 1};
    src.point.w = 9.0f;
    src.normal.w = 9.0f;
    src.depth = -0.25f;
    src.travelled = 3.0f;
    src.hit = true;
    KxContactInfo assigned, copied;
    assigned = src;
    copied.copyFrom(src);
    for (const KxContactInfo* dst : {&assigned, &copied}) {
        EXPECT_EQ(dst->point.z, 3.0f);
        EXPECT_EQ(dst->normal.z, 1.0f);
        EXPECT_EQ(dst->point.w, 0.0f);
        EXPECT_EQ(dst->normal.w, 0.0f);
        EXPECT_EQ(dst->depth, -0.25f);
        EXPECT_EQ(dst->travelled, 3.0f);
        EXPECT_TRUE(dst->hit);
    }
}

TEST(KxContactInfo, SetWritesEveryFieldAndReturnsTheHitFlag)
{
    KxContactInfo info;
    KxVector3 point{1, 2, 3};
    KxVector3 normal{0, 1, 0};
    point.w = 7.0f; // a caller's stray fourth float is not copied
    normal.w = 7.0f;
    EXPECT_TRUE(info.set(point, normal, -0.5f, 2.0f, true));
    EXPECT_EQ(info.point.y, 2.0f);
    EXPECT_EQ(info.normal.y, 1.0f);
    EXPECT_EQ(info.point.w, 0.0f);
    EXPECT_EQ(info.normal.w, 0.0f);
    EXPECT_EQ(info.depth, -0.5f);
    EXPECT_EQ(info.travelled, 2.0f);
    EXPECT_FALSE(info.set(point, normal, 1.0f, 0.0f, false));
    EXPECT_FALSE(info.hit);
}

} // namespace
