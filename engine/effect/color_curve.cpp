#include "engine/effect/color_curve.h"

#include "engine/math/cubic_curve.h"

namespace {

constexpr size_t kColorA = 4;
constexpr size_t kColorB = 8;
constexpr float kByteFraction = 0.00390625f;

uint8_t channel(uint32_t c, int k)
{
    return uint8_t(c >> (8 * k));
}

std::array<float, 4> colorFloats(uint32_t c)
{
    return {float(channel(c, 0)), float(channel(c, 1)), float(channel(c, 2)), float(channel(c, 3))};
}

// The keys of one colour table; count is cut to the keys held whole.
struct ColorKeys {
    uint32_t count;
    std::span<const uint8_t> bytes;
    bool loop;
    bool single;
    int32_t factor;

    ColorKeys(uint32_t n, std::span<const uint8_t> b, bool l, bool s, int32_t f)
        : count(curveKeysHeld(n, b, kColorKeySize)), bytes(b), loop(l), single(s), factor(f)
    {}
    uint32_t color(uint32_t i) const
    {
        const std::span<const uint8_t> key = bytes.subspan(size_t(i) * kColorKeySize, kColorKeySize);
        if (single)
            return curveReadU32(key, kColorA);
        uint32_t c;
        return mixColorKey(key, c, factor);
    }
};

uint32_t linear(const ColorKeys& k, uint32_t index, uint32_t f8)
{
    return blendBytes(k.color(index), k.color(curveNextKey(k.count, k.loop, index)), int32_t(f8));
}

uint32_t hermite(const ColorKeys& k, uint32_t index, uint32_t f8)
{
    const CurveHermiteKeys n = curveHermiteKeys(k.count, k.loop, index);
    if (n.i2 >= k.count)
        return linear(k, index, f8);
    const std::array<float, 4> p0 = colorFloats(k.color(index));
    const std::array<float, 4> p1 = colorFloats(k.color(n.i1));
    const std::array<float, 4> p2 = colorFloats(k.color(n.i2));
    const float x = float(f8) * kByteFraction;
    const float x2 = x * x;
    const float x3 = x2 * x;
    std::array<float, 4> v;
    for (size_t c = 0; c < 4; ++c) {
        const float m0 = p1[c] - p0[c];
        const float m1 = p2[c] - p1[c];
        v[c] = (2.0f * x3 - 3.0f * x2 + 1.0f) * p0[c] + (x3 - 2.0f * x2 + x) * m0 + (3.0f * x2 - 2.0f * x3) * p1[c] +
               (x3 - x2) * m1;
    }
    uint32_t out;
    return packColorF(out, v);
}

uint32_t lagrange(const ColorKeys& k, uint32_t index, uint32_t f8)
{
    CurveLagrangeKeys w;
    if (!curveLagrangeKeys(k.count, k.loop, index, w))
        return linear(k, index, f8);
    KxMatrix44 points;
    for (int p = 0; p < 4; ++p) {
        const std::array<float, 4> c = colorFloats(k.color(w.k[p]));
        points.setRow(p, KxVector4(c[0], c[1], c[2], c[3]));
    }
    KxCubicCurve cubic;
    cubic.fit4Array(points);
    const float u = curveLagrangeU(float(f8) * kByteFraction, w.offset);
    const KxVector4 v = ((cubic.c[3] * u + cubic.c[2]) * u + cubic.c[1]) * u + cubic.c[0];
    uint32_t out;
    return packColorF(out, {v.x, v.y, v.z, v.w});
}

uint32_t evaluate(const ColorKeys& k, uint32_t kind, uint32_t time)
{
    if (k.count == 0)
        return kCurveOffColor;
    CurveKeySearch s;
    findColorKey(s, k.count, k.bytes, kColorKeySize, k.loop, time);
    if (s.status != kCurveBetweenKeys)
        return k.color(s.index);
    switch (kind) {
        case kCurveKindLinear:
            return linear(k, s.index, s.fraction8);
        case kCurveKindHermite:
            return hermite(k, s.index, s.fraction8);
        case kCurveKindLagrange:
            return lagrange(k, s.index, s.fraction8);
        case kCurveKindStep:
            return k.color(s.index);
        default:
            return kCurveOffColor;
    }
}

} // namespace

// a + (((b - a) x f) >> 8) per byte: a signed 32-bit product (wrapping like
// the packed arithmetic it mirrors), an arithmetic shift, the sum mod 256.
uint32_t blendBytes(uint32_t a, uint32_t b, int32_t f)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int32_t ca = channel(a, k);
        const int32_t d = int32_t(channel(b, k)) - ca;
        const int32_t product = int32_t(uint32_t(d) * uint32_t(f));
        out |= uint32_t(uint8_t(ca + (product >> 8))) << (8 * k);
    }
    return out;
}

void findColorKey(CurveKeySearch& outSearch, uint32_t count, std::span<const uint8_t> keys, uint32_t stride, bool loop,
                  uint32_t time)
{
    findCurveKey(outSearch, count, keys, stride, loop, time, true);
}

uint32_t& mixColorKey(std::span<const uint8_t> key, uint32_t& out, int32_t factor)
{
    out = blendBytes(curveReadU32(key, kColorA), curveReadU32(key, kColorB), factor);
    return out;
}

std::array<float, 4>& mixColorKeyF(std::span<const uint8_t> key, std::array<float, 4>& out, int32_t factor)
{
    uint32_t c;
    out = colorFloats(mixColorKey(key, c, factor));
    return out;
}

uint32_t& packColorF(uint32_t& out, const std::array<float, 4>& values)
{
    out = 0;
    for (size_t k = 0; k < 4; ++k) {
        const float v = values[k];
        // Clamped before the conversion: NaN and huge overshoots stay defined.
        const uint32_t b = !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : uint32_t(v);
        out |= b << (8 * k);
    }
    return out;
}

uint32_t& evalColorCurve(uint32_t& out, const ParamCurve& curve, uint32_t time, int32_t factor)
{
    out =
        evaluate(ColorKeys(curve.count(), curve.keys, curve.loops(), curve.singleColor(), factor), curve.kind(), time);
    return out;
}

uint32_t& evalColorKeys(uint32_t& out, uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t kind,
                        uint32_t time, int32_t factor)
{
    out = evaluate(ColorKeys(count, keys, loop, false, factor), kind, time);
    return out;
}

uint32_t evalColorLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, int32_t factor, uint32_t index,
                         uint32_t f8)
{
    return linear(ColorKeys(count, keys, loop, false, factor), index, f8);
}

uint32_t evalColorHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, int32_t factor, uint32_t index,
                          uint32_t f8)
{
    return hermite(ColorKeys(count, keys, loop, false, factor), index, f8);
}

uint32_t evalColorLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, int32_t factor, uint32_t index,
                           uint32_t f8)
{
    return lagrange(ColorKeys(count, keys, loop, false, factor), index, f8);
}

uint32_t evalColorLinearSingle(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t index, uint32_t f8)
{
    return linear(ColorKeys(count, keys, loop, true, 0), index, f8);
}

uint32_t evalColorHermiteSingle(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t index, uint32_t f8)
{
    return hermite(ColorKeys(count, keys, loop, true, 0), index, f8);
}

uint32_t evalColorLagrangeSingle(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t index, uint32_t f8)
{
    return lagrange(ColorKeys(count, keys, loop, true, 0), index, f8);
}
