#include "engine/render/texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/core/property/property_list.h"
#include "engine/render/render_system.h"
#include "engine/render/texture_format.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(nDraw::Texture, nDraw::Buffer, 0, 0)

namespace nDraw {

namespace gfx = platform::gfx;

namespace {

constexpr uint32_t kSizeSRGB = 1u << 30;
constexpr uint32_t kSizePooled = 1u << 31;

uint32_t kindOf2D(uint32_t arrays, uint32_t flags)
{
    if (flags & Texture::MISC_MSAA_MASK)
        return arrays > 1 ? Texture::KIND_2D_MS_ARRAY : Texture::KIND_2D_MS;
    if (flags & Texture::MISC_CUBE)
        return Texture::KIND_CUBE;
    return arrays > 1 ? Texture::KIND_2D_ARRAY : Texture::KIND_2D;
}

gfx::Device* device()
{
    return sRender::mpInstance ? sRender::mpInstance->getDevice() : nullptr;
}

} // namespace

Texture::Texture() : Buffer(USAGE_STATIC) {}

uint32_t Texture::nextIdentifier()
{
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Texture::Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t arrays, uint32_t format, uint32_t usage,
                 uint32_t flags, Texture* source, uint32_t, const void* data, uint32_t)
    : Buffer(usage)
{
    setupDescription(width, height, 1, levels, arrays, kindOf2D(arrays, flags), format, flags);
    createDevice(source, data);
}

Texture* Texture::makeEmpty(uint32_t usage)
{
    Texture* texture = new Texture();
    if (!texture)
        return nullptr;
    texture->UsageType = usage;
    if (isDeviceLossType(usage)) {
        texture->mDeviceFlag = true;
        if (sRender::mpInstance)
            sRender::mpInstance->registerDeviceObject(texture);
    }
    return texture;
}

Texture* Texture::create1D(uint32_t width, uint32_t levels, uint32_t arrays, uint32_t format, uint32_t usage,
                           uint32_t flags, Texture* source, uint32_t, const void* data, uint32_t)
{
    Texture* texture = makeEmpty(usage);
    if (!texture)
        return nullptr;
    texture->setupDescription(width, 1, 1, levels, arrays, arrays > 1 ? KIND_1D_ARRAY : KIND_1D, format, flags);
    texture->createDevice(source, data);
    return texture;
}

Texture* Texture::create3D(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t arrays,
                           uint32_t format, uint32_t usage, uint32_t flags, Texture* source, uint32_t, const void* data)
{
    Texture* texture = makeEmpty(usage);
    if (!texture)
        return nullptr;
    texture->setupDescription(width, height, depth, levels, arrays, KIND_3D, format, flags);
    texture->createDevice(source, data);
    return texture;
}

Texture* Texture::createShared(const char* group, const char* name, uint32_t width, uint32_t height, uint32_t levels,
                               uint32_t arrays, uint32_t format, uint32_t usage, uint32_t flags, uint32_t)
{
    sRender* render = sRender::mpInstance;
    if (!render)
        return nullptr;
    std::lock_guard guard(render->getListLock());
    Texture* texture = makeEmpty(usage);
    if (!texture)
        return nullptr;
    texture->setupDescription(width, height, 1, levels, arrays, kindOf2D(arrays, flags), format, flags);
    texture->mSizeWord |= kSizePooled;
    uint32_t full = 0;
    Texture* found = render->registerRenderTarget(group, name, texture, &full);
    // Outside a full pool the texture is an ordinary one.
    if (full)
        texture->mSizeWord &= ~kSizePooled;
    if (found && found->tryAddRef()) {
        texture->createDevice(found, nullptr);
        found->decRef();
    } else {
        texture->createDevice(nullptr, nullptr);
    }
    return texture;
}

Texture::~Texture()
{
    dropViews();
    if (mpSource)
        mpSource->release();
    else if (mpDeviceTexture)
        mpDeviceTexture->release();
    mpSource = nullptr;
    mpDeviceTexture = nullptr;
}

void Texture::setupDescription(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t arrays,
                               uint32_t kind, uint32_t format, uint32_t flags)
{
    const FormatEntry& entry = getFormatEntry(format);
    if ((flags & MISC_DECODE_FIELD) == 0)
        flags |= uint32_t(entry.decodeMode) << 12;
    if ((flags & MISC_ENCODE_MASK) == 0)
        flags |= uint32_t(entry.encodeMode) << 20;
    if (levels == 0)
        levels = levelCountFor(std::max(width, std::max(height, depth)));
    mSizeWord = (width & 0xFFFF) | (height & 0x3FFF) << 16;
    if (entry.srgb) {
        mSizeWord |= kSizeSRGB;
        if (UsageType == USAGE_RENDER_TARGET) {
            if (format == 9 || format == 40)
                flags |= MISC_SRGB_DECODE;
            const uint32_t encode = (flags >> 20) & 0xF;
            if (encode <= 4)
                flags = (flags & ~MISC_ENCODE_MASK) | (encode + 5) << 20;
        } else {
            flags |= MISC_SRGB_DECODE;
        }
    }
    mShapeWord = (arrays & 0xFF) | (levels & 0xFF) << 8 | (depth & 0x7FF) << 16 | (kind & 0xF) << 27;
    Format = format;
    MiscFlags = flags;
    mCRC = (MiscFlags >> 12) & 0xFF;
    sRender* render = sRender::mpInstance;
    if ((flags & MISC_RENDER_SIZE) && render && render->getRenderWidth() && render->getRenderHeight()) {
        mWidthRate = float(width) / float(render->getRenderWidth());
        mHeightRate = float(height) / float(render->getRenderHeight());
    } else {
        mWidthRate = mHeightRate = 1.0f;
    }
    GPUFormat = uint32_t(entry.device);
}

void Texture::createDevice(Texture* source, const void* data)
{
    if (source && source->isCompatible(*this) && source->tryAddRef()) {
        mpSource = source;
        mpDeviceTexture = source->mpDeviceTexture;
        GPUFormat = source->GPUFormat;
        mViewCount = source->mViewCount;
        if (source->mpRenderTargetViews) {
            mpRenderTargetViews = new RenderTargetView*[mViewCount]();
            for (uint32_t i = 0; i < mViewCount; ++i)
                if (RenderTargetView* view = source->mpRenderTargetViews[i])
                    mpRenderTargetViews[i] = new RenderTargetView(this, i, view->getSurface());
        }
        if (source->mpDepthStencilViews) {
            mpDepthStencilViews = new DepthStencilView*[mViewCount]();
            for (uint32_t i = 0; i < mViewCount; ++i)
                if (DepthStencilView* view = source->mpDepthStencilViews[i])
                    mpDepthStencilViews[i] = new DepthStencilView(this, i, view->getSurface());
        }
        return;
    }
    gfx::Device* dev = device();
    // Nothing a device can hold: the type record's factory shapes.
    if (!dev || getWidth() == 0 || getHeight() == 0)
        return;
    const BufferPlacement buffer = getBufferPlacement(UsageType);
    gfx::Pool pool = buffer.pool;
    uint32_t usage = UsageType == USAGE_DYNAMIC ? static_cast<uint32_t>(gfx::USAGE_DYNAMIC) : 0u;
    if (UsageType == USAGE_RENDER_TARGET || UsageType == USAGE_DEPTH_STENCIL) {
        pool = gfx::Pool::Default;
        usage = gfx::USAGE_RENDERTARGET;
    }
    const gfx::Format format = gfx::Format(GPUFormat);
    const uint32_t kind = getKind();
    gfx::Texture* created = nullptr;
    if (UsageType == USAGE_DEPTH_STENCIL) {
        if ((MiscFlags & MISC_DEPTH_COLOR) && (kind == KIND_1D || kind == KIND_2D))
            sRender::checkResult(dev->createTexture(getWidth(), getHeight(), getLevelCount(), gfx::USAGE_RENDERTARGET,
                                                    gfx::Format::A8R8G8B8, gfx::Pool::Default, &created),
                                 "IRender->getDevice()->CreateTexture(mWidth,mHeight,mLevelCount,usage,D3DFMT_A8R8G8B8,"
                                 "pool,&ptex,NULL)");
    } else if (kind == KIND_1D || kind == KIND_2D) {
        sRender::checkResult(
            dev->createTexture(getWidth(), getHeight(), getLevelCount(), usage, format, pool, &created),
            "IRender->getDevice()->CreateTexture(mWidth,mHeight,mLevelCount,usage,mGPUFormatType,pool,"
            "&ptex,NULL)");
    } else if (kind == KIND_3D) {
        sRender::checkResult(dev->createVolumeTexture(getWidth(), getHeight(), getDepth(), getLevelCount(), usage,
                                                      format, pool, &created),
                             "IRender->getDevice()->CreateVolumeTexture(mWidth,mHeight,mDepth,mLevelCount,usage,"
                             "mGPUFormatType,pool,&ptex,NULL)");
    } else if (kind == KIND_CUBE) {
        sRender::checkResult(dev->createCubeTexture(getWidth(), getLevelCount(), usage, format, pool, &created),
                             "IRender->getDevice()->CreateCubeTexture(mWidth,mLevelCount,usage,mGPUFormatType,pool,"
                             "&ptex,NULL)");
    }
    mpDeviceTexture = created;
    if (data && mpDeviceTexture)
        upload(data);
    makeViews();
}

void Texture::upload(const void* data)
{
    const uint8_t* source = static_cast<const uint8_t*>(data);
    const uint32_t flags = UsageType == USAGE_DYNAMIC ? static_cast<uint32_t>(gfx::LOCK_DISCARD) : 0u;
    const uint32_t faces = getKind() == KIND_CUBE ? 6 : 1;
    const uint32_t levels = getLevelCount();
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            const LevelPitch layout = getLevelPitch(getWidth(), getHeight(), level, Format);
            const uint32_t slices = getKind() == KIND_3D ? std::max(1u, getDepth() >> level) : 1;
            uint8_t* bits = nullptr;
            uint32_t rowPitch = 0, slicePitch = 0;
            if (getKind() == KIND_3D) {
                gfx::LockedBox box;
                if (mpDeviceTexture->lockBox(level, box, flags) == gfx::Result::Ok) {
                    bits = static_cast<uint8_t*>(box.bits);
                    rowPitch = uint32_t(box.rowPitch);
                    slicePitch = uint32_t(box.slicePitch);
                }
            } else {
                gfx::LockedRect rect;
                if (mpDeviceTexture->lockRect(face, level, rect, nullptr, flags) == gfx::Result::Ok) {
                    bits = static_cast<uint8_t*>(rect.bits);
                    rowPitch = uint32_t(rect.pitch);
                }
            }
            const uint32_t copy = std::min(layout.pitch, rowPitch);
            for (uint32_t slice = 0; slice < slices; ++slice) {
                for (uint32_t row = 0; row < layout.rows; ++row) {
                    if (bits)
                        std::memcpy(bits + slice * slicePitch + row * rowPitch, source, copy);
                    source += layout.pitch;
                }
            }
            if (bits) {
                if (getKind() == KIND_3D)
                    mpDeviceTexture->unlockBox(level);
                else
                    mpDeviceTexture->unlockRect(face, level);
            }
        }
    }
}

void Texture::makeViews()
{
    const bool colourViews =
        UsageType == USAGE_RENDER_TARGET || (UsageType == USAGE_DEPTH_STENCIL && (MiscFlags & MISC_DEPTH_COLOR));
    const bool depthViews = UsageType == USAGE_DEPTH_STENCIL;
    if (!colourViews && !depthViews)
        return;
    mViewCount = getArrayCount() * getLevelCount();
    if (colourViews) {
        mpRenderTargetViews = new RenderTargetView*[mViewCount]();
        for (uint32_t i = 0; i < mViewCount; ++i)
            mpRenderTargetViews[i] = new RenderTargetView(this, i);
    }
    if (depthViews) {
        mpDepthStencilViews = new DepthStencilView*[mViewCount]();
        for (uint32_t i = 0; i < mViewCount; ++i)
            mpDepthStencilViews[i] = new DepthStencilView(this, i);
    }
}

void Texture::dropViews()
{
    for (uint32_t i = 0; i < mViewCount; ++i) {
        if (mpRenderTargetViews && mpRenderTargetViews[i])
            mpRenderTargetViews[i]->release();
        if (mpDepthStencilViews && mpDepthStencilViews[i])
            mpDepthStencilViews[i]->release();
    }
    delete[] mpRenderTargetViews;
    delete[] mpDepthStencilViews;
    mpRenderTargetViews = nullptr;
    mpDepthStencilViews = nullptr;
    mViewCount = 0;
}

void Texture::release()
{
    // Read before the reference goes: after it another holder may delete us.
    if (!isPooled()) {
        Resource::release();
        return;
    }
    // The table's reference is the last one. Dropping ours and marking in two
    // steps would let another thread take the texture from the table, drop
    // it and delete it in between; one step leaves no gap.
    if (decRefOrMarkDestroyed(2) != kDestroying)
        return;
    if (sRender::mpInstance)
        sRender::mpInstance->unregisterRenderTarget(this);
    destroy();
}

void Texture::releaseDevice()
{
    dropViews();
    if (!mpSource && mpDeviceTexture)
        mpDeviceTexture->release();
    mpDeviceTexture = nullptr;
}

void Texture::restoreDevice()
{
    if (mpSource && mpSource->isRestorePending()) {
        mpSource->restoreDevice();
        mpSource->setRestorePending(false);
    }
    Buffer::restoreDevice();
    if (mpSource) {
        if (mViewCount)
            return;
        mSizeWord = (mSizeWord & ~0x3FFFFFFFu) | (mpSource->mSizeWord & 0x3FFFFFFF);
        mShapeWord = (mShapeWord & ~0xFF00u) | (mpSource->mShapeWord & 0xFF00);
        Texture* source = mpSource;
        mpSource = nullptr;
        createDevice(source, nullptr);
        source->release();
        return;
    }
    if (mpDeviceTexture || mViewCount)
        return;
    sRender* render = sRender::mpInstance;
    if ((MiscFlags & MISC_RENDER_SIZE) && render) {
        const uint32_t width = uint32_t(float(render->getRenderWidth()) * mWidthRate);
        const uint32_t height = uint32_t(float(render->getRenderHeight()) * mHeightRate);
        mSizeWord = (mSizeWord & 0xC0000000u) | (width & 0xFFFF) | (height & 0x3FFF) << 16;
    }
    createDevice(nullptr, nullptr);
}

Texture::LockResult Texture::lock(uint32_t index, uint32_t mode, const gfx::Rect* rect)
{
    LockResult result;
    if (UsageType == USAGE_RENDER_TARGET) {
        RenderTargetView* view = getRenderTargetView(index);
        gfx::Device* dev = device();
        if (!view || !view->getSurface() || !dev)
            return result;
        const gfx::SurfaceDesc desc = view->getSurface()->getDesc();
        gfx::Texture* copy = nullptr;
        if (dev->createTexture(desc.width, desc.height, 1, 0, desc.format, gfx::Pool::SystemMemory, &copy) !=
            gfx::Result::Ok)
            return result;
        gfx::Surface* level = nullptr;
        copy->getSurface(0, 0, &level);
        if (level) {
            dev->getRenderTargetData(view->getSurface(), level);
            level->release();
        }
        gfx::LockedRect locked;
        if (copy->lockRect(0, 0, locked, nullptr, gfx::LOCK_READONLY) == gfx::Result::Ok) {
            const size_t bytes = size_t(locked.pitch) * gfx::rowCount(desc.format, desc.height);
            delete[] mpReadBack;
            mpReadBack = new uint8_t[bytes];
            std::memcpy(mpReadBack, locked.bits, bytes);
            copy->unlockRect(0, 0);
            result = {mpReadBack, uint32_t(locked.pitch), uint32_t(locked.pitch)};
        }
        copy->release();
        return result;
    }
    if (!mpDeviceTexture)
        return result;
    uint32_t flags = 0;
    if (UsageType == USAGE_DYNAMIC && mode == LOCK_DISCARD)
        flags = gfx::LOCK_DISCARD;
    if (UsageType == USAGE_DYNAMIC && mode == LOCK_NO_OVERWRITE)
        flags = gfx::LOCK_NOOVERWRITE;
    const uint32_t kind = getKind();
    const uint32_t levels = std::max(1u, getLevelCount());
    if (kind == KIND_3D) {
        gfx::LockedBox box;
        if (mpDeviceTexture->lockBox(index, box, flags) == gfx::Result::Ok)
            result = {static_cast<uint8_t*>(box.bits), uint32_t(box.rowPitch), uint32_t(box.slicePitch)};
        return result;
    }
    if (kind != KIND_1D && kind != KIND_2D && kind != KIND_CUBE)
        return result;
    const uint32_t face = kind == KIND_CUBE ? index / levels : 0;
    const uint32_t level = kind == KIND_CUBE ? index % levels : index;
    gfx::LockedRect locked;
    if (mpDeviceTexture->lockRect(face, level, locked, rect, flags) == gfx::Result::Ok)
        result = {static_cast<uint8_t*>(locked.bits), uint32_t(locked.pitch), uint32_t(locked.pitch)};
    return result;
}

void Texture::unlock(uint32_t index)
{
    if (mpReadBack) {
        delete[] mpReadBack;
        mpReadBack = nullptr;
        return;
    }
    if (!mpDeviceTexture)
        return;
    const uint32_t kind = getKind();
    const uint32_t levels = std::max(1u, getLevelCount());
    if (kind == KIND_3D)
        mpDeviceTexture->unlockBox(index);
    else if (kind == KIND_CUBE)
        mpDeviceTexture->unlockRect(index / levels, index % levels);
    else if (kind == KIND_1D || kind == KIND_2D)
        mpDeviceTexture->unlockRect(0, index);
}

bool Texture::isCompatible(const Texture& other) const
{
    return getWidth() == other.getWidth() && getHeight() == other.getHeight() && getDepth() == other.getDepth() &&
           getLevelCount() == other.getLevelCount() && getArrayCount() == other.getArrayCount() &&
           getKind() == other.getKind() && Format == other.Format && isSRGB() == other.isSRGB() &&
           getEncodeMode() == other.getEncodeMode() &&
           (MiscFlags & MISC_RENDER_SIZE) == (other.MiscFlags & MISC_RENDER_SIZE);
}

Texture::LevelPitch Texture::getLevelPitch(uint32_t width, uint32_t height, uint32_t level, uint32_t format)
{
    const uint32_t w = std::max(1u, width >> std::min(level, 31u));
    const uint32_t h = std::max(1u, height >> std::min(level, 31u));
    const Storage storage = getFormatEntry(format).storage;
    if (format < kFormatCount && storage != Storage::Row) {
        const uint32_t block = storage == Storage::Block8 ? 8 : 16;
        return {block * std::max(1u, (w + 3) / 4), std::max(1u, (h + 3) / 4)};
    }
    if (format == 50)
        return {w * 12 / 8, h};
    return {(getFormatBits(format) * w / 8 + 3) & ~3u, h};
}

uint32_t Texture::getFormatBits(uint32_t format)
{
    return format < kFormatCount ? getFormatEntry(format).bits : 32;
}

void Texture::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    Buffer::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getWidth>(this, "Width", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getHeight>(this, "Height", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getDepth>(this, "Depth", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getLevelCount>(this, "LevelCount", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getArrayCount>(this, "ArrayCount", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getFormat>(this, "Format", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getGPUFormatValue>(this, "GPUFormat", 0x1));
    list->addProperty(P::accessor<P::TYPE_BOOL, &Texture::getSRGBValue>(this, "SRGB", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getMiscFlags>(this, "MiscFlags", 0x1));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getEncodeMode, &Texture::setEncodeMode>(this, "EncodeMode"));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getDecodeMode, &Texture::setDecodeMode>(this, "DecodeMode"));
    list->addProperty(P::accessor<P::TYPE_U32, &Texture::getMSAAMode, &Texture::setMSAAMode>(this, "MSAAMode"));
}

} // namespace nDraw
