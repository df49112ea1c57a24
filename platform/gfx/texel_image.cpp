#include "platform/gfx/texel_image.h"

namespace platform::gfx {

namespace {
constexpr uint32_t kPitchAlign = 16;
constexpr uint32_t kPitchPad = 16;
} // namespace

uint32_t paddedPitch(Format format, uint32_t width)
{
    const uint32_t packed = packedRowBytes(format, width);
    return (packed + kPitchAlign - 1) / kPitchAlign * kPitchAlign + kPitchPad;
}

TexelImage::TexelImage(Format f, uint32_t w, uint32_t h, uint32_t d)
    : format(f), width(w), height(h), depth(d), pitch(paddedPitch(f, w)), rows(rowCount(f, h)),
      bytes(size_t(pitch) * rows * d, 0)
{}

Result TexelImage::lock(const Rect* rect, uint32_t flags, LockedRect& out)
{
    if (locked)
        return Result::InvalidCall;
    uint32_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > int32_t(width) || rect->bottom > int32_t(height) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return Result::InvalidCall;
        const FormatInfo info = formatInfo(format);
        if (info.block)
            offset = uint32_t(rect->top / 4) * pitch + uint32_t(rect->left / 4) * info.bytes;
        else
            offset = uint32_t(rect->top) * pitch + uint32_t(rect->left) * info.bytes;
    }
    locked = true;
    if (flags & LOCK_READONLY)
        readOnlyCopy = bytes;
    out.pitch = int32_t(pitch);
    out.bits = bytes.data() + offset;
    return Result::Ok;
}

Result TexelImage::unlock()
{
    if (!locked)
        return Result::InvalidCall;
    locked = false;
    if (!readOnlyCopy.empty()) {
        bytes.swap(readOnlyCopy);
        readOnlyCopy.clear();
    }
    return Result::Ok;
}

} // namespace platform::gfx
