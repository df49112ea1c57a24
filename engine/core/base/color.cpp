#include "engine/core/base/color.h"

#include <cmath>

namespace {

constexpr float kByteToUnit = 0.0039215689f;

uint8_t packComponent(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c > 1.0f)
        return 255;
    return static_cast<uint8_t>(c * 255.0f);
}

// Wraps into [0, 6] (6 only by rounding, where the value equals that at 0).
// Hues outside 0 to 6 wrap however far out they are.
float wrapHue(float h)
{
    h = std::fmod(h, 6.0f);
    return h < 0.0f ? h + 6.0f : h;
}

float hueValue(float m1, float m2, float h)
{
    h = wrapHue(h);
    if (h < 1.0f)
        return m1 + (m2 - m1) * h;
    if (h < 3.0f)
        return m2;
    if (h < 4.0f)
        return m1 + (m2 - m1) * (4.0f - h);
    return m1;
}

} // namespace

KxVector4 KxColor::toVector4() const
{
    return {r * kByteToUnit, g * kByteToUnit, b * kByteToUnit, a * kByteToUnit};
}

KxColor KxColor::fromVector4(const KxVector4& color)
{
    return {packComponent(color.x), packComponent(color.y), packComponent(color.z), packComponent(color.w)};
}

KxVector4 KxColor::fromHSL(const KxVector4& hls)
{
    const float hue = hls.x;
    const float lightness = hls.y;
    const float saturation = hls.z;
    if (saturation == 0.0f)
        return {lightness, lightness, lightness, hls.w};
    const float m2 =
        lightness <= 0.5f ? lightness * (saturation + 1.0f) : lightness + saturation - lightness * saturation;
    const float m1 = 2.0f * lightness - m2;
    return {hueValue(m1, m2, hue + 2.0f), hueValue(m1, m2, hue), hueValue(m1, m2, hue - 2.0f), hls.w};
}
