#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The scene system. So far it answers the texture settings the texture
// loader reads; lights, the joint-matrix store and scene set-ups come
// with the rest of the system. One instance, reached through mpInstance.
class sScene : public cSystem {
    KX_DTI_DECLARE(sScene)

public:
    // "HIGHEST" 0 ... "LOWEST" 4.
    static constexpr uint32_t kLowestDetail = 4;
    // "1", "2", "4", "8", "16", "32" as 0-5.
    static constexpr uint32_t kLargestMipLimit = 5;

    sScene();
    ~sScene() override;

    void registerProperties(KxPropertyList* list) override;

    // The "TextureDetail" setting for a texture path (0-4); the game's
    // scene system may answer per path.
    virtual uint32_t getTextureDetail(const char* path);
    // The "TextureMipLimite" setting (0-5).
    uint32_t getTextureMipLimit() const { return mTextureMipLimit; }
    // Values above the range are clamped.
    void setTextureDetail(uint32_t detail);
    void setTextureMipLimit(uint32_t limit);

    static sScene* mpInstance;

private:
    uint32_t mTextureDetail = 0;
    uint32_t mTextureMipLimit = 0;
};
