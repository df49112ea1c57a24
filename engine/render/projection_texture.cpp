#include "engine/render/projection_texture.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/framework/camera.h"
#include "engine/render/draw.h"
#include "engine/render/filter.h"
#include "engine/render/infinite_light.h"
#include "engine/render/package_object.h"
#include "engine/render/scene.h"
#include "engine/render/spot_light.h"
#include "engine/render/state_object.h"
#include "engine/render/texture_resource.h"

KX_DTI_DEFINE(uProjectionTexture, cUnit, 0, 0)
// The type queries find a projection shadow to be a cUnit only.
KX_DTI_DEFINE(uProjectionShadow, cUnit, 0, 0)

namespace {

constexpr float kPi = 3.14159265358979f;
// Package objects the projection shaders read, by name.
constexpr const char* kProjectionBlock = "CBProjection";
constexpr const char* kClipBlock = "CBProjectionClip";
constexpr const char* kProjectionSetting[2] = {"SProjection", "FProjection"};
constexpr const char* kProjectedTexture = "tProjection";
constexpr const char* kSceneInput = "tProjectionScene";
constexpr const char* kTechnique = "TProjection";
constexpr const char* kShadowTechnique = "TProjectionShadow";
// The list's stock blend modes the projection uses: 1 blends by alpha,
// 2 adds; the blend factor is white.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kShadowPass = 6;
constexpr uint32_t kShadowPriority = 32768;
constexpr float kBlockConstants[3] = {0.9f, 0.0f, 1.0f};

// Description of a blend state (ONE, ONE, MAX for colour and alpha) with
// the first target's write mask; targets 1-3 write everything.
nDraw::BlendState* makeMaxBlend(uint8_t mask)
{
    const uint32_t word0 = 1u << 1 | 1u << 9 | 1u << 17 | 4u << 25;
    uint8_t desc[nDraw::BlendState::kDescSize] = {};
    std::memcpy(desc, &word0, 4);
    desc[4] = 1;
    desc[5] = 1;
    desc[6] = 4;
    desc[8] = mask;
    desc[9] = desc[10] = desc[11] = 15;
    return new nDraw::BlendState(desc);
}

// Stock blend states by mode: 1 alpha blending, 2 additive.
nDraw::BlendState* stockBlend(uint32_t mode)
{
    static nDraw::BlendState* states[2] = {};
    static const bool made = [] {
        const uint32_t alpha = 1u << 1 | 4u << 9 | 5u << 17, add = 1u << 1 | 4u << 9 | 1u << 17;
        for (int i = 0; i < 2; ++i) {
            uint8_t desc[nDraw::BlendState::kDescSize] = {};
            std::memcpy(desc, i == 0 ? &alpha : &add, 4);
            desc[4] = 1;
            desc[5] = 1;
            desc[8] = desc[9] = desc[10] = desc[11] = 15;
            states[i] = new nDraw::BlendState(desc);
        }
        return true;
    }();
    (void)made;
    return states[mode == 2 ? 1 : 0];
}

KxVector3 xyz(const KxVector4& v)
{
    return {v.x, v.y, v.z};
}

} // namespace

uProjectionTexture::uProjectionTexture()
{
    // Drawn in the lists with pass flag bit 0.
    mDrawMode = 1;
}

uProjectionTexture::~uProjectionTexture()
{
    if (mpTexture)
        mpTexture->release();
}

KxObject* uProjectionTexture::getTextureObject() const
{
    return mpTexture;
}

void uProjectionTexture::setTextureObject(KxObject* object)
{
    setTexture(rTexture::fromObject(object));
}

void uProjectionTexture::setTexture(rTexture* texture)
{
    if (texture)
        texture->addRef();
    if (mpTexture)
        mpTexture->release();
    mpTexture = texture;
}

KxObject* uProjectionTexture::getCameraObject() const
{
    return mpCamera;
}

void uProjectionTexture::setCameraObject(KxObject* object)
{
    mpCamera = object && object->isKindOf(&uCamera::DTI()) ? static_cast<uCamera*>(object) : nullptr;
}

void uProjectionTexture::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = uProjectionTexture;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mDrawPass", mDrawPass));
    list->addProperty(P::member<P::TYPE_VECTOR4>(this, "mColor", mColor));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBlendMode", mBlendMode));
    list->addProperty(KxProperty(this, "mpTexture", "resource", P::getter<P::TYPE_CLASSREF, &C::getTextureObject>(),
                                 P::setter<P::TYPE_CLASSREF, &C::setTextureObject>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getCameraObject, &C::setCameraObject>(this, "mpCamera"));
    list->addProperty(P::member<P::TYPE_U32>(this, "mProjectionMode", mProjectionMode));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraPos", mCameraPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraDir", mCameraDir));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mUpVector", mUpVector));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNear", mNear));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFar", mFar));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWidth", mWidth));
    list->addProperty(P::member<P::TYPE_F32>(this, "mHeight", mHeight));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFov", mFov));
    list->addProperty(P::member<P::TYPE_F32>(this, "mAspectRatio", mAspectRatio));
    list->addProperty(P::member<P::TYPE_F32>(this, "mUVWrap", mUVWrap));
    list->addProperty(P::member<P::TYPE_FLOAT2>(this, "mUVOffset", mUVOffset));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadeInEnd", mFadeInEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFadeOutStart", mFadeOutStart));
}

void uProjectionTexture::followCamera()
{
    if (mpCamera && !mpCamera->isActive())
        mpCamera = nullptr;
    if (!mpCamera)
        return;
    const KxMatrix44 v = mpCamera->getViewMatrix();
    mCameraPos = {-(v.m[3][0] * v.m[0][0] + v.m[3][1] * v.m[0][1] + v.m[3][2] * v.m[0][2]),
                  -(v.m[3][0] * v.m[1][0] + v.m[3][1] * v.m[1][1] + v.m[3][2] * v.m[1][2]),
                  -(v.m[3][0] * v.m[2][0] + v.m[3][1] * v.m[2][1] + v.m[3][2] * v.m[2][2])};
    mCameraDir = {-v.m[0][2], -v.m[1][2], -v.m[2][2]};
    mUpVector = {v.m[0][1], v.m[1][1], v.m[2][1]};
    mNear = mpCamera->mNearPlane;
    mFar = mpCamera->mFarPlane;
    const KxMatrix44 p = mpCamera->getProjectionMatrix();
    if (p.m[3][3] != 0.0f) {
        mProjectionMode = 0;
        mWidth = 2.0f / p.m[0][0];
        mHeight = 2.0f / p.m[1][1];
    } else {
        mProjectionMode = 1;
        mFov = mpCamera->mFov;
        mAspectRatio = mpCamera->mAspect;
    }
}

void uProjectionTexture::move()
{
    followCamera();
}

KxMatrix44 uProjectionTexture::getProjectorMatrix() const
{
    KxMatrix44 view, projection;
    view.lookAt(mCameraPos, mCameraPos + mCameraDir, mUpVector);
    if (mProjectionMode != 0)
        projection.setPerspective(mNear, mFar, mFov * kPi / 180.0f, mAspectRatio);
    else
        projection.setOrtho(mWidth, mHeight, mNear, mFar);
    return view * projection;
}

KxMatrix44 uProjectionTexture::getTextureMatrix() const
{
    // Clip space to texture space: u = 0.5 x + 0.5 w, v = -0.5 y + 0.5 w.
    const KxMatrix44 b({0.5f, 0.0f, 0.0f, 0.0f}, {0.0f, -0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                       {0.5f, 0.5f, 0.0f, 1.0f});
    return getProjectorMatrix() * b;
}

void uProjectionTexture::getFadeTerms(float* outIn, float* outOut) const
{
    const float k = 1.0f / (mFar - mNear);
    const float a = std::clamp((mFadeInEnd - mNear) * k, 0.0f, 1.0f);
    *outIn = a;
    *outOut = std::min(std::max((mFadeOutStart - mNear) * k, a), 1.0f);
}

void uProjectionTexture::getFrustumCorners(KxVector3 (&out)[8]) const
{
    static constexpr float kClip[8][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0},
                                          {-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}, {1, -1, 1}};
    const KxMatrix44 inverse = getProjectorMatrix().getInverse();
    for (int i = 0; i < 8; ++i) {
        const KxVector4 p = inverse.transform({kClip[i][0], kClip[i][1], kClip[i][2], 1.0f});
        out[i] = p.w != 0.0f ? KxVector3{p.x / p.w, p.y / p.w, p.z / p.w} : xyz(p);
    }
}

void uProjectionTexture::applyDrawPass(cDraw* list)
{
    list->setScenePass(mDrawPass);
    list->setPriority(1);
}

void uProjectionTexture::applyBlendState(cDraw* list)
{
    list->setBlendState(stockBlend(mBlendMode == 1 ? 2 : 1), kWhite);
}

void uProjectionTexture::applyTechnique(cDraw* list)
{
    list->setTechniqueId(nDraw::findPackageObject(kTechnique));
    list->setVariant(0);
}

void uProjectionTexture::draw(cDraw* list)
{
    list->saveState(true);
    const nDraw::Scene* scene = list->getScene();
    nDraw::Texture* sceneTexture = scene ? scene->mpTempDistortionTex : nullptr;
    nDraw::Texture* texture = mpTexture ? mpTexture->getTexture() : nullptr;
    if (!sceneTexture || !texture) {
        list->restoreState(true);
        return;
    }
    if (float* block = nDraw::newPackageBlock(list, kProjectionBlock)) {
        const KxMatrix44 t = getTextureMatrix();
        std::memcpy(block, &mColor, 4 * sizeof(float));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                block[4 + r * 4 + c] = t.m[r][c];
        block[20] = mUVOffset.x;
        block[21] = mUVOffset.y;
        block[22] = mUVWrap;
        std::copy(kBlockConstants, kBlockConstants + 3, block + 23);
        getFadeTerms(&block[26], &block[27]);
    }
    applyDrawPass(list);
    applyBlendState(list);
    applyTechnique(list);

    KxVector3 corners[8];
    getFrustumCorners(corners);
    const KxVector3* eyePointer = list->getEyePosition();
    const KxVector3* dirPointer = list->getEyeDirection();
    const KxVector3 eye = eyePointer ? *eyePointer : KxVector3();
    const KxVector3 dir = dirPointer ? *dirPointer : KxVector3();
    const KxVector3 nearPoint = eye + dir * list->getNearClip();
    const bool inside =
        std::any_of(corners, corners + 8, [&](const KxVector3& c) { return (c - nearPoint).dot(dir) < 0.0f; });

    nDraw::switchOn(list, kProjectionSetting);
    if (float* clip = nDraw::newPackageBlock(list, kClipBlock)) {
        const float rect[4] = {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
        std::copy(rect, rect + 4, clip);
    }
    nDraw::bindPackageTexture(list, kProjectedTexture, texture);
    nDraw::bindPackageTexture(list, kSceneInput, sceneTexture);
    if (inside) {
        uFilter::drawFilterRect(list, list->getViewport());
    } else {
        list->setTechnique();
        const KxMatrix44* viewProjection = list->getViewProjectionMatrix();
        uint16_t* indices = nullptr;
        auto* v = static_cast<VolumeVertex*>(list->allocIndexData(0, 8, 18, sizeof(VolumeVertex), &indices));
        if (v && indices && viewProjection) {
            for (int i = 0; i < 8; ++i) {
                const KxVector4 p = viewProjection->transform({corners[i], 1.0f});
                v[i] = {p.w != 0.0f ? p.x / p.w : p.x, p.w != 0.0f ? p.y / p.w : p.y, 0xFFFFFFFF, 0};
            }
            std::copy(kVolumeIndices, kVolumeIndices + 18, indices);
        }
        list->flushState();
    }
    list->restoreState(true);
}

uProjectionShadow::uProjectionShadow()
{
    static constexpr uint8_t kMasks[kGroupNum] = {0, 5, 10, 15};
    for (uint32_t i = 0; i < kGroupNum; ++i)
        mpBlend[i] = makeMaxBlend(kMasks[i]);
}

uProjectionShadow::~uProjectionShadow()
{
    for (nDraw::BlendState* state : mpBlend) {
        if (state)
            state->release();
    }
}

void uProjectionShadow::setLightObject(KxObject* object)
{
    mpLight = object && object->isKindOf(&cUnit::DTI()) ? static_cast<cUnit*>(object) : nullptr;
}

void uProjectionShadow::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using C = uProjectionShadow;
    uProjectionTexture::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mShadowGroup", mShadowGroup));
    list->addProperty(P::member<P::TYPE_U32>(this, "mChannel", mChannel));
    list->addProperty(P::member<P::TYPE_F32>(this, "mIntensity", mIntensity));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &C::getLightObject, &C::setLightObject>(this, "mpLight"));
}

void uProjectionShadow::move()
{
    followCamera();
    if (mpLight && !mpLight->isActive())
        mpLight = nullptr;
    if (!mpLight)
        return;
    if (mpLight->isKindOf(&uInfiniteLight::DTI())) {
        mCameraDir = -static_cast<uInfiniteLight*>(mpLight)->mDir;
        mProjectionMode = 0;
    } else if (mpLight->isKindOf(&uSpotLight::DTI())) {
        const auto* spot = static_cast<uSpotLight*>(mpLight);
        mCameraPos = spot->getWorldPos();
        mCameraDir = spot->getWorldDir();
        mFar = spot->mEnd;
        mFov = spot->mCone;
        mAspectRatio = 1.0f;
        mProjectionMode = 1;
    }
}

void uProjectionShadow::applyDrawPass(cDraw* list)
{
    list->setScenePass(kShadowPass);
    list->setPriority(kShadowPriority);
}

void uProjectionShadow::applyBlendState(cDraw* list)
{
    list->setBlendState(mpBlend[std::min(mShadowGroup, kGroupNum - 1)], kWhite);
}

void uProjectionShadow::applyTechnique(cDraw* list)
{
    if (mChannel >= 4)
        return;
    list->setTechniqueId(nDraw::findPackageObject(kShadowTechnique));
    list->setVariant(uint8_t(mChannel));
}
