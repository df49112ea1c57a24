#pragma once
#include <cstdint>
#include <memory>

#include "engine/effect/effect_unit.h"
#include "engine/math/vector.h"

class rRenderTargetTexture;
namespace nDraw {
class Texture;
}
class uProjectionTexture;

// An effect that can render its particles from an orthographic view
// camera into a render-target texture and project that texture onto the
// scene with a projector it owns (stains, scorch marks, light patterns on
// the ground). Every setting is a property with a setter that forwards it
// to the projector when one exists.
class uProjectionEffect : public uEffect {
    KX_DTI_DECLARE(uProjectionEffect)

public:
    static constexpr uint8_t kDrawEffect = 1, kDrawProjection = 2, kCalcViewPos = 4;

    uProjectionEffect();
    ~uProjectionEffect() override;

    void registerProperties(KxPropertyList* list) override;
    // With mCalcViewPos, the view follows the unit: position + offset -
    // direction x distance.
    void postMove() override;
    void draw(cDraw* list) override;

    uProjectionTexture* getProjector() const { return mpProjector.get(); }
    bool getProjectionTexture() const { return mpProjector != nullptr; }
    // On makes the projector (once) with every forwarded setting; off
    // deletes it.
    void setProjectionTexture(bool on);

    bool getDrawEffect() const { return mSwitches & kDrawEffect; }
    void setDrawEffect(bool on) { setSwitch(kDrawEffect, on); }
    bool getDrawProjection() const { return mSwitches & kDrawProjection; }
    void setDrawProjection(bool on) { setSwitch(kDrawProjection, on); }
    bool getCalcViewPos() const { return mSwitches & kCalcViewPos; }
    void setCalcViewPos(bool on) { setSwitch(kCalcViewPos, on); }

    KxVector3 getViewPos() const { return mViewPos; }
    void setViewPos(KxVector3 v);
    KxVector3 getViewDir() const { return mViewDir; }
    // Normalised first unless shorter than 1.19209e-07.
    void setViewDir(KxVector3 v);
    KxVector3 getViewUpVec() const { return mViewUpVec; }
    void setViewUpVec(KxVector3 v);
    KxVector3 getViewOfs() const { return mViewOfs; }
    void setViewOfs(KxVector3 v) { mViewOfs = v; }
    float getViewWidth() const { return mViewWidth; }
    void setViewWidth(float v);
    float getViewHeight() const { return mViewHeight; }
    void setViewHeight(float v);
    float getViewNear() const { return mViewNear; }
    void setViewNear(float v);
    float getViewFar() const { return mViewFar; }
    void setViewFar(float v);
    float getViewDirDist() const { return mViewDirDist; }
    void setViewDirDist(float v) { mViewDirDist = v; }
    rRenderTargetTexture* getRTTexture() const { return mpRTTexture; }
    // Holds a reference; forwarded as the projector's texture.
    void setRTTexture(rRenderTargetTexture* texture);
    uint32_t getDrawPass() const { return mDrawPass; }
    void setDrawPass(uint32_t v);
    uint32_t getBlendMode() const { return mBlendMode; }
    void setBlendMode(uint32_t v);
    uint32_t getProjectionMode() const { return mProjectionMode; }
    void setProjectionMode(uint32_t v);
    KxVector4 getColor() const { return mColor; }
    void setColor(KxVector4 v);
    float getFov() const { return mFov; }
    void setFov(float v);
    float getAspectRatio() const { return mAspectRatio; }
    void setAspectRatio(float v);
    float getUVWrap() const { return mUVWrap; }
    void setUVWrap(float v);
    float getFadeInEnd() const { return mFadeInEnd; }
    void setFadeInEnd(float v);
    float getFadeOutStart() const { return mFadeOutStart; }
    void setFadeOutStart(float v);

private:
    void setSwitch(uint8_t bit, bool on) { mSwitches = on ? mSwitches | bit : mSwitches & ~bit; }
    // Copies every forwarded setting into the projector.
    void forwardAll();
    // Renders the particles into the render target.
    void drawIntoTarget(cDraw* list);
    // The render target's companion: the one-level target of its second
    // level's size and format through which its mip chain is drawn; made
    // on first need, remade when the target's size changes, released with
    // the target. Null for a target of one level.
    nDraw::Texture* getScratch(const nDraw::Texture& target);
    void releaseScratch();
    KxObject* getRTTextureObject() const;
    void setRTTextureObject(KxObject* object);

    KxVector3 mViewPos{0.0f, 1000.0f, 0.0f};
    KxVector3 mViewOfs{0.0f, 0.0f, 0.0f};
    KxVector3 mViewDir{0.0f, -0.5f, 0.5f};
    KxVector3 mViewUpVec{0.0f, 1.0f, 0.0f};
    float mViewWidth = 1000.0f;
    float mViewHeight = 1000.0f;
    float mViewNear = 10.0f;
    float mViewFar = 10000.0f;
    rRenderTargetTexture* mpRTTexture = nullptr;
    nDraw::Texture* mpScratch = nullptr;
    float mViewDirDist = 0.0f;
    uint8_t mSwitches = kDrawEffect | kDrawProjection;
    uint8_t mDrawPass = 22;
    uint8_t mBlendMode = 0;
    uint8_t mProjectionMode = 0;
    std::unique_ptr<uProjectionTexture> mpProjector;
    float mFov = 45.0f;
    float mAspectRatio = 1.0f;
    float mUVWrap = 1.0f;
    KxVector4 mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mFadeInEnd = 100.0f;
    float mFadeOutStart = 9900.0f;
};
