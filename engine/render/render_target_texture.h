#pragma once
#include <cstdint>

#include "engine/render/texture_resource.h"

// The resource of render-target files ("rtex"): a 16-byte description of
// one target (kind, size or fraction of the render size, levels, format)
// whose load creates the target.
class rRenderTargetTexture : public rTexture {
    KX_DTI_DECLARE(rRenderTargetTexture)

public:
    static constexpr uint32_t kMagic = 0x00585452;
    static constexpr uint32_t kVersion = 158;
    static constexpr uint32_t kFileSize = 16;
    // Word 12 bits.
    static constexpr uint32_t kFollowsRenderSize = 1u << 29;
    static constexpr uint32_t kRenderTarget = 1u << 30;
    // Sizes relative to the render size are stored times this.
    static constexpr float kRateScale = 4096.0f;

    rRenderTargetTexture();

    const char* getExtension() override;
    // False, changing nothing, for a wrong magic, version or target bit and
    // for a size, level count or format the device cannot make.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;

    // Makes the target of a kind (1 or 2 plain, 6 cube); false for other
    // kinds.
    bool createTarget(uint32_t type, uint32_t width, uint32_t height, uint32_t levels, uint32_t format,
                      bool followsRenderSize);

    // Whether the resource's file name marks a normal, parallax or
    // displacement map: a token "NM", "PM" or "DM" between "_", "-" and
    // digits.
    static bool isMapName(const char* path);
};
