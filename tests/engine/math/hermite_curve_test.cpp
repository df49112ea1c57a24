#include "engine/math/hermite_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

KxHermiteCurve curve(std::initializer_list<float> xs, std::initializer_list<float> ys)
{
    KxHermiteCurve c{};
    int i = 0;
    for (float v : xs)
        c.x[i++] = v;
    i = 0;
    for (float v : ys)
        c.y[i++] = v;
    return c;
}

TEST(KxHermiteCurve, EvaluatesKeysTangentsAndClamps)
{
    // A rise to 1 at 0.5 and back to 0 at the end key 1.0.
    const KxHermiteCurve peak = curve({0, 0.5f, 1, 1, 1, 1, 1, 1}, {0, 1, 0, 0, 0, 0, 0, 0});
    // Flat at 1 from 0.5: the smooth start overshoots 1 before settling.
    const KxHermiteCurve plateau = curve({0, 0.5f, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1});
    // Flat at 0 until 0.5, then up: the first segment dips below 0.
    const KxHermiteCurve late = curve({0, 0.5f, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 1, 1, 1, 1});
    struct Case {
        const char* what;
        const KxHermiteCurve& curve;
        float t, expected;
    };
    const Case cases[] = {
        {"at a key", peak, 0.5f, 1.0f},
        {"at the end key", peak, 1.0f, 0.0f},
        {"before the first key", peak, -1.0f, 0.0f},
        {"past the end", peak, 2.0f, 0.0f},
        // u = 0.5 of the first segment: m0 = 1, m1 = 0 → -0.125 + 0.25 + 0.5.
        {"inside a segment", peak, 0.25f, 0.625f},
        // Unclamped 0.5u³ - u² + 0.5u + 1 = 1.074 at u = 1/3.
        {"overshoot clamps to 1", plateau, 0.5f + 0.5f / 3.0f, 1.0f},
        // Unclamped 0.5u³ - 0.5u² = -0.0625 at u = 0.5.
        {"undershoot clamps to 0", late, 0.25f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.curve.evaluate(c.t), c.expected, 1e-6f) << c.what;
}

TEST(KxHermiteCurve, FollowsKeysOnALineWhateverTheSpacing)
{
    // With keys on y = x every tangent equals the segment's rise, so the curve
    // is the line itself; this covers both tangent averages with unequal widths.
    const KxHermiteCurve line = curve({0, 0.1f, 0.35f, 0.4f, 0.7f, 1, 1, 1}, {0, 0.1f, 0.35f, 0.4f, 0.7f, 1, 1, 1});
    for (float t = 0.0f; t <= 1.0f; t += 0.03f)
        EXPECT_NEAR(line.evaluate(t), t, 1e-6f) << t;
}

TEST(KxHermiteCurve, LastSegmentWithoutAnEndKeyUsesItsSecant)
{
    // No key at 1.0: the segment ending at x7 has no following key for its end
    // tangent and takes its own rise.
    const KxHermiteCurve line =
        curve({0, 0.2f, 0.3f, 0.45f, 0.5f, 0.6f, 0.7f, 0.9f}, {0, 0.2f, 0.3f, 0.45f, 0.5f, 0.6f, 0.7f, 0.9f});
    for (float t : {0.75f, 0.8f, 0.9f})
        EXPECT_NEAR(line.evaluate(t), t, 1e-6f) << t;
    // Past x7 the first segment is extrapolated and clamped.
    EXPECT_NEAR(line.evaluate(0.95f), 0.95f, 1e-6f);
    EXPECT_EQ(line.evaluate(1.5f), 1.0f);
}

TEST(KxHermiteCurve, RepeatedKeysGiveFiniteValues)
{
    // Zero-width neighbours would divide by zero in the tangent rescaling; an
    // all-zero curve would do so in its only segment.
    const KxHermiteCurve repeated = curve({0, 0.5f, 0.5f, 0.8f, 1, 1, 1, 1}, {0, 0.4f, 0.6f, 0.9f, 1, 1, 1, 1});
    const KxHermiteCurve blank{};
    for (float t : {0.3f, 0.5f, 0.6f, 0.9f}) {
        EXPECT_TRUE(std::isfinite(repeated.evaluate(t))) << t;
        EXPECT_TRUE(std::isfinite(blank.evaluate(t))) << t;
    }
    EXPECT_NEAR(repeated.evaluate(0.5f), 0.4f, 1e-6f);
    EXPECT_EQ(blank.evaluate(0.5f), 0.0f);
}

} // namespace
