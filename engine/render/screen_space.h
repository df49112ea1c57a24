#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/framework/unit.h"
#include "engine/framework/unit_ref.h"
#include "engine/math/vector.h"
#include "engine/render/prim_vertex.h"

class cDraw;
class rRenderTargetTexture;
class uCamera;

namespace nDraw {
class Texture;
}

// A second view of the scene, from its own camera or a camera unit, drawn
// into textures of its own (or a render-target texture resource, or the
// scene's main targets) and shown as a textured quad through the primitive
// system. Picture-in-picture views and GUI views of models use it.
class uScreenSpace : public cUnit {
    KX_DTI_DECLARE(uScreenSpace)

public:
    // Own texture sizes by "mTextureSize" index; 0 means none.
    static constexpr uint32_t kTextureSizes[6] = {128, 256, 512, 1024, 2048, 0};
    static constexpr uint32_t kColourFormat = 39;
    static constexpr uint32_t kDepthFormat = 15;
    static constexpr uint32_t kTargetUsage = 2;
    static constexpr uint32_t kDepthUsage = 5;
    static constexpr uint32_t kDepthFlags = 0x80;
    // The 2D quad: primitive kind, and the word after its texture
    // coordinates.
    static constexpr uint32_t kQuadKind = 11;
    static constexpr uint32_t kQuadWord = 0x81000000;
    static constexpr int32_t kAutomaticDepth = 0x7FFF;
    static constexpr uint32_t kPointMask =
        nPrim::PrimVertex::POS | nPrim::PrimVertex::COLOR | nPrim::PrimVertex::TEX_COORD;

    uScreenSpace();
    ~uScreenSpace() override;
    void registerProperties(KxPropertyList* list) override;
    void init() override;
    void draw(cDraw* list) override;

    // Replaces the own textures by those of the size index.
    virtual void setTextureSize(uint32_t index);
    virtual void releaseTextures();
    // Depth and temporary textures matching target's texture.
    virtual void createTargetTextures(rRenderTargetTexture* target);
    virtual void drawUnits(cDraw* list);
    // A distortion texture of the size while distortion is on, else none.
    virtual void createDistortionTexture(uint32_t width, uint32_t height);

    // Renders the view into colour and depth (none: the scene's main
    // targets); true when rendered into own targets.
    bool renderScene(cDraw* list, nDraw::Texture* colour, nDraw::Texture* depth);
    // Records the quad showing colour through list's recorder.
    void recordQuad(cDraw* list, nDraw::Texture* colour);
    // Own targets' post steps: FXAA of colour through the temporary
    // texture; depth written into colour's alpha. Nothing without the
    // package's technique.
    void applyFXAA(cDraw* list, nDraw::Texture* colour);
    void writeDepthToAlpha(cDraw* list, nDraw::Texture* colour, nDraw::Texture* depth);

    // Property accessors.
    uint32_t getTextureSizeIndex() const { return mTextureSize; }
    void setTextureSizeIndex(uint32_t index);
    bool getDistortionEnabled() const { return mDistortionEnabled; }
    void setDistortionEnabled(bool on);
    rRenderTargetTexture* getRenderTarget() const { return mpRenderTarget; }
    void setRenderTarget(rRenderTargetTexture* target);
    KxObject* getRenderTargetObject() const;
    void setRenderTargetObject(KxObject* object);
    KxObject* getCameraObject() const;
    void setCameraObject(KxObject* object);

    nDraw::Texture* getColorTarget() const { return mpColorTarget; }
    nDraw::Texture* getDepthTexture() const { return mpDepthTexture; }
    nDraw::Texture* getTempColor() const { return mpTempColor; }
    nDraw::Texture* getDistortionTexture() const { return mpDistortionTex; }
    nPrim::PrimVertex& getPoint(uint32_t i) { return mPoints[i]; }

    KxVector3 mCameraPos{0.0f, 0.0f, -100.0f};
    KxVector3 mCameraUp{0.0f, 1.0f, 0.0f};
    KxVector3 mCameraTarget{0.0f, 0.0f, 0.0f};
    float mNearPlane = 1.0f;
    float mFarPlane = 1000.0f;
    float mFOV = 45.0f;
    uint32_t mSceneDrawMode = 1;
    uint32_t mSceneView = 128;
    uint32_t mClearColor = 0;
    bool mDraw2D = true;
    bool mFXAA = false;
    uint32_t mAttribute = 12;
    int32_t mDepth = kAutomaticDepth;
    uint32_t mPass = 23;
    uint32_t mPriority = 0;
    uint32_t mLayer = 0;
    bool mDepthToAlpha = false;

private:
    nDraw::Texture* newTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t usage, uint32_t flags);

    rRenderTargetTexture* mpRenderTarget = nullptr;
    nDraw::Texture* mpColorTarget = nullptr;
    nDraw::Texture* mpDepthTexture = nullptr;
    nDraw::Texture* mpTempColor = nullptr;
    nDraw::Texture* mpDistortionTex = nullptr;
    uint32_t mTextureSize = 2;
    bool mDistortionEnabled = false;
    nPrim::PrimVertex mPoints[4] = {nPrim::PrimVertex(kPointMask), nPrim::PrimVertex(kPointMask),
                                    nPrim::PrimVertex(kPointMask), nPrim::PrimVertex(kPointMask)};
    KxArray mPointTable;
    cUnitRef mCamera;
};
