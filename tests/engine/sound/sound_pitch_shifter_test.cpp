#include "engine/sound/sound_pitch_shifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<float> sine(uint32_t frames, double hz)
{
    std::vector<float> v(frames * 480);
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = float(0.5 * std::sin(2.0 * std::numbers::pi * hz * double(i) / 48000.0));
    }
    return v;
}

// Runs every frame through the shifter and returns the output.
std::vector<float> run(cSoundPitchShifter& shifter, std::vector<float> signal)
{
    for (size_t at = 0; at < signal.size(); at += 480) {
        shifter.process(signal.data() + at, 480, 1);
    }
    return signal;
}

double crossingsPerSecond(const std::vector<float>& v, size_t from)
{
    int crossings = 0;
    for (size_t i = from + 1; i < v.size(); ++i) {
        crossings += (v[i - 1] < 0.0f) != (v[i] < 0.0f);
    }
    return crossings / 2.0 / (double(v.size() - from) / 48000.0);
}

} // namespace

TEST(SoundPitchShifter, PitchRoundsToWholeSemitonesAndPicksTheResampler)
{
    const std::pair<int32_t, int32_t> cases[] = {{149, 100},     {150, 200}, {-150, -200}, {-149, -100}, {5000, 1200},
                                                 {-5000, -1200}, {0, 0},     {1199, 1200}, {49, 0}};
    cSoundPitchShifter shifter;
    for (const auto& [asked, got] : cases) {
        shifter.setPitch(asked);
        EXPECT_EQ(shifter.getPitch(), got) << asked;
        EXPECT_EQ(shifter.getTargetLength(), uint32_t(std::lround(480.0 * std::pow(2.0, got / 1200.0))));
    }
}

TEST(SoundPitchShifter, UnisonIsTheInputFourFramesLate)
{
    cSoundPitchShifter shifter;
    const std::vector<float> in = sine(12, 431.0);
    const std::vector<float> out = run(shifter, in);
    for (size_t i = 0; i < 4 * 480; ++i) {
        ASSERT_EQ(out[i], 0.0f) << i;
    }
    for (size_t i = 4 * 480; i < out.size(); ++i) {
        ASSERT_NEAR(out[i], in[i - 4 * 480], 1e-6) << i;
    }
    // After a reset the first four frames are silent again.
    shifter.reset();
    const std::vector<float> again = run(shifter, sine(5, 431.0));
    for (size_t i = 0; i < 4 * 480; ++i) {
        ASSERT_EQ(again[i], 0.0f) << i;
    }
    EXPECT_NE(again[4 * 480 + 10], 0.0f);
}

// The pitch follows the semitones while the duration stays: the output of
// a steady tone has the shifted frequency.
TEST(SoundPitchShifter, ToneFrequencyFollowsTheSemitones)
{
    const rSoundSource::Period periods[] = {{0, 480}, {1000000, 480}};
    for (int32_t cents : {-1200, -500, 700, 1200}) {
        SCOPED_TRACE(cents);
        cSoundPitchShifter shifter;
        ASSERT_TRUE(shifter.attachSource(periods, 2, 0, 0, 0));
        shifter.setPitch(cents);
        const std::vector<float> out = run(shifter, sine(60, 400.0));
        const double want = 400.0 * std::pow(2.0, cents / 1200.0);
        EXPECT_NEAR(crossingsPerSecond(out, 10 * 480), want, want * 0.03);
    }
}

TEST(SoundPitchShifter, SpliceLengthFollowsThePeriodTable)
{
    const rSoundSource::Period periods[] = {{0, 300}, {1000, 100}, {2000, 2000}};
    struct Case {
        uint32_t position;
        uint32_t length;
    };
    // 500 -> 300; 1500 -> 100 raised to 192; exactly 1000 -> the first pair;
    // beyond 2000 nothing matches and the length after a reset (0) is
    // raised to 192.
    const Case cases[] = {{500, 300}, {1500, 192}, {1000, 300}, {2500, 192}};
    cSoundPitchShifter shifter;
    shifter.setPitch(200);
    for (const Case& c : cases) {
        ASSERT_TRUE(shifter.attachSource(periods, 3, 0, 0, c.position));
        shifter.computeSplice();
        EXPECT_EQ(shifter.getSpliceLength(), c.length) << c.position;
    }
    // Played past 2000 the length stays what it was.
    ASSERT_TRUE(shifter.attachSource(periods, 3, 0, 0, 500));
    shifter.setPitch(0);
    run(shifter, sine(8, 200.0)); // five stretched frames: 500 + 2400
    EXPECT_EQ(shifter.getSourcePosition(), 2900u);
    shifter.computeSplice();
    EXPECT_EQ(shifter.getSpliceLength(), 300u);
    EXPECT_FALSE(shifter.attachSource(nullptr, 3, 0, 0, 0));
    EXPECT_FALSE(shifter.attachSource(periods, 0, 0, 0, 0));
}

TEST(SoundPitchShifter, SourcePositionWrapsInTheLoopRange)
{
    const rSoundSource::Period periods[] = {{0, 400}};
    cSoundPitchShifter shifter;
    ASSERT_TRUE(shifter.attachSource(periods, 1, 1000, 5000, 4700));
    std::vector<float> frame(480, 0.1f);
    for (int i = 0; i < 4; ++i) {
        shifter.process(frame.data(), 480, 1);
    }
    // The first stretched frame copies 480 samples: 4700 + 480 passes 5000.
    EXPECT_EQ(shifter.getSourcePosition(), 1180u);

    // Up a whole tone, the crossfades repeat material: the counter moves
    // by less than the samples output, by the source samples consumed.
    cSoundPitchShifter up;
    const rSoundSource::Period steady[] = {{0, 300}, {1000000, 300}};
    ASSERT_TRUE(up.attachSource(steady, 2, 0, 0, 0));
    up.setPitch(1200);
    run(up, sine(24, 300.0));
    // 21 stretched frames of 960 output samples consume about 21 x 480.
    EXPECT_NEAR(double(up.getSourcePosition()), 21.0 * 480.0, 400.0);
}

TEST(SoundPitchShifter, DrainSilencesOnceAndRestarts)
{
    cSoundPitchShifter shifter;
    run(shifter, sine(6, 300.0));
    EXPECT_TRUE(shifter.isStarted());
    std::vector<float> buffer(480, 0.3f);
    shifter.drain(buffer.data(), 480);
    EXPECT_EQ(buffer, std::vector<float>(480, 0.0f));
    EXPECT_FALSE(shifter.isStarted());
    EXPECT_EQ(shifter.getFrameCount(), 0u);
    buffer.assign(480, 0.3f);
    shifter.drain(buffer.data(), 480); // nothing pending: untouched
    EXPECT_EQ(buffer[0], 0.3f);
}
