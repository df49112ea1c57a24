#pragma once
#include <cstdint>

#include "engine/render/draw_resource.h"
#include "platform/gfx/device.h"

namespace nDraw {

class Texture;

// Size of a view or a surface.
struct ViewSize {
    uint32_t width;
    uint32_t height;
};

// A render target: one level or cube face of a texture, a separately made
// (multisampled) target, or a surface the render system hands over such
// as a back buffer. Holds one reference to its surface.
class RenderTargetView : public Resource {
    KX_DTI_DECLARE(RenderTargetView)

public:
    RenderTargetView() = default;
    // View index i of the texture: level i mod levels of face i / levels.
    RenderTargetView(Texture* texture, uint32_t index);
    // A surface of the render system; adds a reference to it.
    RenderTargetView(platform::gfx::Surface* surface, ViewSize size);
    // A view of owner over a surface another view already wraps (aliases).
    RenderTargetView(Texture* owner, uint32_t index, platform::gfx::Surface* surface);
    ~RenderTargetView() override;

    Texture* getOwner() const { return mpOwner; }
    platform::gfx::Surface* getSurface() const { return mpSurface; }
    uint32_t getWidth() const { return mSizeWord & 0xFFFF; }
    uint32_t getHeight() const { return (mSizeWord >> 16) & 0x7FFF; }
    bool isSRGB() const { return (mSizeWord >> 31) != 0; }
    uint32_t getIndex() const { return mIndex; }
    uint32_t getMiscFlags() const { return mMiscFlags; }
    platform::gfx::Format getFormat() const { return mFormat; }
    // What draw lists read: bit 31 a gamma (sRGB) target, bits 20-23 the
    // output encoding (format class), bit 5 the alpha set-up's flag.
    uint32_t getFormatWord() const { return (mMiscFlags & 0x7FFFFFFF) | (mSizeWord & 0x80000000); }

private:
    Texture* mpOwner = nullptr;
    platform::gfx::Surface* mpSurface = nullptr;
    uint32_t mSizeWord = 0;
    uint32_t mIndex = 0;
    uint32_t mMiscFlags = 0;
    platform::gfx::Format mFormat = platform::gfx::Format::Unknown;
};

// A depth-stencil surface for one view index of a depth texture.
class DepthStencilView : public Resource {
    KX_DTI_DECLARE(DepthStencilView)

public:
    DepthStencilView() = default;
    DepthStencilView(Texture* texture, uint32_t index);
    DepthStencilView(Texture* owner, uint32_t index, platform::gfx::Surface* surface);
    ~DepthStencilView() override;

    Texture* getOwner() const { return mpOwner; }
    platform::gfx::Surface* getSurface() const { return mpSurface; }
    uint32_t getWidth() const { return mSizeWord & 0xFFFF; }
    uint32_t getHeight() const { return (mSizeWord >> 16) & 0x7FFF; }
    uint32_t getIndex() const { return mIndex; }
    // A depth texture that shaders can read (its colour-readable bit).
    bool isReadable() const { return (mMiscFlags & 0x80) != 0; }

private:
    Texture* mpOwner = nullptr;
    platform::gfx::Surface* mpSurface = nullptr;
    uint32_t mSizeWord = 0;
    uint32_t mIndex = 0;
    uint32_t mMiscFlags = 0;
    platform::gfx::Format mFormat = platform::gfx::Format::Unknown;
};

} // namespace nDraw
