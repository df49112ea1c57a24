#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// Bytes of one row of a lockable image: rows are padded past the packed
// width so that code ignoring the pitch shows up in tests.
uint32_t paddedPitch(Format format, uint32_t width);

// Texels of one level (and face) in CPU memory, as a lock hands them out:
// rows of the padded pitch, slices of a volume one after the other. Both
// back ends keep their lockable texels here; the caller holds the device's
// lock around every call.
struct TexelImage {
    Format format = Format::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t pitch = 0;
    uint32_t rows = 0;
    std::vector<uint8_t> bytes;
    bool locked = false;
    // The bytes at a read-only lock: writes through such a lock are undone.
    std::vector<uint8_t> readOnlyCopy;

    TexelImage(Format f, uint32_t w, uint32_t h, uint32_t d);
    uint32_t slicePitch() const { return pitch * rows; }
    // The whole image or a rectangle of it (whole blocks for block formats).
    Result lock(const Rect* rect, uint32_t flags, LockedRect& out);
    Result unlock();
};

} // namespace platform::gfx
