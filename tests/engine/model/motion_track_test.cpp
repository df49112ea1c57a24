#include "engine/framework/motion_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "tests/fixtures/lmt_writer.h"

using namespace nMotionTrack;
using kx::test::encodeFloatKeys;
using kx::test::encodeKeys;
using kx::test::LmtDequant;
using kx::test::LmtKey;

namespace {

// A track record, its keys in a block of exactly their size (so reading past
// the last key trips AddressSanitizer) and its dequantisation block.
struct TrackData {
    std::vector<uint8_t> record;
    std::unique_ptr<uint8_t[]> keys;
    std::vector<uint8_t> dequant;
    Track track;

    TrackData(uint8_t format, const std::vector<uint8_t>& keyBytes, uint32_t keyNum, const LmtDequant& dq = {},
              std::array<float, 4> constant = {})
    {
        record = kx::test::trackRecord(format, 0, 0, 0, 0, constant, 0.5f);
        for (float s : dq.scale)
            append(s);
        for (float b : dq.bias)
            append(b);
        keys.reset(new uint8_t[keyBytes.size() + (keyBytes.empty() ? 1 : 0)]);
        std::copy(keyBytes.begin(), keyBytes.end(), keys.get());
        track.mpRecord = record.data();
        track.mpKey = keyBytes.empty() ? nullptr : keys.get();
        track.mKeyNum = keyNum;
        track.mpDequant = dequant.data();
    }

    void append(float f)
    {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        dequant.insert(dequant.end(), b, b + 4);
    }
};

KxVector4 evalAt(const Track& track, float frame)
{
    TrackCursor cursor;
    initTrackCursor(cursor, &track);
    return evalTrack(cursor, frame);
}

void expectNear(const KxVector4& v, std::array<float, 4> e, float tolerance, const std::string& what)
{
    EXPECT_NEAR(v.x, e[0], tolerance) << what;
    EXPECT_NEAR(v.y, e[1], tolerance) << what;
    EXPECT_NEAR(v.z, e[2], tolerance) << what;
    EXPECT_NEAR(v.w, e[3], tolerance) << what;
}

std::vector<uint8_t> le16(std::initializer_list<uint16_t> words)
{
    std::vector<uint8_t> out;
    for (uint16_t w : words)
        out.push_back(uint8_t(w)), out.push_back(uint8_t(w >> 8));
    return out;
}

std::vector<uint8_t> le32(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(w >> (8 * k)));
    return out;
}

} // namespace

// Single keys written by hand, decoded at t = 0 against values worked out
// from the field layouts.
TEST(MotionTrack, DecodesHandWrittenKeysOfEveryFormat)
{
    const LmtDequant unit{{1, 1, 1, 1}, {0, 0, 0, 0}};
    const LmtDequant scaled{{2, 4, 6, 8}, {-1, 0.5f, 3, 0}};
    struct Case {
        const char* what;
        uint8_t format;
        std::vector<uint8_t> key;
        LmtDequant dq;
        std::array<float, 4> expected;
    };
    const std::vector<Case> cases = {
        {"format 0 is the identity", 0, {}, unit, {0, 0, 0, 1}},
        {"format 10 is the identity", 10, {}, unit, {0, 0, 0, 1}},
        {"format 3 floats, w 0", 3, le32({0x3F800000, 0x40000000, 0xC0400000, 0}), unit, {1, 2, -3, 0}},
        {"format 4 field 8 is the bias, 65528 bias + scale",
         4,
         le16({8, 65528, 32768, 0}),
         scaled,
         {-1, 4.5f, (32768.0f - 8) / 65520 * 6 + 3, 0}},
        {"format 5 field 8 is the bias, 248 bias + scale",
         5,
         {8, 248, 128, 0},
         scaled,
         {-1, 4.5f, 120.0f / 240 * 6 + 3, 0}},
        {"format 6 w 4096 is the identity", 6, le32({4096, 0}), unit, {0, 0, 0, 1}},
        // x = -4096 as a 14-bit two's complement field at bits 42-55.
        {"format 6 negative x field", 6, le32({0, 0x3000u << 10}), unit, {-1, 0, 0, 0}},
        {"format 7 x field 120", 7, le32({(120u << 21) | (8u << 14) | (8u << 7) | 8u}), unit, {1, 0, 0, 0}},
        {"format 8 floats, w 0", 8, le32({0x3F800000, 0, 0x40000000}), unit, {1, 0, 2, 0}},
        {"format 9 as stored, not normalised",
         9,
         le32({0x3F800000, 0x40000000, 0x40400000, 0x40800000}),
         unit,
         {1, 2, 3, 4}},
        {"format 11 x and w, y and z the bias", 11, le32({16376u | (8u << 14)}), unit, {1, 0, 0, 0}},
        {"format 12 y and w", 12, le32({8u | (16376u << 14)}), unit, {0, 0, 0, 1}},
        {"format 13 z and w", 13, le32({16376u | (8u << 14)}), unit, {0, 0, 1, 0}},
        // y = 2040: five high bits at a 11-15, six low bits at b 0-5.
        {"format 14 y across two words", 14, le16({0xF808, 0x0138, 0x0010}), unit, {0, 1, 0, 0}},
        // y = 504: seven high bits at b1 1-7, two low bits at b2 0-1.
        {"format 15 y across two bytes", 15, {4, 252, 4, 0, 8}, unit, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const uint32_t size = getKeySize(c.format);
        std::vector<uint8_t> key = c.key;
        // Span 0 for the formats that carry one, so the key holds.
        TrackData data(c.format, key, key.empty() ? 0 : 1, c.dq);
        ASSERT_EQ(key.size(), size) << c.what;
        expectNear(evalAt(data.track, 0.0f), c.expected, 1e-5f, c.what);
        expectNear(evalAt(data.track, 100.0f), c.expected, 1e-5f, c.what);
    }
    TrackData constant(1, {}, 0, unit, {5, 6, 7, 8});
    expectNear(evalAt(constant.track, 3.0f), {5, 6, 7, 8}, 0.0f, "format 1 is the record's constant");
    TrackData constant2(2, {}, 0, unit, {-1, 0, 2, 9});
    expectNear(evalAt(constant2.track, 0.0f), {-1, 0, 2, 9}, 0.0f, "format 2 is the record's constant");
    TrackCursor none;
    initTrackCursor(none, nullptr);
    expectNear(evalTrack(none, 4.0f), {0, 0, 0, 1}, 0.0f, "no track");
}

TEST(MotionTrack, InterpolatesBetweenKeys)
{
    // Linear: x from 0 to 10 over a span of 4 frames.
    TrackData linear(3, encodeKeys(3, {{{0, 2, 4, 0}, 4}, {{10, 2, -4, 0}, 0}}), 2);
    expectNear(evalAt(linear.track, 1.0f), {2.5f, 2, 2, 0}, 1e-6f, "a quarter of the way");
    expectNear(evalAt(linear.track, 3.9996f), {9.999f, 2, -3.9992f, 0}, 1e-3f, "close to the next key");

    // Rotations whose dot product is negative: the second is negated, so the
    // blend stays on the short arc and comes out unit length.
    const float h = std::sqrt(0.5f);
    TrackData pair(9, encodeKeys(9, {{{0, 0, 0, 1}, 0}, {{0, 0, -h, -h}, 0}}), 2);
    const KxVector4 half = evalAt(pair.track, 0.5f);
    expectNear(half, {0, 0, 0.3826834f, 0.9238795f}, 1e-5f, "negated second key");
    EXPECT_NEAR(half.length(), 1.0f, 1e-6f);

    // The same pair quantised in format 7.
    const LmtDequant dq{{2, 2, 2, 2}, {-1, -1, -1, -1}};
    TrackData packed(7, encodeKeys(7, {{{0, 0, 0, 1}, 2}, {{0, 0, -h, -h}, 0}}, dq), 2, dq);
    const KxVector4 p = evalAt(packed.track, 1.0f);
    EXPECT_GT(p.z, 0.3f);
    EXPECT_GT(p.w, 0.85f);
    EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
}

// Encoded and decoded again, every quantised value lies within one
// quantisation step of where it started.
TEST(MotionTrack, QuantisedRoundTripsStayWithinOneStep)
{
    std::mt19937 random(59);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const LmtDequant dq{{2, 2, 2, 2}, {-1, -1, -1, -1}};
    struct Format {
        uint8_t format;
        float divisor;
        bool rotation;
    };
    for (const Format f : {Format{4, 65520, false}, Format{5, 240, false}, Format{6, 4096, true}, Format{7, 112, true},
                           Format{11, 16368, true}, Format{12, 16368, true}, Format{13, 16368, true},
                           Format{14, 2032, true}, Format{15, 496, true}}) {
        // Steps of scale / divisor; format 6 counts 1 / 4096 without a block.
        const float step = f.format == 6 ? 1.0f / f.divisor : 2.0f / f.divisor;
        LmtDequant used = dq;
        for (int n = 0; n < 200; ++n) {
            std::array<float, 4> v{unit(random), unit(random), unit(random), f.rotation ? unit(random) : 0.0f};
            if (f.format >= 11 && f.format <= 13) {
                // One animated axis and w; the other axes are the bias.
                for (int axis = 0; axis < 3; ++axis) {
                    if (axis != f.format - 11)
                        v[axis] = 0.0f;
                    used.bias[axis] = axis == f.format - 11 ? -1.0f : 0.0f;
                    used.scale[axis] = axis == f.format - 11 ? 2.0f : 0.0f;
                }
            }
            if (f.rotation) {
                const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
                for (float& c : v)
                    c /= length;
            }
            TrackData data(f.format, encodeKeys(f.format, {{v, 0}}, used), 1, used);
            // A unit quaternion moved by up to half a step per axis moves by
            // at most about a step once normalised.
            expectNear(evalAt(data.track, 0.0f), v, f.rotation ? 2.0f * step : 0.5f * step + 1e-6f,
                       "format " + std::to_string(f.format));
        }
    }
}

TEST(MotionTrack, CursorFindsTheKeyHoldingTheFrame)
{
    // x = 0, 10, 20, 30, 40 at frames 0, 10, 20, 30, 40; the last key ends the walk.
    std::vector<LmtKey> keys;
    for (int i = 0; i < 5; ++i)
        keys.push_back({{10.0f * float(i), 0, 0, 0}, i < 4 ? 10u : 0u});
    TrackData data(3, encodeKeys(3, keys), 5);
    TrackCursor cursor;
    initTrackCursor(cursor, &data.track);
    EXPECT_EQ(cursor.mWeight, 0.5f) << "the weight is copied from the track";
    struct Step {
        float frame;
        float x;
        uint32_t key;
        float start;
    };
    const Step steps[] = {
        {35.0f, 35.0f, 3, 30.0f},  // forward from the first key
        {12.0f, 12.0f, 1, 10.0f},  // 30 - 12 > 12: restart from the first key
        {35.0f, 35.0f, 3, 30.0f},  //
        {20.0f, 20.0f, 2, 20.0f},  // 30 - 20 <= 20: one step back, t = 0
        {-3.0f, 0.0f, 0, 0.0f},    // below 0: the first key
        {40.0f, 40.0f, 4, 40.0f},  // the span-0 key
        {500.0f, 40.0f, 4, 40.0f}, // and every frame after it
        {25.5f, 25.5f, 2, 20.0f},  // back two keys
    };
    for (const Step& s : steps) {
        EXPECT_NEAR(evalTrack(cursor, s.frame).x, s.x, 1e-5f) << s.frame;
        EXPECT_EQ(cursor.mKey, s.key) << s.frame;
        EXPECT_EQ(cursor.mStart, s.start) << s.frame;
    }
}

// The last key sits at the very end of its block: holding it (t = 0) and
// any frame after it never read the key that would follow.
TEST(MotionTrack, LastKeyAtTheEndOfItsBlockIsNeverReadPast)
{
    const LmtDequant dq{{2, 2, 2, 2}, {-1, -1, -1, -1}};
    for (uint8_t format : {3, 4, 5, 6, 7, 11, 12, 13, 14, 15}) {
        TrackData data(format, encodeKeys(format, {{{0, 0, 0, 1}, 3}, {{0, 0, 0, 1}, 0}}, dq), 2, dq);
        TrackCursor cursor;
        initTrackCursor(cursor, &data.track);
        for (float frame : {0.0f, 1.5f, 3.0f, 3.5f, 1e9f, INFINITY, 2.0f, -1.0f, NAN})
            evalTrack(cursor, frame);
        EXPECT_EQ(cursor.mKey, 0u) << int(format);
    }
    // Per-frame formats: keys for frames 0-3 only, whatever the frame asked.
    for (uint8_t format : {8, 9}) {
        std::vector<LmtKey> keys;
        for (int i = 0; i < 4; ++i)
            keys.push_back({{float(i), 0, 0, 1}, 1});
        TrackData data(format, encodeKeys(format, keys), 4);
        TrackCursor cursor;
        initTrackCursor(cursor, &data.track);
        EXPECT_NEAR(evalTrack(cursor, 2.5f).x, format == 8 ? 2.5f : 0.9284767f, 1e-5f);
        EXPECT_NEAR(evalTrack(cursor, 3.0f).x, 3.0f, 1e-6f);
        EXPECT_NEAR(evalTrack(cursor, 3.5f).x, 3.0f, 1e-6f) << "the last frame's key holds";
        EXPECT_NEAR(evalTrack(cursor, 1000.0f).x, 3.0f, 1e-6f);
        EXPECT_EQ(cursor.mKey, 3u);
    }
}

TEST(MotionTrack, FloatTracksOfEveryFormat)
{
    struct Case {
        const char* what;
        uint8_t format;
        std::vector<LmtKey> keys;
        float frame;
        float expected;
    };
    const float base = 2.0f, range = 8.0f;
    const std::vector<Case> cases = {
        {"format 0 is 0", 0, {}, 5.0f, 0.0f},
        {"format 1 is 0", 1, {{{7}, 1}, {{7}, 1}}, 1.0f, 0.0f},
        {"format 2 is the base", 2, {}, 5.0f, base},
        {"format 3 blends (1 - t) a + t b", 3, {{{1}, 4}, {{9}, 0}}, 1.0f, 3.0f},
        {"format 3 holds the span-0 key", 3, {{{1}, 4}, {{9}, 0}}, 40.0f, 9.0f},
        {"format 4 field 8 is the base", 4, {{{base}, 0}}, 0.0f, base},
        {"format 4 top field is base + range", 4, {{{base + range}, 0}}, 0.0f, base + range},
        {"format 5 midway", 5, {{{base}, 2}, {{base + range}, 0}}, 1.0f, base + range / 2},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = encodeFloatKeys(c.format, c.keys, base, range);
        std::unique_ptr<uint8_t[]> keys(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), keys.get());
        const std::vector<uint8_t> record = kx::test::floatTrackRecord(c.format, base, range, 0);
        FloatTrack track{record.data(), bytes.empty() ? nullptr : keys.get(), uint32_t(c.keys.size())};
        FloatTrackCursor cursor;
        initFloatTrackCursor(cursor, &track);
        EXPECT_NEAR(evalFloatTrack(cursor, c.frame), c.expected, 1e-6f) << c.what;
    }
    FloatTrackCursor none;
    initFloatTrackCursor(none, nullptr);
    EXPECT_EQ(evalFloatTrack(none, 1.0f), 0.0f);
}
