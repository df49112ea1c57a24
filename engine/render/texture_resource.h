#pragma once
#include <cstdint>

#include "engine/framework/resource.h"

namespace nDraw {
class Texture;
}

// The resource of texture files ("tex"). Loading keeps the mip levels the
// resource's quality and the scene system's texture detail and mip limit
// allow, reads only their texels and makes one texture of them. The
// render-target and scene-texture resources derive from it.
class rTexture : public cResource {
    KX_DTI_DECLARE(rTexture)

public:
    static constexpr uint32_t kMagic = 0x00584554;
    // Version with the sRGB output switch on; the linear one sets bit 15.
    static constexpr uint32_t kVersion = 0x209D;
    static constexpr uint32_t kVersionLinear = 0xA09D;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kExtraCount = 27;

    rTexture();
    ~rTexture() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override;
    // False (nothing made) for a wrong magic or version and for headers,
    // offsets or texels the file cannot back.
    bool load(KxStream* stream) override;
    void unload() override;

    // The object as a texture resource; none for other classes.
    static rTexture* fromObject(KxObject* object);

    // Replaces the texture (releasing the current one only), taking over
    // the caller's reference.
    void setTexture(nDraw::Texture* texture);

    nDraw::Texture* getTexture() const { return mpTexture; }
    const float* getExtraBlock() const { return mExtraBlock; }
    float getInvWidth() const { return mInvWidth; }
    float getInvHeight() const { return mInvHeight; }
    uint32_t getBaseWidth() const { return mBaseWidth; }
    uint32_t getBaseHeight() const { return mBaseHeight; }
    uint32_t getBaseDepth() const { return mBaseDepth; }
    uint32_t getLevelShift() const { return mLevelShift; }
    uint32_t getDetailSize() const { return mDetailSize; }

protected:
    void setBaseSize(uint32_t width, uint32_t height, uint32_t depth);

    float mExtraBlock[kExtraCount] = {};
    nDraw::Texture* mpTexture = nullptr;
    float mInvWidth = 0.0f;
    float mInvHeight = 0.0f;
    uint32_t mBaseWidth = 0;
    uint32_t mBaseHeight = 0;
    uint32_t mBaseDepth = 0;
    uint32_t mLevelShift = 0;
    uint32_t mDetailSize = 0;
};
