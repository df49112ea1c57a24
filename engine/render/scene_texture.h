#pragma once
#include <cstdint>

#include "engine/core/base/color.h"
#include "engine/render/texture_resource.h"

namespace nDraw {
class Scene;
}

// The resource of scene-texture files ("stex"): the property-serialised
// description of a whole scene set-up; its texture is the scene's main
// target.
class rSceneTexture : public rTexture {
    KX_DTI_DECLARE(rSceneTexture)

public:
    // QFS format number of the file.
    static constexpr uint32_t kFormat = 1;
    // mAttributes bit: the size follows the render size.
    static constexpr uint32_t kFollowsRenderSize = 0x100;

    rSceneTexture();
    ~rSceneTexture() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override;
    // False for a file that does not parse and for a size the device
    // cannot make.
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    void createScene(uint32_t width, uint32_t height, int32_t hdr, int32_t antiAlias, uint32_t attributes,
                     KxColor clearColor);

    nDraw::Scene* getScene() const { return mpScene; }

    int32_t mHDR = 0;
    int32_t mAntiAlias = 0;
    uint32_t mAttributes = 0;
    uint32_t mWidth = 1280;
    uint32_t mHeight = 720;
    float mWidthRate = 1.0f;
    float mHeightRate = 1.0f;
    KxColor mClearColor{0, 0, 0, 255};

private:
    nDraw::Scene* mpScene = nullptr;
};
