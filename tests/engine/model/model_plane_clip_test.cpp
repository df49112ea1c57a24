#include <gtest/gtest.h>

#include <cmath>

#include "engine/model/model_plane_clip.h"

namespace {

void place(uModelPlaneClip& unit, const KxVector3& at)
{
    unit.mPos = at;
    unit.updateLocalMatrix();
    unit.updateWorldMatrix();
}

TEST(ModelPlaneClip, PlaneFollowsTheModelOnlyWhileClipping)
{
    uModelPlaneClip unit;
    EXPECT_EQ(unit.getPlaneNormal().y, 1.0f);
    EXPECT_TRUE(std::signbit(unit.getPlaneDistance())) << "starts at -0";

    place(unit, {0, 3, 0});
    unit.setPlaneOffset({0, 1, 0});
    EXPECT_FLOAT_EQ(unit.getPlaneDistance(), -4.0f) << "the offset takes effect at once";

    // Off: moves leave the plane where it was.
    unit.mPos = {0, 10, 0};
    unit.move();
    EXPECT_FLOAT_EQ(unit.getPlaneDistance(), -4.0f);
    // The normal alone keeps d until a move with clipping on.
    unit.setPlaneNormal({3, 0, 4});
    EXPECT_FLOAT_EQ(unit.getPlaneNormal().x, 0.6f);
    EXPECT_FLOAT_EQ(unit.getPlaneNormal().z, 0.8f);
    EXPECT_FLOAT_EQ(unit.getPlaneDistance(), -4.0f);
    unit.mEnableClip = true;
    unit.mPos = {5, 10, 5};
    unit.move();
    // (world position + offset) . normal = 5 * 0.6 + 5 * 0.8.
    EXPECT_FLOAT_EQ(unit.getPlaneDistance(), -7.0f);
}

TEST(ModelPlaneClip, NormalsShorterThanEpsilonAreStoredAsGiven)
{
    uModelPlaneClip unit;
    const KxVector3 tiny{1e-8f, 0, 0};
    unit.setPlaneNormal(tiny);
    EXPECT_EQ(unit.getPlaneNormal().x, 1e-8f);
    unit.setPlaneNormal({0, 0, 2.0f * 1.1920929e-7f});
    EXPECT_FLOAT_EQ(unit.getPlaneNormal().z, 1.0f);
}

} // namespace
