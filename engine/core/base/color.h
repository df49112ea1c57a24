#pragma once
#include <cstdint>

#include "engine/math/vector.h"

// Packed colour, the "color" property value: four bytes red, green, blue,
// alpha. Four-float colours are KxVector4 (x red ... w alpha, 1.0 full).
struct KxColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    bool operator==(const KxColor&) const = default;

    // Each byte times the float nearest 1/255.
    KxVector4 toVector4() const;
    // Each component: 255 above 1.0, 0 below 0 (and for NaN), else
    // component * 255 truncated.
    static KxColor fromVector4(const KxVector4& color);
    // Hue (sixths of a turn, 0 up to 6), lightness, saturation, alpha to a
    // four-float colour.
    static KxVector4 fromHSL(const KxVector4& hls);
};

static_assert(sizeof(KxColor) == 4, "KxColor is the 4-byte color property value");
