#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/math/matrix44.h"
#include "game/utility/interp.h"

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

// The wrapped difference of two angles in radians.
float angleGap(float a, float b)
{
    return std::remainder(a - b, 2.0f * std::numbers::pi_v<float>);
}

TEST(Interp, ZeroDurationGivesTheEndPoseAtOnce)
{
    cInterp interp;
    interp.start(0.0f, {4.0f, 5.0f, 6.0f}, {0.0f, 30.0f * kDeg, 0.0f}, {1.0f, 2.0f, 3.0f}, {});
    KxVector3 pos;
    float yaw = 0.0f;
    EXPECT_TRUE(interp.updateBy(0.0f, &pos, &yaw));
    EXPECT_FLOAT_EQ(pos.x, 4.0f);
    EXPECT_FLOAT_EQ(pos.z, 6.0f);
    EXPECT_NEAR(yaw, 30.0f * kDeg, 1e-5f);
}

TEST(Interp, RateGivesThePoseOnTheWay)
{
    cInterp interp;
    interp.start(2.0f, {10.0f, 0.0f, 0.0f}, {}, {}, {});
    KxVector3 pos;
    KxVector3 angles;
    EXPECT_FALSE(interp.setRate(0.5f, &pos, &angles));
    EXPECT_FLOAT_EQ(pos.x, 5.0f);
    EXPECT_FLOAT_EQ(interp.getElapsed(), 1.0f);
    // A share beyond 1 is used as it is until the time is up.
    interp.start(2.0f, {10.0f, 0.0f, 0.0f}, {}, {}, {});
    EXPECT_FALSE(interp.evaluate(1.5f, &pos, &angles));
    EXPECT_FLOAT_EQ(pos.x, 15.0f);
    float yaw = 0.0f;
    EXPECT_FALSE(interp.updateBy(1.5f, &pos, &yaw));
    EXPECT_FLOAT_EQ(pos.x, 7.5f);
    EXPECT_TRUE(interp.updateBy(1.0f, &pos, &yaw));
    EXPECT_FLOAT_EQ(pos.x, 10.0f);
    EXPECT_FLOAT_EQ(interp.getElapsed(), 2.0f);
}

// Rotations 350 and 10 degrees about Y meet at 0 on the short way round.
TEST(Interp, TurnsTheShorterWay)
{
    const struct {
        float from;
        float to;
        float half;
    } cases[] = {
        {350.0f, 10.0f, 0.0f},
        {10.0f, 350.0f, 0.0f},
        {170.0f, -170.0f, 180.0f},
        {0.0f, 90.0f, 45.0f},
    };
    for (const auto& c : cases) {
        cInterp interp;
        interp.startYaw(1.0f, {}, c.to * kDeg, {}, c.from * kDeg);
        KxVector3 angles;
        interp.setRate(0.5f, nullptr, &angles);
        EXPECT_NEAR(angleGap(angles.y, c.half * kDeg), 0.0f, 1e-4f) << c.from << " -> " << c.to;
        interp.setRate(0.25f, nullptr, &angles);
        const float quarter = c.from + std::remainder(c.to - c.from, 360.0f) * 0.25f;
        // Normalised linear interpolation runs close to the even turn.
        EXPECT_NEAR(angleGap(angles.y, quarter * kDeg), 0.0f, 0.02f) << c.from << " -> " << c.to;
    }
}

// Full Euler triples come back as the same rotation at both ends.
TEST(Interp, EndsKeepTheirRotation)
{
    const KxVector3 start{0.3f, -1.1f, 0.7f};
    const KxVector3 end{-0.4f, 2.5f, -0.2f};
    cInterp interp;
    interp.start(1.0f, {}, end, {}, start);
    KxVector3 angles;
    interp.setRate(0.0f, nullptr, &angles);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(angleGap(angles[i], start[i]), 0.0f, 1e-4f) << i;
    const KxVector3 last = interp.getEndAngles();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(angleGap(last[i], end[i]), 0.0f, 1e-4f) << i;
}

} // namespace
