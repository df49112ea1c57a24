#include "engine/effect/param_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/fixtures/curve_builder.h"

using kx::test::GuardedCurve;
using kx::test::ParamCurveBuilder;

namespace {

constexpr float kTol = 1e-4f;

// Scalar curve of (time, value) keys with no spread.
GuardedCurve scalarCurve(std::initializer_list<std::pair<uint32_t, float>> keys, uint32_t kind, bool loop)
{
    ParamCurveBuilder b(kScalarKeySize);
    b.kind(kind).loop(loop);
    for (const auto& [t, v] : keys)
        b.scalarKey(t, v);
    return b.build();
}

TEST(FindParamKey, StatusIndexAndFractionAroundKeysAndThroughTheLoop)
{
    struct Case {
        uint32_t t0;
        bool loop;
        uint32_t t;
        uint32_t index, status;
        float fraction;
    };
    const Case cases[] = {
        {0, false, 0, 0, kCurveBeforeFirst, 0.0f},   {0, false, 5, 0, kCurveBetweenKeys, 0.5f},
        {0, false, 10, 1, kCurveOnKey, 0.0f},        {0, false, 12, 1, kCurveBetweenKeys, 0.2f},
        {0, false, 20, 2, kCurveAfterLast, 0.0f},    {0, false, 999, 2, kCurveAfterLast, 0.0f},
        {100, false, 3, 0, kCurveBeforeFirst, 0.0f}, {0, true, 25, 0, kCurveBetweenKeys, 0.5f},
        {0, true, 20, 0, kCurveBeforeFirst, 0.0f},   {0, true, 0, 0, kCurveBeforeFirst, 0.0f},
        {0, true, 30, 1, kCurveOnKey, 0.0f},         {0, true, 45, 0, kCurveBetweenKeys, 0.5f},
        {100, true, 95, 1, kCurveBetweenKeys, 0.5f}, {100, true, 0xFFFFFFFFu, 1, kCurveBetweenKeys, 0.5f},
        {100, true, 80, 0, kCurveBeforeFirst, 0.0f}, {100, true, 140, 0, kCurveBeforeFirst, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t0 " << c.t0 << " loop " << c.loop << " t " << c.t);
        const GuardedCurve g = scalarCurve({{c.t0, 0.0f}, {c.t0 + 10, 1.0f}, {c.t0 + 20, 2.0f}}, 0, c.loop);
        CurveKeySearch s;
        findParamKey(s, 3, g.keys(), kScalarKeySize, c.loop, c.t);
        EXPECT_EQ(s.count, 3u);
        EXPECT_EQ(s.loop, c.loop);
        EXPECT_EQ(s.index, c.index);
        EXPECT_EQ(s.status, c.status);
        EXPECT_NEAR(s.fraction, c.fraction, kTol);
    }
}

TEST(EvalParamCurve, KindsAroundKeysTable)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, float>> keys;
        uint32_t kind;
        bool loop;
        uint32_t t;
        float expected;
    };
    const std::vector<Case> cases = {
        // One key: its value at every time, for every kind.
        {"one key linear", {{5, 3.0f}}, 0, false, 0, 3.0f},
        {"one key hermite", {{5, 3.0f}}, 1, false, 9, 3.0f},
        {"one key lagrange", {{5, 3.0f}}, 2, true, 5, 3.0f},
        {"one key step", {{5, 3.0f}}, 3, false, 100, 3.0f},
        {"one key off", {{5, 3.0f}}, 6, false, 7, 3.0f},
        // Outside and on keys nothing interpolates.
        {"before first", {{10, 1.0f}, {20, 5.0f}}, 0, false, 3, 1.0f},
        {"after last", {{10, 1.0f}, {20, 5.0f}}, 1, false, 30, 5.0f},
        {"on middle key", {{0, 1.0f}, {10, 7.0f}, {20, 5.0f}}, 2, false, 10, 7.0f},
        {"linear between", {{10, 1.0f}, {20, 5.0f}}, 0, false, 15, 3.0f},
        {"step holds", {{0, 1.0f}, {10, 7.0f}, {20, 5.0f}}, 3, false, 19, 7.0f},
        // Off kinds: zero between keys, the key value on, before and after.
        {"off between", {{0, 1.0f}, {10, 7.0f}}, 4, false, 5, 0.0f},
        {"off 7 between", {{0, 1.0f}, {10, 7.0f}}, 7, false, 5, 0.0f},
        {"off on key", {{0, 1.0f}, {10, 7.0f}, {20, 2.0f}}, 5, false, 10, 7.0f},
        {"off after", {{0, 1.0f}, {10, 7.0f}}, 4, false, 11, 7.0f},
        // The segment before the closing key heads for key 0, not the closing key.
        {"loop towards key 0", {{0, 1.0f}, {10, 2.0f}, {20, 9.0f}}, 0, true, 15, 1.5f},
        {"loop closing key", {{0, 1.0f}, {10, 2.0f}, {20, 9.0f}}, 0, true, 20, 1.0f},
        {"loop wrap", {{0, 1.0f}, {10, 3.0f}, {20, 9.0f}}, 0, true, 25, 2.0f},
        // Hermite on the last segment, and with two keys, is linear.
        {"hermite last segment", {{0, 0.0f}, {10, 10.0f}, {20, 40.0f}}, 1, false, 15, 25.0f},
        {"hermite two keys", {{0, 2.0f}, {10, 4.0f}}, 1, false, 5, 3.0f},
        // p0 0, p1 10, p2 40 at x 0.5: 1.25 m0-term + 5 + (-3.75) m1-term.
        {"hermite first segment", {{0, 0.0f}, {10, 10.0f}, {20, 40.0f}}, 1, false, 5, 2.5f},
        // Wrapped times on either end give key 0, as the closing key does.
        {"off loop wraps onto first", {{0, 1.0f}, {10, 7.0f}, {20, 2.0f}}, 6, true, 40, 1.0f},
        // Four keys on u^2 (0 1 4 9): the cubic is u^2 in every window.
        {"lagrange first", {{0, 0.0f}, {10, 1.0f}, {20, 4.0f}, {30, 9.0f}}, 2, false, 5, 0.25f},
        {"lagrange last", {{0, 0.0f}, {10, 1.0f}, {20, 4.0f}, {30, 9.0f}}, 2, false, 25, 6.25f},
        {"lagrange middle", {{0, 0.0f}, {10, 1.0f}, {20, 4.0f}, {30, 9.0f}}, 2, false, 15, 2.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamCurveBuilder b(kScalarKeySize);
        b.kind(c.kind).loop(c.loop);
        for (const auto& [t, v] : c.keys)
            b.scalarKey(t, v);
        const GuardedCurve g = b.build();
        EXPECT_NEAR(evalParamCurve(g.curve(), c.t, 0.0f), c.expected, kTol);
        EXPECT_NEAR(evalParamKeys(uint32_t(c.keys.size()), g.keys(), c.loop, c.kind, c.t, 0.0f), c.expected, kTol);
    }
}

TEST(EvalParamCurve, RandomInputSpreadsEachKey)
{
    const GuardedCurve g =
        ParamCurveBuilder(kScalarKeySize).scalarKey(0, 1.0f, 2.0f).scalarKey(10, 5.0f, -4.0f).build();
    EXPECT_NEAR(evalParamCurve(g.curve(), 0, 0.5f), 2.0f, kTol);
    EXPECT_NEAR(evalParamCurve(g.curve(), 10, 0.5f), 3.0f, kTol);
    EXPECT_NEAR(evalParamCurve(g.curve(), 5, 0.5f), 2.5f, kTol);
}

// Double-precision references written from the definitions: the Hermite
// basis and the Lagrange polynomial through (0, p0) .. (3, p3).
double hermiteRef(double p0, double p1, double p2, double x)
{
    const double m0 = p1 - p0, m1 = p2 - p1;
    return (2 * x * x * x - 3 * x * x + 1) * p0 + (x * x * x - 2 * x * x + x) * m0 + (3 * x * x - 2 * x * x * x) * p1 +
           (x * x * x - x * x) * m1;
}

double lagrangeRef(const double (&p)[4], double u)
{
    double sum = 0;
    for (int j = 0; j < 4; ++j) {
        double l = 1;
        for (int m = 0; m < 4; ++m) {
            if (m != j)
                l *= (u - m) / double(j - m);
        }
        sum += p[j] * l;
    }
    return sum;
}

TEST(EvalParamCurve, HermiteAndFourPointMatchDoubleReference)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    for (bool loop : {false, true}) {
        const uint32_t n = 7;
        std::vector<float> v(n);
        ParamCurveBuilder h(kScalarKeySize), l(kScalarKeySize), hv(kTripleKeySize), lv(kTripleKeySize);
        h.kind(1).loop(loop);
        l.kind(2).loop(loop);
        hv.kind(1).loop(loop);
        lv.kind(2).loop(loop);
        for (uint32_t i = 0; i < n; ++i) {
            v[i] = value(rng);
            h.scalarKey(i * 8, v[i]);
            l.scalarKey(i * 8, v[i]);
            hv.tripleKey(i * 8, KxVector3(v[i], 0.5f * v[i], -v[i]));
            lv.tripleKey(i * 8, KxVector3(v[i], 0.5f * v[i], -v[i]));
        }
        const GuardedCurve hc = h.build(), lc = l.build(), hvc = hv.build(), lvc = lv.build();
        KxVector4 out;
        // In a loop the closing key stands for key 0.
        auto at = [&](uint32_t i) { return double(loop && i == n - 1 ? v[0] : v[i]); };
        for (uint32_t seg = 0; seg + 1 < n; ++seg) {
            for (uint32_t step = 1; step < 8; ++step) {
                SCOPED_TRACE(testing::Message() << "loop " << loop << " seg " << seg << " step " << step);
                const uint32_t t = seg * 8 + step;
                const double x = step / 8.0;
                // Hermite: the next two keys, or linear on the last segment.
                double href;
                if (!loop && seg + 2 >= n)
                    href = at(seg) * (1 - x) + at(seg + 1) * x;
                else {
                    const uint32_t i1 = loop ? (seg + 1) % (n - 1) : seg + 1;
                    const uint32_t i2 = loop ? (i1 + 1) % (n - 1) : seg + 2;
                    href = hermiteRef(at(seg), at(i1), at(i2), x);
                }
                EXPECT_NEAR(evalParamCurve(hc.curve(), t, 0.0f), href, 1e-3);
                evalParamCurveVec(out, hvc.curve(), t, KxVector3());
                EXPECT_NEAR(out.y, 0.5 * href, 1e-3);
                EXPECT_NEAR(out.z, -href, 1e-3);
                // Four-point: the window around the segment; ends of an open
                // curve use the first or last four keys.
                double p[4];
                double u;
                if (loop) {
                    const uint32_t m = n - 1; // distinct keys on the circle
                    for (int j = 0; j < 4; ++j)
                        p[j] = at((seg + m - 1 + j) % m);
                    u = 1 + x;
                } else {
                    const uint32_t first = seg == 0 ? 0 : seg == n - 2 ? n - 4 : seg - 1;
                    for (int j = 0; j < 4; ++j)
                        p[j] = at(first + j);
                    u = double(seg - first) + x;
                }
                const double lref = lagrangeRef(p, u);
                EXPECT_NEAR(evalParamCurve(lc.curve(), t, 0.0f), lref, 2e-3);
                evalParamCurveVec(out, lvc.curve(), t, KxVector3());
                EXPECT_NEAR(out.x, lref, 2e-3);
                EXPECT_NEAR(out.z, -lref, 2e-3);
            }
        }
    }
}

TEST(CurveLagrangeKeys, WindowsAndOffsets)
{
    struct Case {
        uint32_t count;
        bool loop;
        uint32_t index;
        uint32_t k[4];
        float offset;
    };
    const Case cases[] = {
        {6, false, 0, {0, 1, 2, 3}, 0.0f},        {6, false, 4, {2, 3, 4, 5}, 0.6666667f},
        {6, false, 2, {1, 2, 3, 4}, 0.33333334f}, {6, true, 0, {4, 0, 1, 2}, 0.33333334f},
        {6, true, 3, {2, 3, 4, 0}, 0.33333334f},  {6, true, 4, {3, 4, 0, 1}, 0.33333334f},
        {6, true, 2, {1, 2, 3, 4}, 0.33333334f},  {3, true, 1, {0, 1, 0, 1}, 0.33333334f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " loop " << c.loop << " index " << c.index);
        CurveLagrangeKeys w;
        ASSERT_TRUE(curveLagrangeKeys(c.count, c.loop, c.index, w));
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(w.k[j], c.k[j]);
        EXPECT_EQ(w.offset, c.offset);
    }
    // u spans [0, 1], [1, 2] and [2, 3] by offset.
    EXPECT_NEAR(curveLagrangeU(0.0f, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(curveLagrangeU(1.0f, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(curveLagrangeU(0.0f, 0.33333334f), 1.0f, 1e-6f);
    EXPECT_NEAR(curveLagrangeU(1.0f, 0.6666667f), 3.0f, 1e-6f);
    CurveLagrangeKeys w;
    EXPECT_FALSE(curveLagrangeKeys(3, false, 0, w));
    EXPECT_FALSE(curveLagrangeKeys(2, true, 0, w));
}

TEST(EvalParamCurve, VectorFamiliesSpreadPerAxisAndReportStatus)
{
    const GuardedCurve triple = ParamCurveBuilder(kTripleKeySize)
                                    .tripleKey(0, KxVector3(1, 2, 3), KxVector3(2, 0, -2))
                                    .tripleKey(10, KxVector3(3, 4, 5))
                                    .build();
    KxVector4 out(9, 9, 9, 9);
    uint32_t status = 99;
    evalParamCurveVec(out, triple.curve(), 0, KxVector3(0.5f, 1.0f, 1.0f), &status);
    EXPECT_EQ(status, kCurveBeforeFirst);
    EXPECT_NEAR(out.x, 2.0f, kTol);
    EXPECT_NEAR(out.y, 2.0f, kTol);
    EXPECT_NEAR(out.z, 1.0f, kTol);
    EXPECT_EQ(out.w, 0.0f);
    evalParamCurveVec(out, triple.curve(), 5, KxVector3(0.5f, 1.0f, 1.0f), &status);
    EXPECT_EQ(status, kCurveBetweenKeys);
    EXPECT_NEAR(out.x, 2.5f, kTol);
    EXPECT_NEAR(out.z, 3.0f, kTol);
    evalParamKeysVec(out, 2, triple.keys(), false, 0, 40, KxVector3(), &status);
    EXPECT_EQ(status, kCurveAfterLast);
    EXPECT_NEAR(out.y, 4.0f, kTol);
    evalParamKeysVec(out, 2, triple.keys(), false, 5, 5, KxVector3());
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.w, 0.0f);

    const GuardedCurve pair = ParamCurveBuilder(kPairKeySize)
                                  .kind(1)
                                  .pairKey(0, 0.0f, 0.0f, 1.0f, 0.0f)
                                  .pairKey(10, 10.0f, 2.0f, 1.0f, 0.0f)
                                  .pairKey(20, 40.0f, 0.0f, 1.0f, 0.0f)
                                  .build();
    CurvePair p{};
    evalParamCurve2(p, pair.curve(), 5, {0.0f, 3.0f});
    EXPECT_NEAR(p[0], float(hermiteRef(0, 10, 40, 0.5)), kTol);
    EXPECT_NEAR(p[1], 1.0f, kTol);
    evalParamCurve2(p, pair.curve(), 10, {1.0f, 0.0f});
    EXPECT_NEAR(p[0], 12.0f, kTol);
}

TEST(EvalIntCurve, RangeTruncationAndKindsTable)
{
    struct Case {
        const char* name;
        uint32_t kind;
        uint16_t b0, r0, b1;
        uint32_t t, n;
        int32_t expected;
    };
    const Case cases[] = {
        {"range 0 ignores n", 0, 7, 0, 7, 0, 12345, 7},
        {"range 3 adds n mod 4", 0, 7, 3, 7, 0, 6, 9},
        {"halfway 1 to 2 truncates", 0, 1, 0, 2, 5, 0, 1},
        {"step keeps the key", 3, 1, 0, 2, 9, 0, 1},
        {"after last", 1, 1, 0, 65535, 20, 0, 65535},
        {"off between", 4, 1, 0, 2, 5, 0, 0},
        {"spread past u16", 0, 65535, 65535, 0, 0, 65535, 131070},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GuardedCurve g =
            ParamCurveBuilder(kIntKeySize).kind(c.kind).intKey(0, c.b0, c.r0).intKey(10, c.b1).build();
        EXPECT_EQ(evalIntCurve(g.curve(), c.t, c.n), c.expected);
    }
    // Truncation toward zero also for the cubic kinds: 1 -> 2 -> 4 Hermite at 0.5 is 1.375.
    const GuardedCurve h = ParamCurveBuilder(kIntKeySize).kind(1).intKey(0, 1).intKey(10, 2).intKey(20, 4).build();
    EXPECT_EQ(evalIntCurve(h.curve(), 5, 0), 1);
}

TEST(EvalAngleCurve, KeysInTurnUnitsGiveRadians)
{
    const GuardedCurve g =
        ParamCurveBuilder(kAngleKeySize).angleKey(0, 1024, -2048, 0, 0, 0, 3).angleKey(10, 2048, 0, 0).build();
    KxVector4 out(9, 9, 9, 9);
    evalAngleCurve(out, g.curve(), 0, {77, 77, 6});
    EXPECT_NEAR(out.x, float(M_PI / 2), 1e-5f);
    EXPECT_NEAR(out.y, float(-M_PI), 1e-5f);
    EXPECT_NEAR(out.z, 2 * 0.0015339808f, 1e-7f);
    EXPECT_EQ(out.w, 0.0f);
    evalAngleCurve(out, g.curve(), 5, {0, 0, 0});
    EXPECT_NEAR(out.x, float(3 * M_PI / 4), 1e-5f);
    EXPECT_NEAR(out.y, float(-M_PI / 2), 1e-5f);
    const KxVector3 key = evalAngleKey(g.keys().subspan(0, kAngleKeySize), {0, 0, 7});
    EXPECT_EQ(key.x, 1024.0f);
    EXPECT_EQ(key.z, 3.0f);
    // The widest range takes n whole (no modulo by 2^32).
    const GuardedCurve wide = ParamCurveBuilder(kAngleKeySize).angleKey(0, 10, 0, 0, 0xFFFFFFFFu).build();
    EXPECT_EQ(evalAngleKey(wide.keys(), {5, 0, 0}).x, 15.0f);
}

// Records that break the stored invariants still evaluate inside their keys.
TEST(EvalParamCurve, BrokenRecordsStayInsideTheirKeys)
{
    KxVector4 v(9, 9, 9, 9);
    CurvePair p{9, 9};
    // No keys: the off value of each family.
    EXPECT_EQ(evalParamCurve(ParamCurveBuilder(kScalarKeySize).build().curve(), 5, 1.0f), 0.0f);
    EXPECT_EQ(evalIntCurve(ParamCurveBuilder(kIntKeySize).build().curve(), 5, 1), 0);
    evalParamCurveVec(v, ParamCurveBuilder(kTripleKeySize).build().curve(), 5, KxVector3(1, 1, 1));
    EXPECT_EQ(v.x, 0.0f);
    evalAngleCurve(v, ParamCurveBuilder(kAngleKeySize).build().curve(), 5, {1, 1, 1});
    EXPECT_EQ(v.y, 0.0f);
    evalParamCurve2(p, ParamCurveBuilder(kPairKeySize).build().curve(), 5, {1, 1});
    EXPECT_EQ(p[0], 0.0f);

    // A loop without span is searched as a plain curve.
    const GuardedCurve flat = scalarCurve({{10, 1.0f}, {10, 3.0f}}, 0, true);
    EXPECT_EQ(evalParamCurve(flat.curve(), 50, 0.0f), 3.0f);
    EXPECT_EQ(evalParamCurve(flat.curve(), 5, 0.0f), 1.0f);

    // Kind 2 with too few keys for its window is linear.
    EXPECT_NEAR(evalParamCurve(scalarCurve({{0, 0.0f}, {10, 4.0f}, {20, 0.0f}}, 2, false).curve(), 5, 0.0f), 2.0f,
                kTol);
    // A two-key loop has one distinct key: it heads back to key 0.
    EXPECT_NEAR(evalParamCurve(scalarCurve({{0, 3.0f}, {10, 4.0f}}, 2, true).curve(), 5, 0.0f), 3.0f, kTol);

    // Times that fall back: every time reads only the keys there are.
    const GuardedCurve backwards = scalarCurve({{0, 1.0f}, {100, 2.0f}, {50, 3.0f}, {20, 4.0f}}, 2, false);
    const GuardedCurve backLoop = scalarCurve({{90, 1.0f}, {100, 2.0f}, {50, 3.0f}, {20, 4.0f}}, 1, true);
    // A loop whose keys run backwards wraps times below its first key.
    const GuardedCurve downLoop = scalarCurve({{100, 1.0f}, {100, 2.0f}, {50, 3.0f}}, 0, true);
    EXPECT_EQ(evalParamCurve(downLoop.curve(), 60, 0.0f), 1.0f);
    for (uint32_t t : {0u, 10u, 30u, 60u, 99u, 101u, 200u, 0xFFFFFFF0u}) {
        EXPECT_TRUE(std::isfinite(evalParamCurve(backwards.curve(), t, 0.5f)));
        EXPECT_TRUE(std::isfinite(evalParamCurve(backLoop.curve(), t, 0.5f)));
    }

    // A key table shorter than its count: only the keys held are read.
    const GuardedCurve cut = ParamCurveBuilder(kScalarKeySize).forceCount(200).scalarKey(0, 1).scalarKey(10, 3).build();
    EXPECT_EQ(evalParamKeys(200, cut.keys(), false, 0, 500, 0.0f), 3.0f);
    EXPECT_NEAR(evalParamKeys(200, cut.keys(), false, 1, 5, 0.0f), 2.0f, kTol);
}

TEST(ReadParamCurve, RecordMustFitItsBlock)
{
    const GuardedCurve g = ParamCurveBuilder(kScalarKeySize).scalarKey(0, 1).scalarKey(10, 2).build();
    const std::span<const uint8_t> all = g.bytes();
    ParamCurve c;
    EXPECT_TRUE(curveFitsBlock(all, 0, kScalarKeySize));
    ASSERT_TRUE(readParamCurve(all, 0, kScalarKeySize, c));
    EXPECT_EQ(c.count(), 2u);
    EXPECT_EQ(c.keys.size(), 2 * kScalarKeySize);
    EXPECT_FALSE(curveFitsBlock(all.first(all.size() - 1), 0, kScalarKeySize));
    EXPECT_FALSE(curveFitsBlock(all, 0, kTripleKeySize));
    EXPECT_FALSE(curveFitsBlock(all.first(3), 0, kScalarKeySize));
    EXPECT_FALSE(curveFitsBlock(all, uint32_t(all.size()) - 3, kScalarKeySize));
    EXPECT_FALSE(curveFitsBlock(all, 0xFFFFFFFFu, kScalarKeySize));
    EXPECT_FALSE(readParamCurve(all.first(10), 0, kScalarKeySize, c));
}

TEST(CurveTimeSource, ParticleAndElementChoices)
{
    const CurveTimes times{1, 2, 3, 4};
    const uint32_t particle[8] = {1, 2, 3, 3, 4, 1, 1, 1};
    const uint32_t element[8] = {2, 2, 3, 3, 4, 2, 2, 2};
    for (uint32_t src = 0; src < 8; ++src) {
        const uint32_t header = src << kCurveTimeSourceShift | kCurveLoopBit | 3u;
        EXPECT_EQ(selectParticleCurveTime(header, times), particle[src]) << src;
        EXPECT_EQ(selectElementCurveTime(header, times), element[src]) << src;
    }
}

// Random valid curves: on key times they give the key values, and looping
// curves repeat with their span.
TEST(EvalParamCurve, RandomCurvesHitKeysAndRepeat)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const uint32_t n = 1 + rng() % 12;
        const uint32_t kind = rng() % 8;
        const bool loop = n >= 2 && rng() % 2 == 0;
        const float r = float(rng() % 1000) / 1000.0f;
        ParamCurveBuilder b(kScalarKeySize);
        ParamCurveBuilder tb(kTripleKeySize);
        b.kind(kind).loop(loop);
        tb.kind(kind).loop(loop);
        std::vector<uint32_t> t(n);
        std::vector<float> v(n);
        uint32_t time = rng() % 50;
        for (uint32_t i = 0; i < n; ++i) {
            t[i] = time;
            const float base = float(int(rng() % 200) - 100);
            const float scale = float(int(rng() % 20) - 10);
            v[i] = scale * r + base;
            b.scalarKey(time, base, scale);
            tb.tripleKey(time, KxVector3(base, -base, 1), KxVector3(scale, scale, 0));
            time += 1 + rng() % 30;
        }
        const GuardedCurve g = b.build();
        const GuardedCurve tg = tb.build();
        SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " kind " << kind << " loop " << loop);
        KxVector4 out;
        for (uint32_t i = 0; i < n; ++i) {
            const float want = loop && i == n - 1 ? v[0] : v[i];
            EXPECT_FLOAT_EQ(evalParamCurve(g.curve(), t[i], r), want);
            evalParamCurveVec(out, tg.curve(), t[i], KxVector3(r, r, r));
            EXPECT_FLOAT_EQ(out.x, want);
        }
        if (loop) {
            const uint32_t span = t[n - 1] - t[0];
            for (int s = 0; s < 5; ++s) {
                const uint32_t at = t[0] + 1 + rng() % (3 * span);
                EXPECT_EQ(evalParamCurve(g.curve(), at, r), evalParamCurve(g.curve(), at + span, r)) << at;
            }
        }
    }
}

} // namespace
