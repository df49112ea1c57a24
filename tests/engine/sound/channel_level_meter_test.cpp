#include "engine/sound/channel_level_meter.h"
#include "engine/sound/sound_level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

void feed(cChannelLevelMeter& m, uint32_t frames, uint32_t channels, float value)
{
    std::vector<float> v(frames * channels, value);
    m.addSamples(v.data(), frames, channels);
}

} // namespace

TEST(ChannelLevelMeter, LevelRisesOverTheWindowAndFallsBackToTheFloor)
{
    cChannelLevelMeter m;
    m.reset(1);
    feed(m, 480, 1, 1.0f);
    m.update();
    EXPECT_NEAR(m.getRms(0), 0.18257f, 1e-4);
    EXPECT_NEAR(*m.getLevelMono(), -14.77f, 0.01f);
    for (int i = 1; i < 30; ++i) {
        feed(m, 480, 1, 1.0f);
    }
    m.update();
    EXPECT_NEAR(*m.getLevelMono(), 0.0f, 1e-3);
    // One more loud block: the window holds 30 blocks, still 0 dB.
    feed(m, 480, 1, 1.0f);
    m.update();
    EXPECT_NEAR(*m.getLevelMono(), 0.0f, 1e-3);
    // Silence: one loud block leaves per block.
    feed(m, 480, 1, 0.0f);
    m.update();
    EXPECT_NEAR(*m.getLevelMono(), 20.0 * std::log10(std::sqrt(29.0 / 30.0)), 1e-3);
    for (int i = 0; i < 29; ++i) {
        feed(m, 480, 1, 0.0f);
    }
    m.update();
    EXPECT_EQ(*m.getLevelMono(), -96.0f);
}

TEST(ChannelLevelMeter, PartialBlocksContinueInTheNextBuffer)
{
    cChannelLevelMeter m;
    m.reset(2);
    feed(m, 1000, 2, 1.0f);
    EXPECT_EQ(m.getBlockRemain(), 440u);
    feed(m, 200, 2, 1.0f);
    EXPECT_EQ(m.getBlockRemain(), 240u);
    m.update();
    EXPECT_NEAR(m.getRms(0), std::sqrt(960.0 / 14400.0), 1e-5); // two blocks complete
    feed(m, 240, 2, 1.0f);
    EXPECT_EQ(m.getBlockRemain(), 0u);
    m.update();
    EXPECT_NEAR(m.getRms(1), std::sqrt(1440.0 / 14400.0), 1e-5);
}

TEST(ChannelLevelMeter, LayoutsChannelChangesAndOddInput)
{
    struct Case {
        uint32_t channels;
        bool mono, stereo, six;
    };
    const Case cases[] = {{1, true, false, false},  {2, false, true, false}, {3, false, false, false},
                          {5, false, false, false}, {6, false, false, true}, {8, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        cChannelLevelMeter m;
        feed(m, 480 * 30, c.channels, 0.5f);
        m.update();
        const float loud = 20.0f * std::log10(0.5f);
        EXPECT_NEAR(*m.getLevelMono(), c.mono ? loud : -96.0f, 1e-3);
        EXPECT_NEAR(m.getLevelStereo()[1], c.stereo ? loud : -96.0f, 1e-3);
        EXPECT_NEAR(m.getLevel51()[5], c.six ? loud : -96.0f, 1e-3);
    }

    // A buffer with another channel count resets before it is added.
    cChannelLevelMeter m;
    feed(m, 480 * 30, 2, 1.0f);
    feed(m, 480, 1, 1.0f);
    m.update();
    EXPECT_NEAR(*m.getLevelMono(), -14.77f, 0.01f);

    // Non-finite samples count as silence; silence is exactly the floor.
    cChannelLevelMeter n;
    n.reset(1);
    feed(n, 480 * 2, 1, std::numeric_limits<float>::quiet_NaN());
    feed(n, 480, 1, std::numeric_limits<float>::infinity());
    n.update();
    EXPECT_EQ(*n.getLevelMono(), -96.0f);
}

TEST(SoundLevelMeter, ComparesTheLayoutMeanWithTheThreshold)
{
    cSoundLevelMeter meter;
    EXPECT_EQ(meter.getWindowLength(), 0u);
    meter.setMode(true, 2);
    EXPECT_EQ(meter.getWindowLength(), 480u);
    // Channel 0 at -20 dB RMS, channel 1 at -40 dB, over the whole window.
    std::vector<float> buffer(480 * 2);
    for (uint32_t f = 0; f < 480; ++f) {
        buffer[f * 2] = 0.1f;
        buffer[f * 2 + 1] = 0.01f;
    }
    for (int i = 0; i < 31; ++i) {
        meter.process(buffer.data(), 480, 2);
    }
    EXPECT_TRUE(meter.isBelow(-25.0f));
    EXPECT_FALSE(meter.isBelow(-35.0f));

    // Enabling again with another layout resets before the next buffer.
    meter.setMode(true, 1);
    std::vector<float> mono(480, 1.0f);
    meter.process(mono.data(), 480, 1);
    meter.getMeter()->update();
    EXPECT_NEAR(*meter.getMeter()->getLevelMono(), -14.77f, 0.01f);
    EXPECT_TRUE(meter.isBelow(-10.0f));
    EXPECT_FALSE(meter.isBelow(-20.0f));
}
