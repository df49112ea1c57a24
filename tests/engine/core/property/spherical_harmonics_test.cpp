#include "engine/core/property/spherical_harmonics.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr float kY0 = 0.2820949852f;
constexpr float kY1 = 0.4886029959f;
constexpr float kY2a = 1.0952547789f;
constexpr float kY2b = 0.3153919876f;
constexpr float kK = 2.9567930698f;

using Coefficients = std::array<float, 9>;

struct Projection {
    Coefficients red, green, blue;
};

Projection directional(const KxVector3& d, std::array<float, 3> colour)
{
    Projection p;
    p.red.fill(99.0f);
    p.green.fill(99.0f);
    p.blue.fill(99.0f);
    KxSphericalHarmonics::projectDirectional(d, colour, p.red, p.green, p.blue);
    return p;
}

Projection hemisphere(const KxVector3& d, std::array<float, 3> upper, std::array<float, 3> lower)
{
    Projection p;
    p.red.fill(99.0f);
    p.green.fill(99.0f);
    p.blue.fill(99.0f);
    KxSphericalHarmonics::projectHemisphere(d, upper, lower, p.red, p.green, p.blue);
    return p;
}

void expectCoefficients(const Coefficients& actual, const Coefficients& expected)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "c" << i;
}

TEST(KxSphericalHarmonics, DirectionalLightAlongZ)
{
    const Projection p = directional({0, 0, 1}, {1, 0, 0});
    expectCoefficients(p.red, {kY0 * kK, 0, kY1 * kK, 0, 0, 0, 2 * kY2b * kK, 0, 0});
    expectCoefficients(p.green, {});
    expectCoefficients(p.blue, {});
}

TEST(KxSphericalHarmonics, DirectionalLightArrivesAgainstItsXAndYDirection)
{
    // Pointing down -X and -Y: the basis sees x = y = 1/√2, z = 0.
    const float h = 0.70710678f;
    const Projection p = directional({-h, -h, 0}, {0, 2, 0.5f});
    const Coefficients unit = {kY0 * kK, kY1 * h * kK, 0, kY1 * h * kK, kY2a * 0.5f * kK, 0, -kY2b * kK, 0, 0};
    Coefficients green, blue;
    for (int i = 0; i < 9; ++i) {
        green[i] = unit[i] * 2.0f;
        blue[i] = unit[i] * 0.5f;
    }
    expectCoefficients(p.red, {});
    expectCoefficients(p.green, green);
    expectCoefficients(p.blue, blue);
}

TEST(KxSphericalHarmonics, NegatingXAndYFlipsOnlyTheOddCoefficients)
{
    const Projection a = directional({0.36f, -0.48f, 0.8f}, {1, 1, 1});
    const Projection b = directional({-0.36f, 0.48f, 0.8f}, {1, 1, 1});
    for (int i = 0; i < 9; ++i) {
        const bool flips = i == 1 || i == 3 || i == 5 || i == 7;
        EXPECT_FLOAT_EQ(b.red[i], flips ? -a.red[i] : a.red[i]) << "c" << i;
    }
    EXPECT_NE(a.red[5], 0.0f);
    EXPECT_NE(a.red[7], 0.0f);
}

TEST(KxSphericalHarmonics, HemisphereLightSplitsIntoAmbientAndOneBand)
{
    const Projection even = hemisphere({0.6f, 0, 0.8f}, {0.5f, 1, 2}, {0.5f, 1, 2});
    expectCoefficients(even.red, {0.5f * 5.3173627853f, 0, 0, 0, 0, 0, 0, 0, 0});
    expectCoefficients(even.blue, {2 * 5.3173627853f, 0, 0, 0, 0, 0, 0, 0, 0});

    // Bright above, dark below, along +Z: the difference goes into c2 only.
    const float ab = 2.0466513634f * 1.5000013113f;
    const Projection sky = hemisphere({0, 0, 1}, {1, 1, 1}, {0, 0, 0});
    expectCoefficients(sky.green, {0.5f * 5.3173627853f, 0, 0.5f * ab, 0, 0, 0, 0, 0, 0});
    // The axis is taken against its X and Y like the directional light.
    const Projection side = hemisphere({1, 0, 0}, {1, 1, 1}, {0, 0, 0});
    expectCoefficients(side.red, {0.5f * 5.3173627853f, 0, 0, -0.5f * ab, 0, 0, 0, 0, 0});
}

} // namespace
