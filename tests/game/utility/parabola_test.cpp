#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/framework/coord.h"
#include "game/utility/parabola.h"

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

// Where a throw of speed v is after t seconds under the game's gravity.
KxVector3 flown(const KxVector3& v, float t)
{
    return {v.x * t, v.y * t - 0.5f * cParabola::kGravity * t * t, v.z * t};
}

TEST(Parabola, LevelThrowAtFortyFiveDegrees)
{
    const cParabola::ThrowSolution s = cParabola::solveThrow({0.0f, 0.0f, 500.0f}, 45.0f * kDeg);
    EXPECT_NEAR(s.mSpeed.length(), 606.4f, 0.1f);
    EXPECT_NEAR(s.mSpeed.y, s.mSpeed.z, 0.01f);
    EXPECT_NEAR(s.mSpeed.x, 0.0f, 1e-3f);
    EXPECT_NEAR(s.mTime, 1.166f, 0.001f);
}

// Every solved throw passes through its target at the flight time, whatever
// the heading, and an angle below the target's elevation is raised.
TEST(Parabola, SolvedThrowsReachTheirTargets)
{
    const struct {
        KxVector3 offset;
        float angle;
    } cases[] = {
        {{300.0f, 0.0f, 0.0f}, 30.0f * kDeg},    {{-200.0f, 50.0f, -350.0f}, 40.0f * kDeg},
        {{100.0f, 100.0f, 0.0f}, 0.0f},          {{0.0f, -200.0f, -400.0f}, -60.0f * kDeg},
        {{120.0f, -30.0f, 90.0f}, 70.0f * kDeg},
    };
    for (const auto& c : cases) {
        const cParabola::ThrowSolution s = cParabola::solveThrow(c.offset, c.angle);
        ASSERT_GT(s.mTime, 0.0f) << c.offset.x << " " << c.offset.z;
        const KxVector3 at = flown(s.mSpeed, s.mTime);
        EXPECT_NEAR(at.x, c.offset.x, 0.05f) << c.offset.x << " " << c.offset.z;
        EXPECT_NEAR(at.y, c.offset.y, 0.05f) << c.offset.x << " " << c.offset.z;
        EXPECT_NEAR(at.z, c.offset.z, 0.05f) << c.offset.x << " " << c.offset.z;
    }
}

TEST(Parabola, UnreachableThrowsHaveNoSpeed)
{
    const struct {
        KxVector3 offset;
        float angle;
    } cases[] = {
        {{0.0f, 300.0f, 0.0f}, 45.0f * kDeg}, // straight above
        {{0.0f, 0.0f, 0.0f}, 45.0f * kDeg},
        {{0.0f, 0.0f, 100.0f}, 90.0f * kDeg}, // straight up never lands ahead
    };
    for (const auto& c : cases) {
        const cParabola::ThrowSolution s = cParabola::solveThrow(c.offset, c.angle);
        EXPECT_EQ(s.mSpeed.lengthSq(), 0.0f) << c.offset.y << " " << c.angle;
    }
}

TEST(Parabola, SetupAimsAndAddsTheExtraSpeed)
{
    cParabola parabola;
    parabola.mThrowSet = cParabola::kThrowAimOffset;
    parabola.mThrowTar = {510.0f, 0.0f, 0.0f};
    parabola.mThrowAng = 45.0f * kDeg;
    parabola.mThrowDist = {0.0f, 5.0f, 10.0f}; // forward along the throw
    parabola.mBaseSpeed = {0.0f, 0.0f, 1.0f};
    parabola.mRno = 2;
    parabola.setup({10.0f, 0.0f, 0.0f}, KxQuaternion::IDENTITY);
    EXPECT_EQ(parabola.mThrowSet, 0u);
    EXPECT_EQ(parabola.mRno, 0);
    EXPECT_NEAR(parabola.mThrowDist.x, 10.0f, 1e-4f) << "turned to the throw's heading";
    EXPECT_NEAR(parabola.mThrowDist.z, 0.0f, 1e-4f);
    const float v = std::sqrt(500.0f * cParabola::kGravity);
    EXPECT_NEAR(parabola.mMoveSpd.x, v * std::cos(45.0f * kDeg) + 10.0f, 0.05f);
    EXPECT_NEAR(parabola.mMoveSpd.y, v * std::sin(45.0f * kDeg) + 5.0f, 0.05f);
    EXPECT_NEAR(parabola.mMoveSpd.z, 1.0f, 1e-3f);
    EXPECT_NEAR(parabola.mEstTime, 1.166f, 0.001f);
    EXPECT_FLOAT_EQ(parabola.mPos.x, 10.0f);

    // Other values leave the speed to the owner.
    cParabola plain;
    plain.mMoveSpd = {1.0f, 2.0f, 3.0f};
    plain.setup({}, KxQuaternion::IDENTITY);
    EXPECT_FLOAT_EQ(plain.mMoveSpd.y, 2.0f);
}

class PbTestParent : public uCoord {
    KX_DTI_DECLARE(PbTestParent)
};
KX_DTI_DEFINE(PbTestParent, uCoord, 0, 0)

TEST(Parabola, AttachedSetupKeepsAPoseLocalToTheParent)
{
    PbTestParent parent;
    parent.mPos = {100.0f, 0.0f, 0.0f};
    parent.setAngle({0.0f, 90.0f * kDeg, 0.0f});
    parent.updateLocalMatrix();
    parent.updateWorldMatrix();
    cParabola parabola;
    parabola.attach(&parent, cParabola::kNoJoint);
    const KxVector3 world{100.0f, 20.0f, 30.0f};
    parabola.setup(world, parent.mQuat);
    const KxVector3 back = parent.getWorldMatrix(cParabola::kNoJoint).transformPoint(parabola.mPos);
    EXPECT_NEAR(back.x, world.x, 1e-3f);
    EXPECT_NEAR(back.y, world.y, 1e-3f);
    EXPECT_NEAR(back.z, world.z, 1e-3f);
    EXPECT_NEAR(std::abs(parabola.mQuat.w), 1.0f, 1e-5f) << "the parent's own rotation is local identity";
    EXPECT_FLOAT_EQ(parabola.mWorldPos.z, 30.0f);
}

} // namespace
