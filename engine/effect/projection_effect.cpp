#include "engine/effect/projection_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/projection_texture.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/scene_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"

KX_DTI_DEFINE(uProjectionEffect, uEffect, 0, 0)

namespace {

constexpr float kTiny = 1.19209e-07f;
constexpr float kCameraFar = 100.0f;
constexpr uint16_t kPassNormal = 0x0001;

} // namespace

uProjectionEffect::uProjectionEffect() = default;

uProjectionEffect::~uProjectionEffect()
{
    mpProjector.reset();
    if (mpRTTexture)
        mpRTTexture->release();
    releaseScratch();
}

void uProjectionEffect::releaseScratch()
{
    if (mpScratch)
        mpScratch->release();
    mpScratch = nullptr;
}

nDraw::Texture* uProjectionEffect::getScratch(const nDraw::Texture& target)
{
    if (target.getLevelCount() < 2)
        return nullptr;
    const uint32_t w = std::max(1u, target.getWidth() >> 1), h = std::max(1u, target.getHeight() >> 1);
    // A target that follows the render size may have been remade.
    if (mpScratch &&
        (mpScratch->getWidth() != w || mpScratch->getHeight() != h || mpScratch->getFormat() != target.getFormat()))
        releaseScratch();
    if (!mpScratch)
        mpScratch =
            new nDraw::Texture(w, h, 1, 1, target.getFormat(), nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 16);
    return mpScratch;
}

void uProjectionEffect::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = uProjectionEffect;
    uEffect::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getDrawEffect, &C::setDrawEffect>(this, "mDrawEffect"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getDrawProjection, &C::setDrawProjection>(this, "mDrawProjection"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getViewWidth, &C::setViewWidth>(this, "mViewWidth"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getViewHeight, &C::setViewHeight>(this, "mViewHeight"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getViewNear, &C::setViewNear>(this, "mViewNear"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getViewFar, &C::setViewFar>(this, "mViewFar"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &C::getCalcViewPos, &C::setCalcViewPos>(this, "mCalcViewPos"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getViewDirDist, &C::setViewDirDist>(this, "mViewDirDist"));
    list->addProperty(KxProperty(this, "mpRTTexture", "resource", P::getter<P::TYPE_CLASSREF, &C::getRTTextureObject>(),
                                 P::setter<P::TYPE_CLASSREF, &C::setRTTextureObject>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &C::getViewPos, &C::setViewPos>(this, "mViewPos"));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &C::getViewDir, &C::setViewDir>(this, "mViewDir"));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &C::getViewUpVec, &C::setViewUpVec>(this, "mViewUpVec"));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &C::getViewOfs, &C::setViewOfs>(this, "mViewOfs"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getProjectionTexture, &C::setProjectionTexture>(this, "mProjectionTexture"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getDrawPass, &C::setDrawPass>(this, "mDrawPass"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getBlendMode, &C::setBlendMode>(this, "mBlendMode"));
    list->addProperty(P::accessor<P::TYPE_U32, &C::getProjectionMode, &C::setProjectionMode>(this, "mProjectionMode"));
    list->addProperty(P::accessor<P::TYPE_VECTOR4, &C::getColor, &C::setColor>(this, "mColor"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getFov, &C::setFov>(this, "mFov"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getAspectRatio, &C::setAspectRatio>(this, "mAspectRatio"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getUVWrap, &C::setUVWrap>(this, "mUVWrap"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getFadeInEnd, &C::setFadeInEnd>(this, "mFadeInEnd"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getFadeOutStart, &C::setFadeOutStart>(this, "mFadeOutStart"));
}

void uProjectionEffect::setViewPos(KxVector3 v)
{
    mViewPos = v;
    if (mpProjector && !getCalcViewPos())
        mpProjector->mCameraPos = v;
}

void uProjectionEffect::setViewDir(KxVector3 v)
{
    const float length = std::sqrt(v.dot(v));
    mViewDir = length < kTiny ? v : v * (1.0f / length);
    if (mpProjector)
        mpProjector->mCameraDir = mViewDir;
}

void uProjectionEffect::setViewUpVec(KxVector3 v)
{
    mViewUpVec = v;
    if (mpProjector)
        mpProjector->mUpVector = v;
}

void uProjectionEffect::setViewWidth(float v)
{
    mViewWidth = v;
    if (mpProjector)
        mpProjector->mWidth = mViewWidth;
}

void uProjectionEffect::setViewHeight(float v)
{
    mViewHeight = v;
    if (mpProjector)
        mpProjector->mHeight = mViewHeight;
}

void uProjectionEffect::setViewNear(float v)
{
    mViewNear = v;
    if (mpProjector)
        mpProjector->mNear = mViewNear;
}

void uProjectionEffect::setViewFar(float v)
{
    mViewFar = v;
    if (mpProjector)
        mpProjector->mFar = mViewFar;
}

void uProjectionEffect::setDrawPass(uint32_t v)
{
    mDrawPass = uint8_t(v);
    if (mpProjector)
        mpProjector->mDrawPass = mDrawPass;
}

void uProjectionEffect::setBlendMode(uint32_t v)
{
    mBlendMode = uint8_t(v);
    if (mpProjector)
        mpProjector->mBlendMode = mBlendMode;
}

void uProjectionEffect::setProjectionMode(uint32_t v)
{
    mProjectionMode = uint8_t(v);
    if (mpProjector)
        mpProjector->mProjectionMode = mProjectionMode;
}

void uProjectionEffect::setColor(KxVector4 v)
{
    mColor = v;
    if (mpProjector)
        mpProjector->mColor = mColor;
}

void uProjectionEffect::setFov(float v)
{
    mFov = v;
    if (mpProjector)
        mpProjector->mFov = mFov;
}

void uProjectionEffect::setAspectRatio(float v)
{
    mAspectRatio = v;
    if (mpProjector)
        mpProjector->mAspectRatio = mAspectRatio;
}

void uProjectionEffect::setUVWrap(float v)
{
    mUVWrap = v;
    if (mpProjector)
        mpProjector->mUVWrap = mUVWrap;
}

void uProjectionEffect::setFadeInEnd(float v)
{
    mFadeInEnd = v;
    if (mpProjector)
        mpProjector->mFadeInEnd = mFadeInEnd;
}

void uProjectionEffect::setFadeOutStart(float v)
{
    mFadeOutStart = v;
    if (mpProjector)
        mpProjector->mFadeOutStart = mFadeOutStart;
}

KxObject* uProjectionEffect::getRTTextureObject() const
{
    return mpRTTexture;
}

void uProjectionEffect::setRTTextureObject(KxObject* object)
{
    setRTTexture(object && object->isKindOf(&rRenderTargetTexture::DTI()) ? static_cast<rRenderTargetTexture*>(object)
                                                                          : nullptr);
}

void uProjectionEffect::setRTTexture(rRenderTargetTexture* texture)
{
    if (texture)
        texture->addRef();
    if (mpRTTexture)
        mpRTTexture->release();
    mpRTTexture = texture;
    releaseScratch();
    if (mpProjector)
        mpProjector->setTexture(texture);
}

void uProjectionEffect::forwardAll()
{
    uProjectionTexture& p = *mpProjector;
    p.mCameraPos = mViewPos;
    p.mCameraDir = mViewDir;
    p.mUpVector = mViewUpVec;
    p.mWidth = mViewWidth;
    p.mHeight = mViewHeight;
    p.mNear = mViewNear;
    p.mFar = mViewFar;
    p.setTexture(mpRTTexture);
    p.mColor = mColor;
    p.mDrawPass = mDrawPass;
    p.mBlendMode = mBlendMode;
    p.mProjectionMode = mProjectionMode;
    p.mFov = mFov;
    p.mAspectRatio = mAspectRatio;
    p.mUVWrap = mUVWrap;
    p.mFadeInEnd = mFadeInEnd;
    p.mFadeOutStart = mFadeOutStart;
}

void uProjectionEffect::setProjectionTexture(bool on)
{
    if (!on) {
        mpProjector.reset();
        return;
    }
    if (mpProjector)
        return;
    mpProjector.reset(new uProjectionTexture);
    if (mpProjector)
        forwardAll();
}

void uProjectionEffect::postMove()
{
    uEffect::postMove();
    if (!getCalcViewPos())
        return;
    mViewPos = mPos + mViewOfs - mViewDir * mViewDirDist;
    if (mpProjector)
        mpProjector->mCameraPos = mViewPos;
}

void uProjectionEffect::drawIntoTarget(cDraw* list)
{
    const float a = getTransparency(list->getView()) * 256.0f;
    nDraw::Texture* target = mpRTTexture->getTexture();
    if (int32_t(a) == 0 || !target)
        return;
    list->setScenePass(0);
    list->setPriority(0);
    if (!list->beginBranch(1, getEffectListPath()))
        return;
    KxMatrix44 view, projection;
    view.lookAt(mViewPos, mViewPos + mViewDir, mViewUpVec);
    projection.setOrtho(mViewWidth, mViewHeight, mViewNear, mViewFar);
    list->setCamera(view, projection, {0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())}, kCameraFar);
    if (sScene* scene = sScene::mpInstance)
        scene->applyScene(list, 0);
    list->setScenePass(1);
    list->setPriority(1);
    list->setRenderTarget(target->getRenderTargetView(0), nullptr, 0);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    list->clear(15, clear, 1.0f, 0);
    sPrimitive::begin(list, nullptr, 0, 0);
    drawGenerators(list, a);
    sPrimitive::draw(list, nullptr, 0);
    list->setScenePass(23);
    list->setPriority(1);
    if (sRender* render = sRender::mpInstance)
        render->generateMipmaps(list, target, getScratch(*target), 0, false);
    list->endBranch();
}

void uProjectionEffect::draw(cDraw* list)
{
    if (isHidden())
        return;
    if (getDrawEffect())
        uEffect::draw(list);
    if (!getDrawProjection())
        return;
    if (mpRTTexture && (list->getLayerMask() & kPassNormal))
        drawIntoTarget(list);
    if (mpProjector)
        mpProjector->draw(list);
}
