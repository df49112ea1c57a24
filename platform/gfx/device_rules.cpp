#include "platform/gfx/device_rules.h"

#include <algorithm>
#include <cstring>

namespace platform::gfx {

namespace {

uint16_t toHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 112;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00);
    return uint16_t(sign | uint32_t(exponent) << 10 | mantissa >> 13);
}

void put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putFloat(uint8_t* p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(p, v);
}

} // namespace

void put32(uint8_t* p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

uint32_t fullMipChain(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t largest = std::max(width, std::max(height, depth));
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// One texel of an ARGB colour in the format's layout; formats without a
// colour meaning get zeros.
void encodeColor(Format format, uint32_t argb, uint8_t* out)
{
    const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const float fa = a / 255.0f, fr = r / 255.0f, fg = g / 255.0f, fb = b / 255.0f;
    std::memset(out, 0, formatInfo(format).bytes);
    switch (format) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
            put32(out, argb);
            return;
        case Format::A8B8G8R8:
            put32(out, a << 24 | b << 16 | g << 8 | r);
            return;
        case Format::A2B10G10R10:
            put32(out, (a >> 6) << 30 | (b * 1023 / 255) << 20 | (g * 1023 / 255) << 10 | (r * 1023 / 255));
            return;
        case Format::R5G6B5:
            put16(out, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            return;
        case Format::A1R5G5B5:
            put16(out, (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
            return;
        case Format::A4R4G4B4:
            put16(out, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            return;
        case Format::L8:
            out[0] = uint8_t(r);
            return;
        case Format::A8:
            out[0] = uint8_t(a);
            return;
        case Format::R32F:
            putFloat(out, fr);
            return;
        case Format::R16F:
            put16(out, toHalf(fr));
            return;
        case Format::A16B16G16R16F:
            put16(out, toHalf(fr));
            put16(out + 2, toHalf(fg));
            put16(out + 4, toHalf(fb));
            put16(out + 6, toHalf(fa));
            return;
        case Format::A32B32G32R32F:
            putFloat(out, fr);
            putFloat(out + 4, fg);
            putFloat(out + 8, fb);
            putFloat(out + 12, fa);
            return;
        default:
            return;
    }
}

// Usage and pool pairs a real device accepts.
bool usageFits(uint32_t usage, Pool pool)
{
    if ((usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL | USAGE_DYNAMIC)) && pool != Pool::Default)
        return false;
    return !((usage & USAGE_RENDERTARGET) && (usage & USAGE_DEPTHSTENCIL));
}

// Discard and no-overwrite belong to dynamic resources only.
bool lockFlagsAllowed(uint32_t usage, uint32_t flags)
{
    return (flags & (LOCK_DISCARD | LOCK_NOOVERWRITE)) == 0 || (usage & USAGE_DYNAMIC) != 0;
}

uint32_t verticesOf(PrimitiveType type, uint32_t count)
{
    switch (type) {
        case PrimitiveType::PointList:
            return count;
        case PrimitiveType::LineList:
            return count * 2;
        case PrimitiveType::LineStrip:
            return count + 1;
        case PrimitiveType::TriangleList:
            return count * 3;
        case PrimitiveType::TriangleStrip:
        case PrimitiveType::TriangleFan:
            return count + 2;
    }
    return 0;
}

bool validPrimitive(PrimitiveType type)
{
    return uint32_t(type) >= 1 && uint32_t(type) <= 6;
}

// The part of r inside the viewport; false when nothing is left.
bool clipToViewport(const Viewport& viewport, Rect& r)
{
    r.left = std::max(r.left, int32_t(viewport.x));
    r.top = std::max(r.top, int32_t(viewport.y));
    r.right = std::min(r.right, int32_t(viewport.x + viewport.width));
    r.bottom = std::min(r.bottom, int32_t(viewport.y + viewport.height));
    return r.left < r.right && r.top < r.bottom;
}

} // namespace platform::gfx
