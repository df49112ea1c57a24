#include "engine/effect/color_curve.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/fixtures/curve_builder.h"

using kx::test::ColorCurveBuilder;
using kx::test::GuardedCurve;

namespace {

uint32_t grey(uint32_t v)
{
    return v * 0x01010101u;
}

uint32_t evalAt(const GuardedCurve& g, uint32_t t, int32_t f)
{
    uint32_t out = 0;
    return evalColorCurve(out, g.curve(), t, f);
}

TEST(MixColorKey, FactorBlendsBytesRoundingDown)
{
    struct Case {
        uint32_t a, b;
        int32_t f;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00FF10FFu, 0xFF0020F0u, 0, 0x00FF10FFu},    {0x00FF10FFu, 0xFF0020F0u, 256, 0xFF0020F0u},
        {0x00000000u, 0x000000FFu, 128, 0x0000007Fu},  {0x000000FFu, 0x00000000u, 128, 0x0000007Fu},
        {0x00000010u, 0x00000000u, 1, 0x0000000Fu},    {0x00000000u, 0x000000FFu, 512, 0x000000FEu},
        {0x00000080u, 0x00000000u, -256, 0x00000000u},
    };
    for (const Case& c : cases) {
        const GuardedCurve g = ColorCurveBuilder().key(0, c.a, c.b).build();
        uint32_t out = 0;
        EXPECT_EQ(mixColorKey(g.keys(), out, c.f), c.expected) << std::hex << c.a << " " << c.b << " " << c.f;
        std::array<float, 4> f{};
        mixColorKeyF(g.keys(), f, c.f);
        EXPECT_EQ(f[0], float(c.expected & 0xFF));
        EXPECT_EQ(f[3], float(c.expected >> 24));
    }
}

TEST(PackColorF, TruncatesAndClampsEachChannel)
{
    uint32_t out = 0;
    EXPECT_EQ(packColorF(out, {254.9f, -3.0f, 300.0f, 0.99f}), 0x00FF00FEu);
    EXPECT_EQ(packColorF(out, {std::nanf(""), 1e30f, -1e30f, 128.5f}), 0x8000FF00u);
}

TEST(EvalColorCurve, KindsAroundKeysTable)
{
    struct Case {
        const char* name;
        uint32_t kind;
        bool loop;
        bool single;
        std::vector<std::array<uint32_t, 3>> keys; // time, A, B
        uint32_t t;
        int32_t factor;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"linear halfway", 0, false, false, {{0, 0, 0}, {10, grey(255), 0}}, 5, 0, grey(127)},
        {"factor picks B", 0, false, false, {{0, 0, grey(200)}, {10, 0, 0}}, 0, 256, grey(200)},
        {"single ignores factor and B", 0, false, true, {{0, grey(9), grey(200)}, {10, grey(9), 0}}, 3, 256, grey(9)},
        {"single-colour linear", 0, false, true, {{0, 0, grey(99)}, {10, grey(255), 1}}, 5, 77, grey(127)},
        {"one key any kind", 2, true, false, {{4, grey(10), grey(30)}}, 99, 128, grey(20)},
        {"step", 3, false, false, {{0, grey(1), 0}, {10, grey(2), 0}}, 9, 0, grey(1)},
        {"off between", 5, false, false, {{0, grey(1), 0}, {10, grey(2), 0}}, 5, 0, kCurveOffColor},
        {"off on key", 4, false, false, {{0, grey(1), 0}, {10, grey(2), 0}, {20, 0, 0}}, 10, 0, grey(2)},
        {"off before", 7, false, false, {{5, grey(1), 0}, {10, grey(2), 0}}, 0, 0, grey(1)},
        {"off after", 4, false, false, {{5, grey(1), 0}, {10, grey(2), 0}}, 50, 0, grey(2)},
        {"loop heads to key 0",
         0,
         true,
         false,
         {{0, grey(0), 0}, {10, grey(100), 0}, {20, grey(255), 0}},
         15,
         0,
         grey(50)},
        {"hermite last segment is byte blend",
         1,
         false,
         false,
         {{0, 0, 0}, {10, 0, 0}, {20, grey(255), 0}},
         15,
         0,
         grey(127)},
        // 0 -> 255 -> 0 Hermite overshoots above 255 late in the first segment.
        {"hermite clamps", 1, false, false, {{0, 0, 0}, {100, grey(255), 0}, {200, 0, 0}}, 80, 0, grey(255)},
        // Keys 0, 255, 0, 0 from the first window: at u 0.5 the cubic is 239.06.
        {"lagrange truncates",
         2,
         false,
         false,
         {{0, 0, 0}, {10, grey(255), 0}, {20, 0, 0}, {30, 0, 0}},
         5,
         0,
         grey(239)},
        // At u 2.5 of the same window the cubic is -31.875: clamped to 0.
        {"lagrange clamps low", 2, false, false, {{0, 0, 0}, {10, grey(255), 0}, {20, 0, 0}, {30, 0, 0}}, 25, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColorCurveBuilder b;
        b.kind(c.kind).loop(c.loop);
        if (c.single)
            b.singleColor();
        for (const auto& k : c.keys)
            b.key(k[0], k[1], k[2]);
        const GuardedCurve g = b.build();
        EXPECT_EQ(evalAt(g, c.t, c.factor), c.expected);
        if (!c.single) {
            uint32_t out = 0;
            EXPECT_EQ(evalColorKeys(out, uint32_t(c.keys.size()), g.keys(), c.loop, c.kind, c.t, c.factor), c.expected);
        }
    }
}

TEST(FindColorKey, EightBitFraction)
{
    const GuardedCurve g = ColorCurveBuilder().key(0, 0).key(3, 0).key(0x02000000u, 0).build();
    struct Case {
        uint32_t t, index, f8;
    };
    // The product (t - t0) x 256 wraps at 2^32 on long spans (63, not 191).
    for (const Case& c : {Case{1, 0, 85}, Case{2, 0, 170}, Case{0x01000003u, 1, 0}, Case{0x01800000u, 1, 63}}) {
        CurveKeySearch s;
        findColorKey(s, 3, g.keys(), kColorKeySize, false, c.t);
        EXPECT_EQ(s.status, kCurveBetweenKeys) << c.t;
        EXPECT_EQ(s.index, c.index) << c.t;
        EXPECT_EQ(s.fraction8, c.f8) << c.t;
    }
}

TEST(EvalColorCurve, BrokenRecordsStayInsideTheirKeys)
{
    EXPECT_EQ(evalAt(ColorCurveBuilder().build(), 5, 0), kCurveOffColor);
    const GuardedCurve cut = ColorCurveBuilder().forceCount(9).kind(2).key(0, 0).key(10, grey(200)).build();
    EXPECT_EQ(evalAt(cut, 5, 0), grey(100));
    const GuardedCurve flatLoop = ColorCurveBuilder().loop().key(7, grey(1)).key(7, grey(2)).build();
    EXPECT_EQ(evalAt(flatLoop, 100, 0), grey(2));
    const GuardedCurve backwards =
        ColorCurveBuilder().loop().kind(1).key(50, 0).key(90, grey(9)).key(10, grey(3)).key(30, grey(4)).build();
    for (uint32_t t : {0u, 20u, 40u, 60u, 95u, 0xFFFFFFFFu})
        evalAt(backwards, t, 100);
}

TEST(EvalColorCurve, RandomCurvesHitKeysAndRepeat)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        const uint32_t n = 1 + rng() % 8;
        const uint32_t kind = rng() % 8;
        const bool loop = n >= 2 && rng() % 2 == 0;
        const int32_t f = int32_t(rng() % 257);
        ColorCurveBuilder b;
        b.kind(kind).loop(loop);
        std::vector<uint32_t> t(n), a(n), bb(n);
        uint32_t time = rng() % 20;
        for (uint32_t i = 0; i < n; ++i) {
            t[i] = time;
            a[i] = rng();
            bb[i] = rng();
            b.key(time, a[i], bb[i]);
            time += 1 + rng() % 40;
        }
        const GuardedCurve g = b.build();
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t k = loop && i == n - 1 ? 0 : i;
            uint32_t want = 0;
            mixColorKey(g.keys().subspan(k * kColorKeySize, kColorKeySize), want, f);
            EXPECT_EQ(evalAt(g, t[i], f), want);
        }
        if (loop) {
            const uint32_t span = t[n - 1] - t[0];
            const uint32_t at = t[0] + rng() % (4 * span);
            EXPECT_EQ(evalAt(g, at, f), evalAt(g, at + span, f));
        }
    }
}

} // namespace
