#pragma once
#include <cstdint>

#include "engine/core/base/color.h"
#include "engine/render/draw_resource.h"

namespace nDraw {

class Texture;

// What a scene set-up is built from.
struct SceneDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t hdr = 1;
    int32_t antiAlias = 0;
    uint32_t attributes = 0;
    float hdrEmphasis = 0.0f;
    uint32_t clearColor = 0; // ARGB
    int32_t lightAccumulationLayout = 1;
    int32_t lightingMode = 3;
    int32_t transparentMode = 0;
};

// The render targets one view of the world is drawn into, and for each of
// its 25 scene passes the targets bound and the texture holding the
// pass's result. Made by the render system for the main view and by scene
// textures; most intermediate targets are shared textures.
class Scene : public Resource {
    KX_DTI_DECLARE(Scene)

public:
    enum Attribute : uint32_t {
        ATTR_LIGHT_MASK = 0x4,
        ATTR_HDR_REDUCTION = 0x8,
        ATTR_READABLE_DEPTH = 0x10,
        ATTR_REDUCTION = 0x20,
        ATTR_RENDER_SIZE = 0x100,
        ATTR_DISTORTION = 0x200,
        ATTR_FLOAT_MAIN = 0x800,
        ATTR_TRANSPARENT = 0x2000,
        ATTR_LIGHT_PREPASS = 0x4000,
        ATTR_BACK_FACE_DEPTH = 0x10000,
        ATTR_AMBIENT_MASK = 0x20000,
        ATTR_TANGENT = 0x100000,
    };
    static constexpr uint32_t kPassCount = 25;

    struct Pass {
        Texture* targets[4] = {};
        Texture* depth = nullptr;
        Texture* result = nullptr;
    };

    Scene();
    explicit Scene(const SceneDesc& desc);
    // Releases every member texture.
    ~Scene() override;

    void registerProperties(KxPropertyList* list) override;
    // The colour pass 12 is cleared to (ARGB).
    void setClearColor(uint32_t argb)
    {
        mClearColor = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
    }
    const KxColor& getClearColor() const { return mClearColor; }

    // The multisample flags for an anti-alias index and main format;
    // clears the anti-alias mode when the device lacks it.
    uint32_t chooseMultisample(int32_t antiAlias, uint32_t format);
    // The light accumulation format; sets the lighting mode to 3 when the
    // device lacks the chosen format.
    uint32_t chooseAccumulationFormat();

    const Pass& getPass(uint32_t pass) const { return mPasses[pass < kPassCount ? pass : 0]; }
    uint32_t getAttributes() const { return mAttributes; }
    int32_t getHdrMode() const { return mHdrMode; }
    int32_t getAntiAliasMode() const { return mAntiAliasMode; }
    int32_t getLightingMode() const { return mLightingMode; }
    int32_t getLightAccumulationLayout() const { return mLightAccumulationLayout; }
    int32_t getTransparentMode() const { return mTransparentMode; }
    bool isReduction() const { return mReduction; }
    float getHDREmphasis() const { return mHDREmphasis; }
    // The kind of the scene's sub-record; 6 picks the second lighting model
    // of flag 0x400.
    int32_t getSubKind() const { return mSubKind; }
    void setSubKind(int32_t kind) { mSubKind = kind; }

    // The members, as registered.
    Texture* mpRTPostTarget = nullptr;
    Texture* mpRTMainTarget = nullptr;
    Texture* mpPostTarget = nullptr;
    Texture* mpMainTarget = nullptr;
    Texture* mpHDRTarget = nullptr;
    Texture* mpLightMask = nullptr;
    Texture* mpAmbientMask = nullptr;
    Texture* mpDepthStencil = nullptr;
    Texture* mpStencil = nullptr;
    Texture* mpBlendTarget = nullptr;
    Texture* mpMainTargetReduction = nullptr;
    Texture* mpGBuffer = nullptr;
    Texture* mpLightAccumulation0 = nullptr;
    Texture* mpLightAccumulation1 = nullptr;
    Texture* mpGBufferTrans = nullptr;
    Texture* mpDSFBufferTrans = nullptr;
    Texture* mpLightAccumulationTrans0 = nullptr;
    Texture* mpLightAccumulationTrans1 = nullptr;
    Texture* mpTempDistortionTex = nullptr;
    Texture* mpBackFaceDepthStencil = nullptr;
    Texture* mpTanBuffer = nullptr;
    // Members that are not properties.
    Texture* mpZPrepassTarget = nullptr;
    Texture* mpMainDepthStencil = nullptr;
    Texture* mpReadableDepth = nullptr;
    Texture* mpReducedDepth = nullptr;
    Texture* mpTransparentDepth = nullptr;
    Texture* mpHDRQuarterTarget = nullptr;
    // Pass 19 is drawn at half size.
    bool mbHalfPass19 = false;

private:
    void build(const SceneDesc& desc);

    uint32_t mAttributes = 0;
    float mHDREmphasis = 0.0f;
    Pass mPasses[kPassCount];
    KxColor mClearColor;
    int32_t mHdrMode = 0;
    int32_t mAntiAliasMode = 0;
    int32_t mLightAccumulationLayout = 0;
    int32_t mLightingMode = 0;
    int32_t mTransparentMode = 0;
    bool mReduction = false;
    int32_t mSubKind = 0;
};

} // namespace nDraw
