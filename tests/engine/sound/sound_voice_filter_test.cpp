#include "engine/sound/sound_voice_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

std::vector<float> tone(uint32_t frames, uint32_t channels, double hz)
{
    std::vector<float> v(frames * channels);
    for (uint32_t f = 0; f < frames; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            v[f * channels + c] = float(0.5 * std::sin(2.0 * std::numbers::pi * hz * f / 48000.0 + c));
        }
    }
    return v;
}

double rms(const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i) {
        sum += double(v[i]) * v[i];
    }
    return std::sqrt(sum / double(v.size() - from));
}

SoundFilterParameters block(int32_t type, float hz, float gain = 0.0f, float q = 0.707f)
{
    return {1, type, hz, gain, q};
}

} // namespace

TEST(SoundVoiceFilter, CoefficientsFollowTypeAndClampFrequency)
{
    // The section in double from the textbook high-pass and low-pass, Q 1/sqrt(2).
    for (auto [type, hz] : {std::pair{3, 800.0}, {5, 800.0}, {5, 30000.0}}) {
        cSoundVoiceFilter filter;
        filter.setParameters(block(type, float(hz), 9.0f, 5.0f));
        std::vector<float> none(2);
        bool valid = true;
        filter.process(none.data(), 1, 1, valid);
        const double w = 2.0 * std::numbers::pi * std::min(hz, 23900.0) / 48000.0;
        const double c = std::cos(w), alpha = std::sin(w) / std::sqrt(2.0), a0 = 1 + alpha;
        const double k = type == 3 ? 1 + c : 1 - c;
        const SoundBiquad& got = filter.getCoefficients();
        EXPECT_NEAR(got.b0, k / 2 / a0, 1e-5) << type << " " << hz;
        EXPECT_NEAR(got.b1, (type == 3 ? -k : k) / a0, 1e-5);
        EXPECT_NEAR(got.na1, 2 * c / a0, 1e-5);
        EXPECT_NEAR(got.na2, -(1 - alpha) / a0, 1e-5);
    }
    // One-pole: the pole from b = 2 - cos w.
    cSoundVoiceFilter onePole;
    onePole.setParameters(block(0, 1000.0f));
    std::vector<float> x = {1.0f};
    bool valid = true;
    onePole.process(x.data(), 1, 1, valid);
    const double b = 2.0 - std::cos(2.0 * std::numbers::pi * 1000.0 / 48000.0);
    EXPECT_NEAR(onePole.getCoefficients().na1, b - std::sqrt(b * b - 1.0), 1e-6);
    EXPECT_NEAR(x[0], 1.0 - (b - std::sqrt(b * b - 1.0)), 1e-6);
}

TEST(SoundVoiceFilter, FiltersPassesAndHistoryRules)
{
    struct Case {
        int32_t type;
        double hz, toneHz, gain;
        double lowRatio, highRatio; // bounds of output rms / input rms
    };
    const Case cases[] = {
        {5, 500.0, 5000.0, 0.0, 0.0, 0.05},     // low-pass removes a high tone
        {3, 5000.0, 200.0, 0.0, 0.0, 0.05},     // high-pass removes a low tone
        {0, 200.0, 8000.0, 0.0, 0.0, 0.1},      // one-pole low-pass
        {1, 1000.0, 1000.0, 0.0, 0.999, 1.001}, // peaking at 0 dB passes unchanged
        {1, 1000.0, 1000.0, 12.0, 3.8, 4.2},    // peaking +12 dB at its centre
        {2, 100.0, 20.0, -12.0, 0.2, 0.3},      // low shelf -12 dB well below it
        {4, 8000.0, 20000.0, 6.0, 1.9, 2.1},    // high shelf +6 dB well above it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " at " << k.hz);
        cSoundVoiceFilter filter(48000, 2);
        filter.setParameters(block(k.type, float(k.hz), float(k.gain), 0.707f));
        std::vector<float> in = tone(9600, 2, k.toneHz), out = in;
        bool valid = true;
        filter.process(out.data(), 9600, 2, valid);
        const double ratio = rms(out, 4800) / rms(in, 4800);
        EXPECT_GE(ratio, k.lowRatio);
        EXPECT_LE(ratio, k.highRatio);
    }

    // Off, another channel count or a silent buffer: untouched.
    cSoundVoiceFilter filter(48000, 2);
    std::vector<float> in = tone(480, 2, 5000.0), out = in;
    bool valid = true;
    filter.process(out.data(), 480, 2, valid);
    EXPECT_EQ(out, in);
    filter.setParameters(block(5, 500.0f));
    filter.process(out.data(), 240, 1, valid);
    EXPECT_EQ(out, in);
    valid = false;
    filter.process(out.data(), 480, 2, valid);
    EXPECT_EQ(out, in);

    // Same block again (frequency equal in whole Hz) is not handed over.
    EXPECT_FALSE(filter.setParameters(block(5, 500.7f)));
    EXPECT_TRUE(filter.setParameters(block(5, 501.0f)));

    // Changing only the frequency keeps the history; the type clears it.
    auto ringAfterChange = [](SoundFilterParameters next) {
        cSoundVoiceFilter f(48000, 1);
        f.setParameters(block(5, 500.0f));
        std::vector<float> impulse(64, 0.0f);
        impulse[0] = 1.0f;
        bool v = true;
        f.process(impulse.data(), 64, 1, v);
        f.setParameters(next);
        std::vector<float> silence(1, 0.0f);
        f.process(silence.data(), 1, 1, v);
        return silence[0];
    };
    EXPECT_NE(ringAfterChange(block(5, 600.0f)), 0.0f);
    EXPECT_EQ(ringAfterChange(block(3, 500.0f)), 0.0f);
}
