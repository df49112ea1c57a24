#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/texel_image.h"

namespace platform::gfx {

// The CPU texels of a texture, every face and level, with the lock rules of
// a real device. Both back ends keep their texture texels here; the caller
// holds the device's lock around every call.
class TexelLevels {
public:
    TexelLevels(TextureKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t usage,
                Format format, Pool pool);

    TextureKind kind() const { return mKind; }
    uint32_t levelCount() const { return mLevels; }
    uint32_t faceCount() const { return mKind == TextureKind::Cube ? 6 : 1; }
    uint32_t usage() const { return mUsage; }
    Pool pool() const { return mPool; }
    Format format() const { return mFormat; }
    SurfaceDesc levelDesc(uint32_t level) const;
    uint32_t levelDepth(uint32_t level) const;
    // Null when the texture has no such face or level.
    TexelImage* find(uint32_t face, uint32_t level);

    Result lockRect(uint32_t face, uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags);
    Result lockBox(uint32_t level, LockedBox& out, uint32_t flags);
    // The image an unlock of a face's level (rect) or of a volume level
    // (box) ends; null when the call does not fit the texture.
    TexelImage* rectImage(uint32_t face, uint32_t level);
    TexelImage* boxImage(uint32_t level);

private:
    bool lockable(uint32_t flags) const;

    TextureKind mKind;
    uint32_t mUsage;
    Format mFormat;
    Pool mPool;
    uint32_t mLevels;
    std::vector<std::unique_ptr<TexelImage>> mImages;
};

} // namespace platform::gfx
