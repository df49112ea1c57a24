#pragma once
#include <cstdint>

#include "engine/render/draw_resource.h"
#include "engine/render/texture_view.h"
#include "platform/gfx/device.h"

namespace nDraw {

// The renderer's texture: one device texture (plain, cube or volume) with
// its shape, engine format, usage type and flag word, plus the render
// target and depth-stencil views through which its levels are bound.
// Textures made by createShared may take over the device texture of a
// compatible texture in the render system's shared-texture table.
class Texture : public Buffer {
    KX_DTI_DECLARE(Texture)

public:
    enum Kind : uint32_t {
        KIND_1D = 1,
        KIND_2D = 2,
        KIND_3D = 3,
        KIND_1D_ARRAY = 4,
        KIND_2D_ARRAY = 5,
        KIND_CUBE = 6,
        KIND_2D_MS = 8,
        KIND_2D_MS_ARRAY = 9,
    };
    // MiscFlags bits and fields.
    enum Misc : uint32_t {
        MISC_RENDER_SIZE = 0x2,
        MISC_CUBE = 0x8,
        MISC_DEPTH_COLOR = 0x80,
        MISC_MSAA_MASK = 0xF00,
        MISC_DECODE_MASK = 0x3F000,
        MISC_DECODE_FIELD = 0xFF000, // decode mode and the sRGB decode bit
        MISC_SRGB_DECODE = 0x80000,
        MISC_ENCODE_MASK = 0xF00000,
    };

    struct LockResult {
        uint8_t* bits = nullptr;
        uint32_t pitch = 0;
        uint32_t slicePitch = 0;
    };
    struct LevelPitch {
        uint32_t pitch;
        uint32_t rows;
    };

    Texture();
    // The two-dimensional form (also cubes with MISC_CUBE, arrays and
    // multisampled kinds); levels 0 is the full chain. data holds the
    // initial texels level after level (cubes face after face).
    Texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t arrays, uint32_t format, uint32_t usage,
            uint32_t flags, Texture* source, uint32_t reserved, const void* data, uint32_t reserved2);
    ~Texture() override;

    static Texture* create1D(uint32_t width, uint32_t levels, uint32_t arrays, uint32_t format, uint32_t usage,
                             uint32_t flags, Texture* source, uint32_t reserved, const void* data, uint32_t reserved2);
    static Texture* create3D(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t arrays,
                             uint32_t format, uint32_t usage, uint32_t flags, Texture* source, uint32_t reserved,
                             const void* data);
    // group and name must outlive the texture (the table keeps them).
    static Texture* createShared(const char* group, const char* name, uint32_t width, uint32_t height, uint32_t levels,
                                 uint32_t arrays, uint32_t format, uint32_t usage, uint32_t flags, uint32_t reserved);

    void registerProperties(KxPropertyList* list) override;
    void release() override;
    void releaseDevice() override;
    void restoreDevice() override;

    // Render targets read back a copy of the whole view surface (rect is
    // ignored); other textures lock level (or face and level) index.
    LockResult lock(uint32_t index, uint32_t mode, const platform::gfx::Rect* rect = nullptr);
    void unlock(uint32_t index);

    bool isCompatible(const Texture& other) const;
    static LevelPitch getLevelPitch(uint32_t width, uint32_t height, uint32_t level, uint32_t format);
    static uint32_t getFormatBits(uint32_t format);

    uint32_t getWidth() const { return mSizeWord & 0xFFFF; }
    uint32_t getHeight() const { return (mSizeWord >> 16) & 0x3FFF; }
    bool isSRGB() const { return (mSizeWord >> 30) & 1; }
    // Marked linear: read without sRGB conversion even when marked sRGB.
    bool isLinear() const { return mbLinear; }
    void setLinear(bool linear) { mbLinear = linear; }
    bool isPooled() const { return (mSizeWord >> 31) != 0; }
    uint32_t getArrayCount() const { return mShapeWord & 0xFF; }
    uint32_t getLevelCount() const { return (mShapeWord >> 8) & 0xFF; }
    uint32_t getDepth() const { return (mShapeWord >> 16) & 0x7FF; }
    uint32_t getKind() const { return (mShapeWord >> 27) & 0xF; }
    uint32_t getFormat() const { return Format; }
    uint32_t getMiscFlags() const { return MiscFlags; }
    uint32_t getGPUFormat() const { return GPUFormat; }
    uint32_t getEncodeMode() const { return MiscFlags & MISC_ENCODE_MASK; }
    uint32_t getDecodeMode() const { return MiscFlags & MISC_DECODE_MASK; }
    uint32_t getMSAAMode() const { return MiscFlags & MISC_MSAA_MASK; }
    void setEncodeMode(uint32_t bits) { MiscFlags = (MiscFlags & ~MISC_ENCODE_MASK) | (bits & MISC_ENCODE_MASK); }
    void setDecodeMode(uint32_t bits) { MiscFlags = (MiscFlags & ~MISC_DECODE_FIELD) | (bits & MISC_DECODE_FIELD); }
    void setMSAAMode(uint32_t bits) { MiscFlags = (MiscFlags & ~MISC_MSAA_MASK) | (bits & MISC_MSAA_MASK); }
    float getWidthRate() const { return mWidthRate; }
    float getHeightRate() const { return mHeightRate; }
    // Tells textures apart in parameter ids (their low 12 bits are used).
    uint32_t getIdentifier() const { return mIdentifier; }
    platform::gfx::Texture* getDeviceTexture() const { return mpDeviceTexture; }
    Texture* getSource() const { return mpSource; }
    uint32_t getViewCount() const { return mViewCount; }
    RenderTargetView* getRenderTargetView(uint32_t index) const
    {
        return mpRenderTargetViews && index < mViewCount ? mpRenderTargetViews[index] : nullptr;
    }
    DepthStencilView* getDepthStencilView(uint32_t index) const
    {
        return mpDepthStencilViews && index < mViewCount ? mpDepthStencilViews[index] : nullptr;
    }

private:
    // A texture without shape whose usage type is registered like the
    // constructor's.
    static Texture* makeEmpty(uint32_t usage);
    void setupDescription(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, uint32_t arrays,
                          uint32_t kind, uint32_t format, uint32_t flags);
    void createDevice(Texture* source, const void* data);
    void upload(const void* data);
    void makeViews();
    void dropViews();
    uint32_t getGPUFormatValue() const { return GPUFormat; }
    bool getSRGBValue() const { return isSRGB(); }

    uint32_t mSizeWord = 0;
    uint32_t mShapeWord = 0;
    uint32_t Format = 0;
    uint32_t MiscFlags = 0;
    uint32_t GPUFormat = 0;
    platform::gfx::Texture* mpDeviceTexture = nullptr;
    Texture* mpSource = nullptr;
    float mWidthRate = 1.0f;
    float mHeightRate = 1.0f;
    RenderTargetView** mpRenderTargetViews = nullptr;
    DepthStencilView** mpDepthStencilViews = nullptr;
    uint32_t mViewCount = 0;
    bool mbLinear = false;
    uint32_t mIdentifier = nextIdentifier();

    static uint32_t nextIdentifier();
};

} // namespace nDraw
