#include "engine/sound/sound_compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs `blocks` buffers of a steady value through the compressor and
// returns the last buffer.
std::vector<float> runSteady(cSoundCompressor& c, float value, uint32_t channels, int blocks)
{
    std::vector<float> buffer;
    for (int i = 0; i < blocks; ++i) {
        buffer.assign(480 * channels, value);
        c.process(buffer.data(), 480, channels);
    }
    return buffer;
}

} // namespace

TEST(SoundCompressor, LeavesBuffersUntouchedUntilEnabledThenDelaysBy256Frames)
{
    cSoundCompressor c;
    std::vector<float> buffer(480 * 2, 0.3f);
    c.process(buffer.data(), 480, 2);
    EXPECT_EQ(buffer, std::vector<float>(480 * 2, 0.3f));

    c.setEnable(true);
    c.process(buffer.data(), 480, 2);
    for (uint32_t i = 0; i < 256 * 2; ++i) {
        ASSERT_EQ(buffer[i], 0.0f) << i;
    }
    for (uint32_t i = 256 * 2; i < 480 * 2; ++i) {
        ASSERT_FLOAT_EQ(buffer[i], 0.3f) << i; // ratio 1: unity gain
    }

    // Disabling clears the delay line: re-enabling starts silent again.
    c.setEnable(false);
    c.setEnable(true);
    buffer.assign(480 * 2, 0.3f);
    c.process(buffer.data(), 480, 2);
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(buffer[255 * 2 + 1], 0.0f);
}

TEST(SoundCompressor, ProcessesWholeGroupsOfFourFramesOnly)
{
    cSoundCompressor c;
    c.setEnable(true);
    std::vector<float> three(3, 0.7f);
    c.process(three.data(), 3, 1);
    EXPECT_EQ(three, std::vector<float>(3, 0.7f));
    std::vector<float> buffer(482, 0.7f);
    c.process(buffer.data(), 482, 1);
    EXPECT_EQ(buffer[479], 0.7f); // frame 479 is past the delay: the input of frame 223
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(buffer[480], 0.7f);
    EXPECT_EQ(buffer[481], 0.7f);
}

TEST(SoundCompressor, ParameterClampsFollowTheirRanges)
{
    cSoundCompressor c;
    c.setThreshold(-90.0f);
    c.setRatio(0.5f);
    c.setAttack(0.0f);
    c.setRelease(9000.0f);
    c.setMakeUpGain(-3.0f);
    EXPECT_EQ(c.getThreshold(), -60.0f);
    EXPECT_EQ(c.getRatio(), 1.0f);
    EXPECT_EQ(c.getAttack(), 0.01f);
    EXPECT_EQ(c.getRelease(), 5000.0f);
    EXPECT_EQ(c.getMakeUpGain(), 0.0f);
}

// The dynamic-range modes of the game's sound options, and the example of
// the compressor's description: on a steady 0.5 the gain settles at
// (T / 0.5)^(1 - 1/ratio) above the threshold T, 1 below it.
TEST(SoundCompressor, DynamicRangeModesSettleAtTheClosedFormGain)
{
    struct Mode {
        float threshold, attack, ratio, release, makeUp;
    };
    const Mode modes[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},     // mode 0: everything clamped to its floor
        {-14.0f, 4.0f, 1.5f, 100.0f, 0.0f}, // mode 1
        {-20.0f, 4.0f, 1.5f, 70.0f, 0.0f},  // mode 2
        {-20.0f, 4.0f, 2.0f, 70.0f, 0.0f},  // the described example: about 0.447
        {-20.0f, 4.0f, 1.0f, 70.0f, 0.0f},  // ratio 1: unity whatever the level
        {-20.0f, 4.0f, 2.0f, 70.0f, 6.0f},  // make-up gain on top
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(testing::Message() << "threshold " << m.threshold << " ratio " << m.ratio);
        cSoundCompressor c;
        c.setEnable(true);
        c.setThreshold(m.threshold);
        c.setAttack(m.attack);
        c.setRatio(m.ratio);
        c.setRelease(m.release);
        c.setMakeUpGain(m.makeUp);
        const std::vector<float> out = runSteady(c, 0.5f, 2, 40);
        const double t = std::pow(10.0, m.threshold / 20.0);
        const double ratio = std::max(1.0f, m.ratio);
        const double gain = t < 0.5 ? std::pow(t / 0.5, 1.0 - 1.0 / ratio) : 1.0;
        const double makeUp = std::pow(10.0, m.makeUp / 20.0);
        EXPECT_NEAR(out.back(), 0.5 * gain * makeUp, 2e-3);
        EXPECT_NEAR(out.front(), out.back(), 1e-6);
    }
}

TEST(SoundLimiter, ClipsAtThresholdAndMapsItOntoCeiling)
{
    cSoundLimiter l;
    std::vector<float> buffer = {0.9f, 0.25f, -0.9f, -0.25f, 0.9f, 0.9f};
    l.process(buffer.data(), 3, 2);
    EXPECT_EQ(buffer[0], 0.9f); // disabled: untouched
    l.setEnable(true);
    l.setThreshold(-6.0f);
    l.setCeiling(0.0f);
    l.process(buffer.data(), 3, 2);
    EXPECT_NEAR(buffer[0], 1.0f, 1e-3);
    EXPECT_NEAR(buffer[1], 0.499f, 1e-3);
    EXPECT_NEAR(buffer[2], -1.0f, 1e-3);
    EXPECT_NEAR(buffer[3], -0.499f, 1e-3);
    // Six samples: one group of four, the last two untouched.
    EXPECT_EQ(buffer[4], 0.9f);
    EXPECT_EQ(buffer[5], 0.9f);
}
