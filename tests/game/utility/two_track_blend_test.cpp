#include <gtest/gtest.h>

#include "game/utility/two_track_blend.h"

namespace {

constexpr float kPi = 3.14159265358979f;

float easeSquare(float t)
{
    return t * t;
}

TEST(TwoTrackBlend, RelativeSamplesAddUpToTheWholeMove)
{
    cTwoTrackBlend blend;
    EXPECT_EQ(blend.getState(), cTwoTrackBlend::IDLE);
    EXPECT_FALSE(blend.isRunning());
    EXPECT_EQ(blend.sampleRelative(0).x, 0.0f) << "idle: no move";

    blend.setTrack(0, {0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, -8.0f}, 1.0f);
    blend.setTrack(1, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.5f, easeSquare);
    EXPECT_EQ(blend.getState(), cTwoTrackBlend::FIRST_SET | cTwoTrackBlend::SECOND_SET);
    KxVector3 moved;
    KxVector3 moved2;
    // An action reads each frame's share while the blend runs.
    int frames = 0;
    while (blend.isRunning()) {
        const bool second = blend.sample(1).x < 1.0f;
        blend.advance(0.2f);
        moved += blend.sampleRelative(0);
        if (second)
            moved2 += blend.sampleRelative(1);
        ++frames;
    }
    EXPECT_EQ(frames, 5);
    EXPECT_NEAR(moved.x, 4.0f, 1e-5f);
    EXPECT_NEAR(moved.z, -8.0f, 1e-5f);
    EXPECT_NEAR(moved2.x, 1.0f, 1e-5f);
    EXPECT_FALSE(blend.isRunning());
    // Eased in the middle: a quarter at half time.
    cTwoTrackBlend eased;
    eased.setTrack(0, {0.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 0.0f}, 1.0f, easeSquare);
    eased.advance(0.5f);
    EXPECT_FLOAT_EQ(eased.sample(0).x, 2.0f);
    EXPECT_TRUE(eased.isRunning());
}

TEST(TwoTrackBlend, TinyDurationsJumpToTheEndAndAnglesTakeTheShortWay)
{
    cTwoTrackBlend blend;
    blend.setTrack(0, {1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}, 1e-8f);
    EXPECT_FLOAT_EQ(blend.sample(0).x, 2.0f);
    blend.setTrack(1, {kPi - 0.1f, 0.0f, INFINITY}, {-kPi + 0.1f, 0.0f, 3.0f}, 1.0f, nullptr, true);
    blend.advance(0.5f);
    EXPECT_NEAR(blend.sample(1).x, kPi, 1e-5f) << "through pi, not back through 0";
    EXPECT_EQ(blend.getState(), cTwoTrackBlend::FIRST_SET | cTwoTrackBlend::SECOND_SET);
}

} // namespace
