#include "platform/gfx/texel_levels.h"

#include <algorithm>

#include "platform/gfx/device_rules.h"

namespace platform::gfx {

TexelLevels::TexelLevels(TextureKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                         uint32_t usage, Format format, Pool pool)
    : mKind(kind), mUsage(usage), mFormat(format), mPool(pool), mLevels(levels)
{
    for (uint32_t face = 0; face < faceCount(); ++face)
        for (uint32_t level = 0; level < levels; ++level)
            mImages.push_back(
                std::make_unique<TexelImage>(format, std::max(1u, width >> level), std::max(1u, height >> level),
                                             kind == TextureKind::Volume ? std::max(1u, depth >> level) : 1));
}

SurfaceDesc TexelLevels::levelDesc(uint32_t level) const
{
    SurfaceDesc desc;
    if (level >= mLevels)
        return desc;
    desc.format = mFormat;
    desc.type = ResourceType::Surface;
    desc.usage = mUsage;
    desc.pool = mPool;
    desc.width = mImages[level]->width;
    desc.height = mImages[level]->height;
    return desc;
}

uint32_t TexelLevels::levelDepth(uint32_t level) const
{
    return level < mLevels ? mImages[level]->depth : 0;
}

TexelImage* TexelLevels::find(uint32_t face, uint32_t level)
{
    return face < faceCount() && level < mLevels ? mImages[face * mLevels + level].get() : nullptr;
}

Result TexelLevels::lockRect(uint32_t face, uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags)
{
    out = {};
    TexelImage* image = rectImage(face, level);
    if (!image || !lockable(flags))
        return Result::InvalidCall;
    return image->lock(rect, flags, out);
}

Result TexelLevels::lockBox(uint32_t level, LockedBox& out, uint32_t flags)
{
    out = {};
    TexelImage* image = boxImage(level);
    if (!image || !lockable(flags))
        return Result::InvalidCall;
    LockedRect rect;
    const Result result = image->lock(nullptr, flags, rect);
    if (result == Result::Ok)
        out = {rect.pitch, int32_t(image->slicePitch()), rect.bits};
    return result;
}

TexelImage* TexelLevels::rectImage(uint32_t face, uint32_t level)
{
    return mKind == TextureKind::Volume ? nullptr : find(face, level);
}

TexelImage* TexelLevels::boxImage(uint32_t level)
{
    return mKind == TextureKind::Volume ? find(0, level) : nullptr;
}

// Default-pool textures lock only when dynamic; render targets never.
bool TexelLevels::lockable(uint32_t flags) const
{
    if (mUsage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL))
        return false;
    if (mPool == Pool::Default && !(mUsage & USAGE_DYNAMIC))
        return false;
    return lockFlagsAllowed(mUsage, flags);
}

} // namespace platform::gfx
