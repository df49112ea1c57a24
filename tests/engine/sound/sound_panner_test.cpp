#include "engine/sound/sound_panner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float deg(float d)
{
    return d * kPi / 180.0f;
}

} // namespace

TEST(SoundPanner, DescribedCasesGiveTheirGains)
{
    struct Case {
        uint32_t channels;
        float azimuthDeg;
        std::vector<float> gains;
    };
    const Case cases[] = {
        {2, 180.0f, {0.5f, 0.5f}}, // behind: mirrored to the front
        {2, 45.0f, {1.0f, 0.0f}},  // beyond front left
        {2, -45.0f, {0.0f, 1.0f}},
        {2, 0.0f, {0.5f, 0.5f}},
        {6, 0.0f, {0, 0, 1, 0, 0, 0}},    // centre speaker alone
        {6, 30.0f, {1, 0, 0, 0, 0, 0}},   // on front left
        {6, -110.0f, {0, 0, 0, 0, 0, 1}}, // on surround right
        {6, 180.0f, {0, 0, 0, 0, 0.5f, 0.5f}},
        {8, 180.0f, {0, 0, 0, 0, 0, 0, 0.5f, 0.5f}},
        {8, 150.0f, {0, 0, 0, 0, 0, 0, 1, 0}},
        {4, 0.0f, {0.5f, 0.5f, 0, 0}},
        {4, 180.0f, {0, 0, 0.5f, 0.5f}},
        {3, 10.0f, {0, 0, 0}},
    };
    cSoundPanner panner;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.azimuthDeg);
        std::vector<float> gains(8, -1.0f);
        ASSERT_TRUE(panner.getGainsByAngle(c.channels, deg(c.azimuthDeg), gains.data()));
        for (uint32_t i = 0; i < c.channels; ++i) {
            EXPECT_NEAR(gains[i], c.gains[i], 1e-4) << "channel " << i;
        }
        if (c.channels < 8) {
            EXPECT_EQ(gains[c.channels], -1.0f); // nothing written past the count
        }
    }
    EXPECT_FALSE(panner.getGainsByAngle(2, 0.0f, nullptr));
}

TEST(SoundPanner, PairSharesSumToOneAllAround)
{
    cSoundPanner panner;
    for (uint32_t channels : {2u, 4u, 6u, 8u}) {
        for (int a = -179; a <= 180; a += 7) {
            float gains[8];
            panner.getGainsByAngle(channels, deg(float(a)), gains);
            float sum = 0.0f;
            int used = 0;
            for (uint32_t i = 0; i < channels; ++i) {
                EXPECT_GE(gains[i], 0.0f);
                sum += gains[i];
                used += gains[i] > 0.0f;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-4) << channels << " at " << a;
            EXPECT_LE(used, 2);
            if (channels >= 6) {
                EXPECT_EQ(gains[3], 0.0f); // LFE never panned
            }
        }
    }
}

TEST(SoundPanner, ListenerSpaceAndWorldAxesAndTurn)
{
    cSoundPanner panner;
    // Listener at (10, 0, 0) turned to look down +x (its z axis is world +x).
    KxMatrix44 m(KxVector4{0, 0, -1, 0}, KxVector4{0, 1, 0, 0}, KxVector4{1, 0, 0, 0}, KxVector4{10, 0, 0, 1});
    EXPECT_FALSE(panner.setListener(4, m));
    ASSERT_TRUE(panner.setListener(1, m));
    float gains[2];
    float azimuth = 99.0f;
    // A sound at world (20, 0, 0) lies straight ahead of the listener.
    ASSERT_TRUE(panner.getGains(1, KxVector3{20, 0, 0}, 2, &azimuth, gains, 0.0f));
    EXPECT_NEAR(azimuth, 0.0f, 1e-5);
    EXPECT_NEAR(gains[0], 0.5f, 1e-4);
    // In world axes the same sound lies at +90 degrees: all left.
    ASSERT_TRUE(panner.getGainsFromListener(1, KxVector3{20, 0, 0}, 2, &azimuth, gains, 0.0f));
    EXPECT_NEAR(azimuth, kPi / 2.0f, 1e-5);
    EXPECT_EQ(gains[0], 1.0f);
    // A turn rotates the direction about the vertical axis.
    ASSERT_TRUE(panner.getGains(1, KxVector3{20, 0, 0}, 2, &azimuth, gains, -kPi / 2.0f));
    EXPECT_NEAR(azimuth, -kPi / 2.0f, 1e-5);
    // A sound on the listener itself counts as straight ahead.
    ASSERT_TRUE(panner.getGains(1, KxVector3{10, 0, 0}, 2, &azimuth, gains, 0.0f));
    EXPECT_EQ(azimuth, 0.0f);
    EXPECT_FALSE(panner.getGains(4, KxVector3{}, 2, &azimuth, gains, 0.0f));
    EXPECT_FALSE(panner.getGains(0, KxVector3{}, 2, &azimuth, nullptr, 0.0f));
}

TEST(SoundPanner, SpeakerAngleSettersMoveThePairBoundaries)
{
    cSoundPanner panner;
    float gains[2];
    panner.getGainsByAngle(2, deg(40.0f), gains);
    EXPECT_EQ(gains[0], 1.0f);
    panner.setAngle0(deg(60.0f));
    panner.setAngle1(deg(-60.0f));
    panner.getGainsByAngle(2, deg(40.0f), gains);
    EXPECT_GT(gains[1], 0.0f);
    EXPECT_NEAR(gains[0] + gains[1], 1.0f, 1e-5);
}
