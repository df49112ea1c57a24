#include "engine/math/chaos_wave.h"

#include <gtest/gtest.h>

#include "engine/math/sin_table.h"

namespace {

TEST(KxChaosWave, WrappingThePhaseStepsTheLogisticMapOnce)
{
    KxChaosWave wave{0.5f, 4.0f, 0.9f, 1.0f};
    const float out = wave.update(0.2f);
    EXPECT_NEAR(wave.phase, 0.1f, 1e-6f);
    EXPECT_EQ(wave.amplitude, 1.0f);
    EXPECT_EQ(out, sinTable[410]);
    EXPECT_NEAR(out, 0.5883f, 1e-4f);
}

TEST(KxChaosWave, StepsTheAmplitudeOnlyWhenAPeriodEnds)
{
    struct Case {
        const char* what;
        KxChaosWave wave;
        float dt;
        float phase, amplitude;
    };
    const Case cases[] = {
        {"inside the period", {0.3f, 3.9f, 0.2f, 1.0f}, 0.5f, 0.7f, 0.3f},
        {"landing on 1 exactly", {0.3f, 3.9f, 0.5f, 1.0f}, 0.5f, 1.0f, 0.3f},
        {"landing on 0 exactly", {0.3f, 3.9f, 0.5f, -1.0f}, 0.5f, 0.0f, 0.3f},
        {"backwards across 0", {0.3f, 3.9f, 0.25f, -1.0f}, 0.5f, 0.75f, 3.9f * 0.3f * 0.7f},
        {"several periods at once", {0.3f, 3.9f, 0.25f, 2.0f}, 1.5f, 0.25f, 3.9f * 0.3f * 0.7f},
        {"several periods backwards", {0.3f, 3.9f, 0.25f, -2.0f}, 1.5f, 0.25f, 3.9f * 0.3f * 0.7f},
    };
    for (const Case& c : cases) {
        KxChaosWave wave = c.wave;
        wave.update(c.dt);
        EXPECT_NEAR(wave.phase, c.phase, 1e-6f) << c.what;
        EXPECT_FLOAT_EQ(wave.amplitude, c.amplitude) << c.what;
    }
}

TEST(KxChaosWave, FallsSilentForGoodFromAmplitudeZeroOrOne)
{
    for (const float start : {0.0f, 1.0f}) {
        KxChaosWave wave{start, 4.0f, 0.0f, 0.3f};
        float loudest = 0.0f;
        for (int i = 0; i < 20; ++i)
            loudest = std::max(loudest, std::abs(wave.update(1.0f)));
        EXPECT_EQ(wave.amplitude, 0.0f) << start;
        EXPECT_EQ(loudest, start == 1.0f ? std::abs(sinTable[nearestSinTableIndex(0.3f * 4096.0f)]) : 0.0f);
    }
}

TEST(KxChaosWave, StaysBoundedWhileChaotic)
{
    KxChaosWave wave{0.3f, 3.99f, 0.0f, 0.07f};
    float previousAmplitude = wave.amplitude;
    int changes = 0;
    for (int i = 0; i < 2000; ++i) {
        const float out = wave.update(1.0f);
        ASSERT_LE(std::abs(out), 1.0f);
        ASSERT_GE(wave.amplitude, 0.0f);
        ASSERT_LE(wave.amplitude, 1.0f);
        if (wave.amplitude != previousAmplitude)
            ++changes;
        previousAmplitude = wave.amplitude;
    }
    // 0.07 of a period per step: one amplitude step per 14 or 15 updates.
    EXPECT_GE(changes, 130);
    EXPECT_LE(changes, 143);
}

} // namespace
