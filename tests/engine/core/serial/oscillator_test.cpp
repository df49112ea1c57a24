#include "engine/core/serial/oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/base/runtime_random.h"

namespace {

KxOscillator made(int32_t waveform, float defaultValue, float amplitude, float frequency)
{
    KxOscillator o;
    o.set(waveform, defaultValue, amplitude, frequency);
    return o;
}

void stepFrames(KxOscillator& o, int frames)
{
    for (int i = 0; i < frames; ++i)
        o.step(1.0f);
}

TEST(KxOscillator, StartsAsAUnitSine)
{
    const KxOscillator o;
    EXPECT_EQ(o.mWaveform, KxOscillator::SINE);
    EXPECT_EQ(o.mValue, 0.0f);
    EXPECT_EQ(o.mAmplitude, 1.0f);
    EXPECT_EQ(o.mFramesPerSecond, 60.0f);
    EXPECT_EQ(o.mFrequency, 1.0f);
    EXPECT_EQ(o.mTime, 0.0f); // the restart wrapped to the start of a cycle
    EXPECT_EQ(o.mEnable, 1);
    EXPECT_EQ(o.mEnvMode, 0);
    EXPECT_EQ(o.mTriggerMode, 0);
    EXPECT_EQ(o.mEnvTime, 1.0f);
    EXPECT_EQ(o.mEnvTimer, 0.0f);
}

TEST(KxOscillator, WaveformsAfterFrames)
{
    struct Case {
        int32_t waveform;
        int frames;
        float offset;
    };
    // Amplitude 2, frequency 1: 60 frames per cycle.
    const Case cases[] = {
        {KxOscillator::SQUARE, 0, 2.0f},    {KxOscillator::SQUARE, 30, 2.0f},
        {KxOscillator::SQUARE, 31, -2.0f},  {KxOscillator::SQUARE, 59, -2.0f},
        {KxOscillator::SQUARE, 60, 2.0f},   {KxOscillator::SAWTOOTH, 0, 2.0f},
        {KxOscillator::SAWTOOTH, 15, 1.0f}, {KxOscillator::SAWTOOTH, 45, -1.0f},
        {KxOscillator::SAWTOOTH, 60, 2.0f}, {KxOscillator::TRIANGLE, 0, 2.0f},
        {KxOscillator::TRIANGLE, 15, 0.0f}, {KxOscillator::TRIANGLE, 30, -2.0f},
        {KxOscillator::TRIANGLE, 45, 0.0f}, {KxOscillator::TRIANGLE, 75, 0.0f},
        {KxOscillator::SINE, 0, 0.0f},      {KxOscillator::SINE, 15, 2.0f},
        {KxOscillator::SINE, 45, -2.0f},    {KxOscillator::SINE, 70, 2.0f * 0.8660254f},
    };
    for (const Case& c : cases) {
        KxOscillator o = made(c.waveform, 10.0f, 2.0f, 1.0f);
        stepFrames(o, c.frames);
        EXPECT_NEAR(o.mOffset, c.offset, 2e-3f) << "waveform " << c.waveform << " frames " << c.frames;
        EXPECT_EQ(o.mValue, 10.0f + o.mOffset);
    }
    KxOscillator saw = made(KxOscillator::SAWTOOTH, 0.0f, 1.0f, 1.0f);
    stepFrames(saw, 15);
    EXPECT_FLOAT_EQ(saw.mOffset, 0.5f);
}

TEST(KxOscillator, SetKeepsTheCycleRunningForTheSameWaveform)
{
    KxOscillator o = made(KxOscillator::SQUARE, 0.0f, 1.0f, 1.0f);
    stepFrames(o, 40);
    o.set(KxOscillator::SQUARE, 5.0f, 3.0f, 2.0f);
    // No restart: time and offset start from 0 and the square waits for its wrap.
    EXPECT_EQ(o.mTime, 0.0f);
    EXPECT_EQ(o.mOffset, 0.0f);
    EXPECT_EQ(o.mValue, 5.0f);
    o.set(KxOscillator::TRIANGLE, 5.0f, 3.0f, 2.0f);
    EXPECT_EQ(o.mValue, 8.0f); // restarted at the top of the triangle
}

TEST(KxOscillator, TriggerModeRunsOneCycleAndHoldsTheEndValue)
{
    KxOscillator o = made(KxOscillator::TRIANGLE, 1.0f, 0.5f, 2.0f);
    o.setTriggerMode(true);
    EXPECT_EQ(o.mCycleDone, 1);
    EXPECT_EQ(o.mValue, 1.5f);

    o.mCycleDone = 0; // the owner's trigger
    stepFrames(o, 29);
    EXPECT_EQ(o.mCycleDone, 0);
    EXPECT_EQ(o.mTime, 29.0f);
    stepFrames(o, 1);
    EXPECT_EQ(o.mCycleDone, 1);
    EXPECT_EQ(o.mTime, 0.0f);
    EXPECT_EQ(o.mValue, 1.5f);

    struct Case {
        int32_t waveform;
        float end;
    };
    const Case ends[] = {{KxOscillator::SAWTOOTH, -0.5f},
                         {KxOscillator::SQUARE, 0.5f},
                         {KxOscillator::TRIANGLE, 0.5f},
                         {KxOscillator::SINE, 0.0f}};
    for (const Case& c : ends) {
        KxOscillator t = made(c.waveform, 1.0f, 0.5f, 2.0f);
        t.setTriggerMode(true);
        EXPECT_EQ(t.mOffset, c.end) << c.waveform;
        EXPECT_EQ(t.mValue, 1.0f + c.end) << c.waveform;
    }
    o.setTriggerMode(false);
    EXPECT_EQ(o.mTriggerMode, 0);
}

TEST(RuntimeRand, DrawsTheClassicSequence)
{
    runtimeSrand(1);
    for (const int32_t expected : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}) {
        EXPECT_EQ(runtimeRand(), expected);
    }
}

TEST(KxOscillator, RandomWaveformDrawsAtTheWrapAndAtHalfPeriod)
{
    runtimeSrand(1);
    KxOscillator o = made(KxOscillator::RANDOM, 0.0f, 2.0f, 1.0f);
    const std::vector<int32_t> draws = {41, 18467, 6334, 26500, 19169};
    auto offsetOf = [](int32_t r) { return 2.0f * (2.0f * float(r) / 32767.0f - 1.0f); };
    EXPECT_FLOAT_EQ(o.mOffset, offsetOf(draws[0])); // the restart's wrap

    std::vector<int> changedAt;
    float last = o.mOffset;
    for (int frame = 1; frame <= 120; ++frame) {
        o.step(1.0f);
        ASSERT_LE(std::fabs(o.mOffset), 2.0f);
        if (o.mOffset != last)
            changedAt.push_back(frame);
        last = o.mOffset;
    }
    EXPECT_EQ(changedAt, (std::vector<int>{31, 60, 91, 120}));
    EXPECT_FLOAT_EQ(o.mOffset, offsetOf(draws[4]));
}

TEST(KxOscillator, StepLongerThanAPeriodLandsInsideTheCycle)
{
    // Frequency 10: six frames a period. 14 frames are 2⅓ periods.
    KxOscillator o = made(KxOscillator::SAWTOOTH, 0.0f, 1.0f, 10.0f);
    o.step(14.0f);
    EXPECT_NEAR(o.mOffset, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(o.mTime, 2.0f, 1e-5f);
}

TEST(KxOscillator, ZeroFrequencyHoldsStill)
{
    KxOscillator o = made(KxOscillator::TRIANGLE, 3.0f, 1.0f, 0.0f);
    stepFrames(o, 100);
    EXPECT_TRUE(std::isfinite(o.mValue));
    EXPECT_EQ(o.mValue, 4.0f); // the start of the cycle
}

} // namespace
