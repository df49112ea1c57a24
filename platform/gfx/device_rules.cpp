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

bool textureFits(const Device& device, TextureKind kind, uint32_t width, uint32_t height, uint32_t depth,
                 uint32_t usage, Format format, Pool pool, uint32_t& levels)
{
    const Caps caps = device.getCaps();
    ResourceType type = ResourceType::Texture;
    bool sized = width > 0 && height > 0;
    switch (kind) {
        case TextureKind::Plain:
            sized = sized && width <= caps.maxTextureWidth && height <= caps.maxTextureHeight;
            break;
        case TextureKind::Cube:
            type = ResourceType::CubeTexture;
            sized = sized && width <= caps.maxTextureWidth;
            break;
        case TextureKind::Volume:
            type = ResourceType::VolumeTexture;
            sized = sized && depth > 0 && width <= caps.maxVolumeExtent && height <= caps.maxVolumeExtent &&
                    depth <= caps.maxVolumeExtent && !(usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL));
            break;
    }
    if (!sized || !usageFits(usage, pool) || device.checkDeviceFormat(usage, type, format) != Result::Ok)
        return false;
    const uint32_t chain = fullMipChain(width, height, kind == TextureKind::Volume ? depth : 1);
    if (levels > chain)
        return false;
    levels = levels ? levels : chain;
    return true;
}

bool surfaceFits(const Device& device, uint32_t usage, uint32_t width, uint32_t height, Format format,
                 MultisampleType multisample, uint32_t quality, bool lockable)
{
    const Caps caps = device.getCaps();
    uint32_t qualities = 0;
    return width > 0 && height > 0 && width <= caps.maxTextureWidth && height <= caps.maxTextureHeight &&
           device.checkDeviceFormat(usage, ResourceType::Surface, format) == Result::Ok &&
           device.checkMultisampleType(format, multisample, &qualities) == Result::Ok && quality < qualities &&
           !(lockable && multisample > 1);
}

bool bufferFits(uint32_t size, uint32_t usage, Pool pool)
{
    return size > 0 && !(usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) && usageFits(usage, pool);
}

bool declarationFits(std::span<const VertexElement>& elements)
{
    if (!elements.empty() && elements.back() == kDeclEnd)
        elements = elements.first(elements.size() - 1);
    if (elements.size() > kMaxDeclElements)
        return false;
    for (size_t i = 0; i < elements.size(); ++i) {
        const VertexElement& e = elements[i];
        if (e.stream >= kStreamCount || e.type >= DeclType::Unused || e.usage > DeclUsage::Sample || e.offset % 4)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (elements[j].usage == e.usage && elements[j].usageIndex == e.usageIndex)
                return false;
    }
    return true;
}

bool surfaceLockable(const SurfaceDesc& desc, bool lockable, uint32_t flags)
{
    return lockable && desc.multisample <= 1 && !formatInfo(desc.format).depth && lockFlagsAllowed(desc.usage, flags);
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
