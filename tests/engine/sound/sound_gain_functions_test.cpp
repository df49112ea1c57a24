#include "engine/sound/sound_gain_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(SoundGainFunctions, SpreadCentreMovesTheDroppedCentreTowardsTheLouderSide)
{
    struct Case {
        const char* name;
        uint32_t layout;
        float keep;
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {"keep all", 6, 1.0f, {0.6f, 0.2f, 0.2f}, {0.6f, 0.2f, 0.2f}},
        {"even split", 6, 0.0f, {0.3f, 0.3f, 0.4f}, {0.5f, 0.5f, 0.0f}},
        // L 0.7, R 0.3: the right weight is ((0.3 - 0.25)·4)² + 1) / 4 = 0.26.
        {"louder left", 8, 0.0f, {0.6f, 0.2f, 0.2f}, {0.748f, 0.252f, 0.0f}},
        // L 0.1, R 0.9: the left weight is √(0.4) / 4.
        {"quiet left",
         6,
         0.5f,
         {0.0f, 0.8f, 0.2f},
         {0.1f * std::sqrt(0.4f) / 4, 0.8f + 0.1f * (1 - std::sqrt(0.4f) / 4), 0.1f}},
        {"stereo untouched", 2, 0.0f, {0.6f, 0.2f, 0.2f}, {0.6f, 0.2f, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float lcr[3] = {c.in[0], c.in[1], c.in[2]};
        EXPECT_TRUE(spreadCentre(c.layout, lcr, c.keep));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(lcr[i], c.out[i], 1e-5f);
        }
    }
    EXPECT_FALSE(spreadCentre(6, nullptr, 0.0f));
}

TEST(SoundGainFunctions, BlendTowardDiffuseUsesTheTableOfTheChannelCount)
{
    const std::vector<std::vector<float>> tables = {
        {0.5f, 0.5f},
        {1.0f / 6, 1.0f / 6, 1.0f / 6, 0.0f, 0.25f, 0.25f},
        {1.0f / 9, 1.0f / 9, 1.0f / 9, 0.0f, 1.0f / 6, 1.0f / 6, 1.0f / 6, 1.0f / 6},
    };
    for (const std::vector<float>& table : tables) {
        SCOPED_TRACE(table.size());
        float sum = 0.0f;
        for (float v : table) {
            sum += v;
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        std::vector<float> gains(table.size(), 1.0f);
        EXPECT_TRUE(blendTowardDiffuse(0.0f, 2.0f, uint32_t(table.size()), gains.data()));
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_FLOAT_EQ(gains[i], table[i]);
        }
        std::fill(gains.begin(), gains.end(), 1.0f);
        EXPECT_TRUE(blendTowardDiffuse(1.0f, 4.0f, uint32_t(table.size()), gains.data()));
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_FLOAT_EQ(gains[i], table[i] * 0.75f + 0.25f);
        }
    }
    float gains[2] = {0.3f, 0.7f};
    EXPECT_TRUE(blendTowardDiffuse(1.0f, 0.0f, 2, gains));
    EXPECT_FLOAT_EQ(gains[0], 0.3f);
    EXPECT_FALSE(blendTowardDiffuse(1.0f, 2.0f, 2, nullptr));
}

TEST(SoundGainFunctions, AmplitudeAndSanitising)
{
    float gains[8] = {0.25f, 1.0f, 0.0f, 4.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(powerToAmplitude(4, gains));
    EXPECT_FLOAT_EQ(gains[0], 0.5f);
    EXPECT_FLOAT_EQ(gains[3], 2.0f);
    EXPECT_FLOAT_EQ(gains[4], 0.5f); // beyond the count: untouched
    EXPECT_FALSE(powerToAmplitude(4, nullptr));

    const float inf = std::numeric_limits<float>::infinity();
    float raw[8] = {std::nanf(""), inf, -inf, 3.0f, 1.5f, 0.0f, -0.5f, 2.0f};
    float extra = 7.0f;
    sanitiseGains(raw, &extra);
    const float expected[8] = {0.0f, 0.0f, 0.0f, 2.0f, 1.5f, 0.0f, -0.5f, 2.0f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(raw[i], expected[i]) << i;
    }
    EXPECT_EQ(extra, 2.0f);
}

} // namespace
