#include "engine/render/texture_view.h"

#include <algorithm>

#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_format.h"

KX_DTI_DEFINE(nDraw::RenderTargetView, nDraw::Resource, 0, 0)
KX_DTI_DEFINE(nDraw::DepthStencilView, nDraw::Resource, 0, 0)

namespace nDraw {

namespace gfx = platform::gfx;

namespace {

struct LevelShape {
    uint32_t level;
    uint32_t face;
    uint32_t width;
    uint32_t height;
};

LevelShape shapeOf(const Texture& texture, uint32_t index)
{
    const uint32_t levels = std::max(1u, texture.getLevelCount());
    const uint32_t level = index % levels;
    return {level, index / levels, std::max(1u, texture.getWidth() >> level),
            std::max(1u, texture.getHeight() >> level)};
}

uint32_t sizeWord(uint32_t width, uint32_t height, bool srgb)
{
    return (width & 0xFFFF) | (height & 0x7FFF) << 16 | (srgb ? 1u << 31 : 0);
}

} // namespace

RenderTargetView::RenderTargetView(Texture* texture, uint32_t index)
    : mpOwner(texture), mIndex(index), mMiscFlags(texture->getMiscFlags())
{
    const LevelShape shape = shapeOf(*texture, index);
    mSizeWord = sizeWord(shape.width, shape.height, texture->isSRGB());
    mFormat =
        texture->getUsageType() == USAGE_RENDER_TARGET ? gfx::Format(texture->getGPUFormat()) : gfx::Format::A8R8G8B8;
    if (gfx::Texture* device = texture->getDeviceTexture()) {
        const uint32_t kind = texture->getKind();
        if (kind == Texture::KIND_1D || kind == Texture::KIND_2D)
            device->getSurface(0, shape.level, &mpSurface);
        else if (kind == Texture::KIND_CUBE)
            device->getSurface(shape.face, shape.level, &mpSurface);
        return;
    }
    gfx::Device* dev = sRender::mpInstance ? sRender::mpInstance->getDevice() : nullptr;
    if (!dev)
        return;
    if (texture->getKind() == Texture::KIND_2D_MS) {
        const Multisample ms = getMultisample(texture->getMSAAMode() >> 8);
        sRender::checkResult(
            dev->createRenderTarget(shape.width, shape.height, gfx::Format(texture->getGPUFormat()), ms.type,
                                    ms.quality, false, &mpSurface),
            "IRender->getDevice()->CreateRenderTarget(mWidth,mHeight,ptex->getGPUFormat(),D3DMULTISAMPLE_"
            "TYPE(msaa),quality,FALSE,&mpHandle,NULL)");
    } else {
        sRender::checkResult(
            dev->createRenderTarget(shape.width, shape.height, gfx::Format(texture->getGPUFormat()), 0, 0, false,
                                    &mpSurface),
            "IRender->getDevice()->CreateRenderTarget(mWidth,mHeight,ptex->getGPUFormat(),D3DMULTISAMPLE_"
            "NONE,0,FALSE,&mpHandle,NULL)");
    }
}

RenderTargetView::RenderTargetView(gfx::Surface* surface, ViewSize size) : mpSurface(surface)
{
    const bool srgb = sRender::mpInstance && sRender::mpInstance->isSRGB();
    mSizeWord = sizeWord(size.width, size.height, srgb);
    mMiscFlags = srgb ? 0x500000 : 0;
    if (surface) {
        surface->addRef();
        mFormat = surface->getDesc().format;
    }
}

RenderTargetView::RenderTargetView(Texture* owner, uint32_t index, gfx::Surface* surface)
    : mpOwner(owner), mpSurface(surface), mIndex(index), mMiscFlags(owner->getMiscFlags())
{
    const LevelShape shape = shapeOf(*owner, index);
    mSizeWord = sizeWord(shape.width, shape.height, owner->isSRGB());
    if (surface) {
        surface->addRef();
        mFormat = surface->getDesc().format;
    }
}

RenderTargetView::~RenderTargetView()
{
    if (mpSurface)
        mpSurface->release();
}

DepthStencilView::DepthStencilView(Texture* texture, uint32_t index)
    : mpOwner(texture), mIndex(index), mMiscFlags(texture->getMiscFlags()),
      mFormat(gfx::Format(texture->getGPUFormat()))
{
    const LevelShape shape = shapeOf(*texture, index);
    mSizeWord = sizeWord(shape.width, shape.height, false);
    gfx::Device* dev = sRender::mpInstance ? sRender::mpInstance->getDevice() : nullptr;
    if (!dev)
        return;
    Multisample ms{0, 0};
    if (texture->getKind() == Texture::KIND_2D_MS)
        ms = getMultisample(texture->getMSAAMode() >> 8);
    sRender::checkResult(
        dev->createDepthStencilSurface(shape.width, shape.height, mFormat, ms.type, ms.quality, false, &mpSurface),
        "IRender->getDevice()->CreateDepthStencilSurface(mWidth,mHeight,ptex->getGPUFormat(),D3DMULTISAMPLE_TYPE(msaa),"
        "quality,FALSE,&mpHandle,NULL)");
}

DepthStencilView::DepthStencilView(Texture* owner, uint32_t index, gfx::Surface* surface)
    : mpOwner(owner), mpSurface(surface), mIndex(index), mMiscFlags(owner->getMiscFlags()),
      mFormat(gfx::Format(owner->getGPUFormat()))
{
    const LevelShape shape = shapeOf(*owner, index);
    mSizeWord = sizeWord(shape.width, shape.height, false);
    if (surface)
        surface->addRef();
}

DepthStencilView::~DepthStencilView()
{
    if (mpSurface)
        mpSurface->release();
}

} // namespace nDraw
