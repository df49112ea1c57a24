#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/animation.h"
#include "engine/render/texture.h"
#include "tests/fixtures/animation_writer.h"
#include "tests/fixtures/render_fixture.h"

namespace {

using kx::test::AnimationSequenceDesc;
using kx::test::buildAnimationBlock;
using nDraw::Animation;

uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint32_t trackWord(uint32_t kind, uint32_t interpolation, uint32_t keys)
{
    return kind | interpolation << Animation::kInterpolationShift | keys << Animation::kKeyCountShift;
}

// A track of one float per key: (frame, value) pairs.
std::vector<uint32_t> floatTrack(uint32_t interpolation, std::vector<std::pair<uint32_t, float>> keys)
{
    std::vector<uint32_t> w{0x100, trackWord(Animation::TRACK_FLOAT, interpolation, uint32_t(keys.size())), 0x0004};
    for (const auto& [frame, value] : keys) {
        w.push_back(frame);
        w.push_back(bitsOf(value));
    }
    return w;
}

// A stepped track (kinds 2, 3, 5): (frame, word) pairs.
std::vector<uint32_t> wordTrack(uint32_t kind, std::vector<std::pair<uint32_t, uint32_t>> keys)
{
    std::vector<uint32_t> w{0x200, trackWord(kind, 0, uint32_t(keys.size()))};
    if (kind == Animation::TRACK_INT)
        w.push_back(0x0008);
    for (const auto& [frame, value] : keys) {
        w.push_back(frame);
        w.push_back(value);
    }
    return w;
}

// One wave channel: control word, from, to, parameter, a straight curve.
std::vector<uint32_t> waveChannel(uint32_t shape, uint32_t phaseMode, uint32_t period, float from, float to,
                                  float parameter)
{
    std::vector<uint32_t> w{shape | phaseMode << Animation::kWavePhaseShift | period << Animation::kWavePeriodShift,
                            bitsOf(from), bitsOf(to), bitsOf(parameter)};
    for (int i = 0; i < 8; ++i)
        w.push_back(bitsOf(i == 7 ? 1.0f : i / 7.0f));
    for (int i = 0; i < 8; ++i)
        w.push_back(bitsOf(i == 7 ? 1.0f : i / 7.0f));
    return w;
}

Animation* makeAnimation(const std::vector<AnimationSequenceDesc>& sequences,
                         std::span<nDraw::Texture* const> textures = {})
{
    const std::vector<uint8_t> block = buildAnimationBlock(sequences);
    return Animation::create(block, textures);
}

// The value of the only track of a one-sequence animation at t.
Animation::Value valueAt(Animation& a, float t)
{
    const Animation::Sequence& s = a.getSequence(0);
    return a.evaluate(a.getTrack(s, 0), t, s.length);
}

} // namespace

TEST(MaterialAnimation, SlotTimeWrapsOrStopsAtTheEnds)
{
    const struct {
        float t, step;
        uint32_t length;
        bool loop;
        float expected;
    } cases[] = {
        {90, 30, 100, true, 20}, {90, 30, 100, false, 100}, {10, -30, 100, true, 80},     {10, -30, 100, false, 0},
        {50, 250, 100, true, 0}, {0, -250, 100, true, 50},  {5, 1, 0, true, 0}, // length 0: stays at 0
        {5, -1, 0, true, 0},     {0, 1, 0, false, 0},       {99, 0.5f, 100, true, 99.5f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Animation::advance(c.t, c.step, c.length, c.loop), c.expected)
            << c.t << " + " << c.step << " of " << c.length << (c.loop ? " looping" : "");
    }
}

TEST(MaterialAnimation, KeyTracksStepInterpolateAndLoop)
{
    const struct {
        uint32_t interpolation;
        uint32_t length;
        std::vector<std::pair<uint32_t, float>> keys;
        float t, expected;
    } cases[] = {
        {Animation::INTERP_LINEAR, 20, {{0, 0}, {10, 1}}, 2.5f, 0.25f},
        {Animation::INTERP_LINEAR, 20, {{0, 0}, {10, 1}}, 12, 1},         // no next key
        {Animation::INTERP_LINEAR_LOOP, 20, {{0, 0}, {10, 1}}, 15, 0.5f}, // toward key 0 at 20
        {Animation::INTERP_STEP, 20, {{0, 0}, {10, 1}}, 9.4f, 0},
        {Animation::INTERP_STEP, 20, {{0, 0}, {10, 1}}, 9.6f, 1},   // the key is picked by the rounded time
        {Animation::INTERP_LINEAR, 20, {{5, 3}, {10, 1}}, 2, 4.2f}, // before every key: key 0's segment
        // Spline through keys on one line stays on it, at either end.
        {Animation::INTERP_SPLINE, 30, {{0, 0}, {10, 1}, {20, 2}}, 5, 0.5f},
        {Animation::INTERP_SPLINE, 30, {{0, 0}, {10, 1}, {20, 2}}, 15, 1.5f},
        {Animation::INTERP_SPLINE, 30, {{0, 0}, {10, 1}, {20, 0}}, 10, 1},
        // Looping spline on a sawtooth closed by the wrap: keys 0, 10, 20 of
        // length 30 repeat every 10 frames, so a point between keys is
        // half-way.
        {Animation::INTERP_SPLINE_LOOP, 30, {{0, 0}, {10, 0}, {20, 0}}, 25, 0},
    };
    for (const auto& c : cases) {
        Animation* a = makeAnimation({{"Run", c.length, 0, {}, {floatTrack(c.interpolation, c.keys)}}});
        ASSERT_NE(a, nullptr);
        const Animation::Value v = valueAt(*a, c.t);
        EXPECT_EQ(v.count, 1u);
        EXPECT_NEAR(v.f[0], c.expected, 1e-5f) << "interpolation " << c.interpolation << " at " << c.t;
        a->release();
    }
}

TEST(MaterialAnimation, SplineLeavesAKeyAlongTheNeighboursSlope)
{
    // Keys 0, 1, 0, 0: the curve passes the peak at its key and stays
    // below it on either side.
    Animation* a = makeAnimation(
        {{"Peak", 40, 0, {}, {floatTrack(Animation::INTERP_SPLINE, {{0, 0}, {10, 1}, {20, 0}, {30, 0}})}}});
    ASSERT_NE(a, nullptr);
    const float before = valueAt(*a, 9).f[0];
    const float after = valueAt(*a, 11).f[0];
    EXPECT_LT(before, 1.0f);
    EXPECT_LT(after, 1.0f);
    EXPECT_GT(valueAt(*a, 5).f[0], 0.5f); // the rising segment bows up toward the peak
    a->release();
}

TEST(MaterialAnimation, VectorAndSteppedTracksCarryTheirKeys)
{
    std::vector<uint32_t> vector{0x300, trackWord(Animation::TRACK_VECTOR, Animation::INTERP_LINEAR, 2), 0x0010};
    for (const float k : {0.0f, 0.0f, 2.0f, 4.0f, -1.0f, 10.0f, 1.0f, 6.0f, 8.0f, 1.0f})
        vector.push_back(bitsOf(k));
    vector[3] = 0;  // frame 0
    vector[8] = 10; // frame 10
    Animation* a = makeAnimation({{"V",
                                   20,
                                   0,
                                   {},
                                   {vector, wordTrack(Animation::TRACK_INT, {{0, 5}, {10, 7}}),
                                    wordTrack(Animation::TRACK_STATE, {{0, 0xAB}, {4, 0xCD}})}}});
    ASSERT_NE(a, nullptr);
    const Animation::Sequence& s = a->getSequence(0);
    const Animation::Value v = a->evaluate(a->getTrack(s, 0), 5, s.length);
    ASSERT_EQ(v.count, 4u);
    EXPECT_FLOAT_EQ(v.f[0], 0.5f);
    EXPECT_FLOAT_EQ(v.f[1], 4.0f);
    EXPECT_FLOAT_EQ(v.f[2], 6.0f);
    EXPECT_FLOAT_EQ(v.f[3], 0.0f);
    EXPECT_EQ(a->evaluate(a->getTrack(s, 1), 9.4f, s.length).word, 5u);
    EXPECT_EQ(a->evaluate(a->getTrack(s, 1), 9.6f, s.length).word, 7u);
    EXPECT_EQ(a->evaluate(a->getTrack(s, 2), 3.6f, s.length).word, 0xCDu);
    EXPECT_EQ(a->getTrack(s, 2).member, 0u); // state tracks have no member word
    a->release();
}

TEST(MaterialAnimation, WaveChannels)
{
    const struct {
        uint32_t shape, phaseMode, period;
        float from, to, parameter, t, expected;
    } cases[] = {
        {1, 0, 60, 0, 1, 0, 30, 0.5f},  {1, 0, 60, 0, 1, 0, 60, 0},     {1, 0, 60, 0, 1, 0, -15, 0.75f},
        {1, 2, 60, 0, 1, 0, 15, 0.75f}, {1, 1, 60, 0, 1, 0, 15, 0.5f},  {1, 1, 60, 0, 1, 0, 30, 1},
        {1, 1, 60, 0, 1, 0, 45, 0.5f},  {2, 0, 60, 0, 1, 2, 30, 0.25f}, {3, 0, 60, 0, 1, 1, 15, 1},
        {3, 0, 60, 2, 4, 1, 45, 2},     {4, 0, 70, 0, 2, 0, 35, 1},     {0, 0, 60, 3, 9, 0, 20, 3},
        {1, 0, 0, 3, 9, 0, 20, 3},   // period 0: the start value
        {1, 1, 1, 3, 9, 0, 0.7f, 3}, // a half period of 0 frames
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> w = waveChannel(c.shape, c.phaseMode, c.period, c.from, c.to, c.parameter);
        std::span<const uint32_t, Animation::kWaveWords> channel(w.data(), Animation::kWaveWords);
        EXPECT_NEAR(Animation::evaluateWave(channel, c.t), c.expected, 1e-5f)
            << "shape " << c.shape << " mode " << c.phaseMode << " at " << c.t;
    }
    // A wave track hands up to four channels on.
    std::vector<uint32_t> track{0x400, trackWord(Animation::TRACK_WAVE, 0, 2), 0x0020};
    for (float to : {1.0f, 3.0f}) {
        const std::vector<uint32_t> c = waveChannel(1, 0, 60, 0, to, 0);
        track.insert(track.end(), c.begin(), c.end());
    }
    Animation* a = makeAnimation({{"W", 60, 0, {}, {track}}});
    ASSERT_NE(a, nullptr);
    const Animation::Value v = valueAt(*a, 30);
    EXPECT_EQ(v.count, 2u);
    EXPECT_FLOAT_EQ(v.f[0], 0.5f);
    EXPECT_FLOAT_EQ(v.f[1], 1.5f);
    a->release();
}

TEST(MaterialAnimation, UvRowsKeepTheirFixedPoint)
{
    // (u, v) through two rows (a, b, 0, c): u' = a u + b v + c.
    auto apply = [](const float(&r)[8], float u, float v) {
        return std::pair<float, float>{r[0] * u + r[1] * v + r[3], r[4] * u + r[5] * v + r[7]};
    };
    float rows[8];
    Animation::uvRows(Animation::TRACK_UV_CENTRE, {0.25f, -0.5f, 2.0f, 3.0f, 0.0f}, rows);
    const float plain[8] = {2, 0, 0, 0.25f, 0, 3, 0, -0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(rows[i], plain[i]);
    // Kind 6 turns about the texture centre, then offsets.
    Animation::uvRows(Animation::TRACK_UV_CENTRE, {0.25f, -0.5f, 1.0f, 1.0f, 0.7f}, rows);
    auto [cu, cv] = apply(rows, 0.5f, 0.5f);
    EXPECT_NEAR(cu, 0.75f, 1e-6f);
    EXPECT_NEAR(cv, 0.0f, 1e-6f);
    // Kind 7 turns and scales about the offset point, which stays.
    Animation::uvRows(Animation::TRACK_UV_PIVOT, {0.25f, -0.5f, 2.0f, 3.0f, 1.1f}, rows);
    auto [pu, pv] = apply(rows, 0.25f, -0.5f);
    EXPECT_NEAR(pu, 0.25f, 1e-6f);
    EXPECT_NEAR(pv, -0.5f, 1e-6f);
    // A quarter turn of kind 7 about the origin with unit scale: u -> v.
    Animation::uvRows(Animation::TRACK_UV_PIVOT, {0, 0, 1, 1, 1.5707963f}, rows);
    auto [qu, qv] = apply(rows, 1.0f, 0.0f);
    EXPECT_NEAR(qu, 0.0f, 1e-6f);
    EXPECT_NEAR(qv, 1.0f, 1e-6f);
}

TEST(MaterialAnimation, SequencesAreFoundByNameHash)
{
    Animation* a = makeAnimation({{"Idle", 10, Animation::kSequenceAutoPlay, {0x1234, 0x5678}, {}},
                                  {"Walk", 20, Animation::kSequenceLoop, {}, {}},
                                  {"Idle", 30, 0, {}, {}}});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->findSequence("Idle"), 0);
    EXPECT_EQ(a->findSequence("Walk"), 1);
    EXPECT_EQ(a->findSequence("Run"), -1);
    const Animation::Sequence& s = a->getSequence(0);
    EXPECT_TRUE(s.isAutoPlay());
    EXPECT_FALSE(s.isLoop());
    ASSERT_EQ(s.getBlockIdNum(), 2u);
    EXPECT_EQ(a->getBlockId(s, 1), 0x5678u);
    EXPECT_TRUE(a->getSequence(1).isLoop());
    a->release();
}

TEST(MaterialAnimation, RefusesABlockCutShortOrPointingOutside)
{
    const std::vector<uint8_t> whole =
        buildAnimationBlock({{"A", 10, 0, {7}, {floatTrack(1, {{0, 0}, {10, 1}})}},
                             {"B", 10, 0, {}, {wordTrack(Animation::TRACK_INT, {{0, 1}})}}});
    Animation* a = Animation::create(whole, {});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getBlock().size(), whole.size());
    a->release();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::span<const uint8_t> part(whole.data(), cut);
        EXPECT_EQ(Animation::create(part, {}), nullptr) << "cut at " << cut;
    }
    // A huge sequence count, a track offset past the end, a key count too big.
    std::vector<uint8_t> bad = whole;
    bad[3] = 0x40;
    EXPECT_EQ(Animation::create(bad, {}), nullptr);
    bad = whole;
    bad[bad.size() - 13] = 0x7F; // the last track's key count
    EXPECT_EQ(Animation::create(bad, {}), nullptr);
    // A texture key naming a texture the table does not hold.
    EXPECT_EQ(makeAnimation({{"T", 10, 0, {}, {wordTrack(Animation::TRACK_TEXTURE, {{0, 1}})}}}), nullptr);
}

class MaterialAnimationTextures : public kx::test::RenderFixture {};

TEST_F(MaterialAnimationTextures, TextureKeysAreHeldWhileTheAnimationLives)
{
    nDraw::Texture* textures[2] = {new nDraw::Texture(8, 8, 1, 1, 21, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0),
                                   new nDraw::Texture(8, 8, 1, 1, 21, nDraw::USAGE_STATIC, 0, nullptr, 0, nullptr, 0)};
    Animation* a = makeAnimation({{"T", 10, 0, {}, {wordTrack(Animation::TRACK_TEXTURE, {{0, 1}, {5, 0}})}}}, textures);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(textures[0]->getRefCount(), 2);
    EXPECT_EQ(valueAt(*a, 2).texture, textures[1]);
    EXPECT_EQ(valueAt(*a, 7).texture, textures[0]);
    a->release();
    EXPECT_EQ(textures[0]->getRefCount(), 1);
    for (nDraw::Texture* t : textures)
        t->release();
    render().reset();
}
