#pragma once
#include <cstdint>

#include "engine/render/material.h"

namespace nDraw {

class Texture;

// The material of skin-like surfaces drawn with screen-space subsurface
// scattering. Besides its ordinary draw (the list's part 0) it renders,
// in named branches, a light mask, a distance target and an irradiance
// target, blurs the irradiance through a chain of up to six textures and
// hands the chain and normalised kernel weights to the shading pass. The
// size and chain length come from its settings parameter each frame.
class MaterialSSS : public Material {
    KX_DTI_DECLARE(MaterialSSS)

public:
    static constexpr uint32_t kKind = 0xA48A5B56;
    static constexpr uint32_t kMaxBlur = 6;
    // The float-array parameter: element 3 the chain length, 4 the size.
    static constexpr uint32_t kSettingsParameter = 0x97D31277;
    static constexpr uint32_t kBlurElement = 3, kSizeElement = 4;
    // The kernel-weight block: six rows of three weights, four floats apart.
    static constexpr uint32_t kKernelBlock = 0x278;
    static constexpr uint32_t kKernelRowFloats = 4;
    // Target format and flags of the chain and the shared temporary target.
    static constexpr uint32_t kTargetFormat = 39;
    static constexpr uint32_t kChainFlags = 0x408000;

    MaterialSSS();
    ~MaterialSSS() override;

    void registerProperties(KxPropertyList* list) override;
    // Follows the settings parameter: a new size or chain length makes
    // the textures again.
    void update(float dt) override;
    // 0 while the chain is empty (or has no textures); else the base's
    // parts plus the light-mask part outside the normal layers, or the
    // distance and irradiance parts in them.
    uint32_t setupDraw(cDraw* list, uint32_t pass) override;
    // Parts 1 and 2 of the normal layers are the distance and irradiance
    // passes; outside them part 1 draws the light mask. Each opens its
    // branch, which endPart closes.
    bool setupPart(cDraw* list, uint32_t part) override;
    void endPart(cDraw* list, uint32_t part) override;

    int32_t getTextureSize() const { return mTextureSize; }
    int32_t getBlurNum() const { return mBlurNum; }
    Texture* getDiffuseTexture(uint32_t i) const { return i < kMaxBlur ? mpDiffuseTexture[i] : nullptr; }
    Texture* getLightMaskTexture() const { return mpLightMaskTexture; }
    Texture* getDistortionTexture() const { return mpDistortionTexture; }
    Texture* getTempTexture() const { return mpTempTexture; }

private:
    void createTextures();
    void releaseTextures();
    // Rows 0..B-2 the weights over the per-channel sum, row B-1 the rest
    // of the kernel, rows B..5 zero; a channel summing to 0 gets zeros.
    void writeKernel(cDraw* list) const;
    // Binds target with a viewport of its size.
    static void bindTarget(cDraw* list, Texture* target);
    static void clearTarget(cDraw* list, float alpha);
    // One blur step from source into destination through the temporary
    // target: two full-target quads under the two passes' options.
    void blur(cDraw* list, Texture* source, Texture* destination, uint32_t firstPass, uint32_t secondPass) const;
    static void drawQuad(cDraw* list);

    Texture* mpDistortionTexture = nullptr;
    Texture* mpTempTexture = nullptr;
    Texture* mpDiffuseTexture[kMaxBlur] = {};
    Texture* mpLightMaskTexture = nullptr;
    int32_t mTextureSize = 0;
    int32_t mBlurNum = 0;
};

} // namespace nDraw
