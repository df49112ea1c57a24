#include "engine/sound/sound_multi_band_eq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The audio-EQ cookbook in double, written from its textbook form
// (a0..a2, b0..b2, then normalised), independent of the float code.
struct Cookbook {
    double b0, b1, b2, a1, a2;
};

Cookbook cookbook(uint32_t kind, double f, double gainDb, double q)
{
    const double w = 2.0 * std::numbers::pi * std::min(f, 23900.0) / 48000.0;
    const double c = std::cos(w), s = std::sin(w);
    const double A = std::pow(10.0, gainDb / 40.0);
    double b0, b1, b2, a0, a1, a2;
    if (kind == 0) { // peaking
        const double al = s / (2.0 * q);
        b0 = 1 + al * A, b1 = -2 * c, b2 = 1 - al * A, a0 = 1 + al / A, a1 = -2 * c, a2 = 1 - al / A;
    } else if (kind == 1 || kind == 3) { // shelves, slope 1
        const double al = s / 2.0 * std::sqrt(2.0);
        const double sa = 2 * std::sqrt(A) * al;
        const double sign = kind == 1 ? 1.0 : -1.0;
        b0 = A * ((A + 1) - sign * (A - 1) * c + sa);
        b1 = sign * 2 * A * ((A - 1) - sign * (A + 1) * c);
        b2 = A * ((A + 1) - sign * (A - 1) * c - sa);
        a0 = (A + 1) + sign * (A - 1) * c + sa;
        a1 = -sign * 2 * ((A - 1) + sign * (A + 1) * c);
        a2 = (A + 1) + sign * (A - 1) * c - sa;
    } else { // 2 high-pass, 4 low-pass, Q 1/sqrt(2)
        const double al = s / (2.0 / std::sqrt(2.0));
        const double k = kind == 2 ? 1 + c : 1 - c;
        b0 = k / 2, b1 = kind == 2 ? -k : k, b2 = k / 2, a0 = 1 + al, a1 = -2 * c, a2 = 1 - al;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

void expectCookbook(const SoundBiquad& got, const Cookbook& want)
{
    EXPECT_NEAR(got.b0, want.b0, 1e-5);
    EXPECT_NEAR(got.b1, want.b1, 1e-5);
    EXPECT_NEAR(got.b2, want.b2, 1e-5);
    EXPECT_NEAR(got.na1, -want.a1, 1e-5);
    EXPECT_NEAR(got.na2, -want.a2, 1e-5);
}

std::vector<float> impulse(uint32_t frames, uint32_t channels)
{
    std::vector<float> v(frames * channels, 0.0f);
    for (uint32_t c = 0; c < channels; ++c) {
        v[c] = 1.0f;
    }
    return v;
}

} // namespace

TEST(SoundMultiBandEQ, CoefficientsMatchCookbookForEveryBandAndType)
{
    struct Case {
        uint32_t band, type, cookbookKind;
        float freq, gain, q;
    };
    const Case cases[] = {
        {cSoundMultiBandEQ::Low, 0, 0, 120.0f, 6.0f, 0.7f},      {cSoundMultiBandEQ::Low, 1, 1, 200.0f, -9.0f, 3.0f},
        {cSoundMultiBandEQ::Low, 2, 2, 80.0f, 12.0f, 5.0f},      {cSoundMultiBandEQ::MidLow, 0, 0, 500.0f, -4.5f, 2.0f},
        {cSoundMultiBandEQ::MidHigh, 0, 0, 2500.0f, 3.0f, 1.2f}, {cSoundMultiBandEQ::High, 0, 0, 8000.0f, -12.0f, 0.5f},
        {cSoundMultiBandEQ::High, 3, 3, 6000.0f, 9.0f, 4.0f},    {cSoundMultiBandEQ::High, 4, 4, 1000.0f, 7.0f, 9.0f},
        {cSoundMultiBandEQ::High, 4, 4, 30000.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.band << " type " << c.type << " f " << c.freq);
        cSoundMultiBandEQ eq;
        if (c.band == cSoundMultiBandEQ::Low) {
            eq.setLowBand(true, c.type, c.freq, c.gain, c.q);
        } else if (c.band == cSoundMultiBandEQ::High) {
            eq.setHighBand(true, c.type, c.freq, c.gain, c.q);
        } else if (c.band == cSoundMultiBandEQ::MidLow) {
            eq.setMidLowBand(true, c.freq, c.gain, c.q);
        } else {
            eq.setMidHighBand(true, c.freq, c.gain, c.q);
        }
        // Shelves and pass filters ignore Q (and the pass filters the gain).
        expectCookbook(eq.getCoefficients(c.band), cookbook(c.cookbookKind, c.freq, c.gain, c.q));
    }
}

TEST(SoundMultiBandEQ, FreshEqualiserIsInactiveAndLeavesBuffersUntouched)
{
    cSoundMultiBandEQ eq;
    EXPECT_FALSE(eq.isActive());
    std::vector<float> buffer = impulse(64, 2);
    const std::vector<float> before = buffer;
    eq.process(buffer.data(), 64, true);
    EXPECT_EQ(buffer, before);
    eq.setEnable(true);
    EXPECT_FALSE(eq.isActive()); // no band on yet
    eq.setMidLowBand(true, 500.0f, 6.0f, 1.0f);
    EXPECT_TRUE(eq.isActive());
    eq.setBypass(true);
    EXPECT_FALSE(eq.isActive());
}

TEST(SoundMultiBandEQ, PeakingAtZeroDbIsIdentity)
{
    cSoundMultiBandEQ eq;
    eq.setEnable(true);
    eq.setMidHighBand(true, 3000.0f, 0.0f, 2.0f);
    const SoundBiquad& c = eq.getCoefficients(cSoundMultiBandEQ::MidHigh);
    EXPECT_NEAR(c.b0, 1.0f, 1e-6);
    EXPECT_NEAR(c.b1, -c.na1, 1e-6);
    EXPECT_NEAR(c.b2, -c.na2, 1e-6);
    std::vector<float> buffer(200);
    for (size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = std::sin(float(i) * 0.3f) * 0.5f;
    }
    const std::vector<float> before = buffer;
    eq.setChannelCount(1);
    eq.process(buffer.data(), 200, true);
    for (size_t i = 0; i < buffer.size(); ++i) {
        EXPECT_NEAR(buffer[i], before[i], 1e-5) << i;
    }
}

TEST(SoundMultiBandEQ, RoutineChangeClearsHistoryAndTinyOutputsFlushToZero)
{
    cSoundMultiBandEQ eq;
    eq.setChannelCount(1);
    eq.setEnable(true);
    eq.setLowBand(true, 0, 100.0f, 12.0f, 4.0f); // rings for a long time
    std::vector<float> buffer = impulse(16, 1);
    eq.process(buffer.data(), 16, true);
    std::vector<float> silence(16, 0.0f);
    eq.process(silence.data(), 16, true);
    EXPECT_NE(silence[0], 0.0f); // the history carries the ringing

    // A second band switches to the four-band routine: history cleared.
    eq.setMidLowBand(true, 400.0f, 0.0f, 1.0f);
    silence.assign(16, 0.0f);
    eq.process(silence.data(), 16, true);
    EXPECT_EQ(silence, std::vector<float>(16, 0.0f));

    buffer = impulse(16, 1);
    eq.process(buffer.data(), 16, true);
    // Back to one band: cleared again.
    eq.setBandEnable(cSoundMultiBandEQ::MidLow, false);
    silence.assign(16, 0.0f);
    eq.process(silence.data(), 16, true);
    EXPECT_EQ(silence, std::vector<float>(16, 0.0f));

    // A silent buffer clears the history too.
    buffer = impulse(16, 1);
    eq.process(buffer.data(), 16, true);
    eq.process(silence.data(), 16, false);
    eq.process(silence.data(), 16, true);
    EXPECT_EQ(silence, std::vector<float>(16, 0.0f));

    // Input far below 1e-6 comes out as exact zeros, not denormal tails.
    std::vector<float> tiny(32, 1e-8f);
    eq.process(tiny.data(), 32, true);
    EXPECT_EQ(tiny, std::vector<float>(32, 0.0f));
}
