#include "engine/core/base/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectColor(const KxVector4& got, const KxVector4& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
    EXPECT_NEAR(got.w, want.w, 1e-6f);
}

TEST(KxColor, PackedBytesScaleByOne255th)
{
    struct Case {
        KxColor packed;
        KxVector4 expected;
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f}},
        {{255, 0, 51, 128}, {1.0f, 0.0f, 0.2f, 0.50196081f}},
    };
    for (const Case& c : cases)
        expectColor(c.packed.toVector4(), c.expected);
    // The factor is the float nearest 1/255, not a division.
    EXPECT_EQ((KxColor{1, 0, 0, 0}.toVector4().x), 0.0039215689f);
}

TEST(KxColor, FloatsPackTruncatedAndClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float component;
        uint8_t packed;
    };
    const Case cases[] = {
        {1.5f, 255}, {1.0f, 255},  {0.5f, 127}, {0.2f, 51},    {0.0f, 0},
        {-0.2f, 0},  {-100.0f, 0}, {nan, 0},    {0.999f, 254}, {std::numeric_limits<float>::infinity(), 255},
    };
    for (const Case& c : cases) {
        const KxColor packed = KxColor::fromVector4({c.component, 0.0f, 0.0f, c.component});
        EXPECT_EQ(packed.r, c.packed) << c.component;
        EXPECT_EQ(packed.a, c.packed) << c.component;
    }
    EXPECT_EQ(KxColor::fromVector4({1.5f, 0.5f, 0.0f, 1.0f}), (KxColor{255, 127, 0, 255}));
}

TEST(KxColor, HslToRgb)
{
    struct Case {
        KxVector4 hls; // hue in sixths, lightness, saturation, alpha
        KxVector4 rgb;
    };
    const Case cases[] = {
        {{0.0f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}}, // red
        {{2.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 0.5f}}, // green, alpha copied
        {{4.0f, 0.5f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}}, // blue
        {{1.0f, 0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}}, // yellow
        {{5.0f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}}, // magenta
        {{0.5f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}}, // orange
        {{6.5f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}}, // hue wraps
        {{-5.5f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}},
        {{24.5f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}},       // however far out
        {{0.0f, 0.75f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.5f, 1.0f}},       // light: m2 = L + S - LS
        {{0.0f, 0.25f, 0.5f, 1.0f}, {0.375f, 0.125f, 0.125f, 1.0f}}, // dark: m2 = L(S + 1)
        {{3.0f, 0.3f, 0.0f, 0.2f}, {0.3f, 0.3f, 0.3f, 0.2f}},        // grey at the lightness
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hls.x << " L " << c.hls.y << " S " << c.hls.z);
        expectColor(KxColor::fromHSL(c.hls), c.rgb);
    }
}

} // namespace
