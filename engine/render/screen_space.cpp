#include "engine/render/screen_space.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/framework/camera.h"
#include "engine/framework/unit_system.h"
#include "engine/math/matrix44.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target_texture.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"

KX_DTI_DEFINE(uScreenSpace, cUnit, 0, 0)

namespace {

constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kCameraFar = 100.0f;
// Scene passes and branch priorities of the view.
constexpr uint32_t kOwnBranchPass = 0;
constexpr uint32_t kSceneBranchPass = 23;
constexpr uint32_t kClearPass = 1;
constexpr uint32_t kDistortionPass = 21;
constexpr uint32_t kAfterUnitsPass = 24;
constexpr uint32_t kTargetFlags = 3;
constexpr uint32_t kViewCount = 10;
// The package's objects of the post steps.
constexpr const char* kFXAATechnique = "TScreenSpaceFXAA";
constexpr const char* kFXAASource = "TexScreenSpaceSource";
constexpr const char* kDepthToAlphaTechniques[2] = {"TScreenSpaceDepthToAlpha", "TScreenSpaceDepthToAlphaFXAA"};
constexpr const char* kDepthToAlphaInput = "TexScreenSpaceDepth";
constexpr const char* kQuadLayout = "VertexScreenQuad";

// Binds a texture to the package's input of that name, when it has one.
void bindNamedTexture(cDraw* list, const sShader2& shaders, const char* name, nDraw::Texture* texture)
{
    if (const uint32_t code = shaders.findObjectByName(name))
        sScene::bindTexture(list, code & sShader2::kIndexMask, texture, code & ~sShader2::kIndexMask);
}

// A texture coordinate in units of 1/4096, truncated to 16 bits.
uint32_t texCoord(float t)
{
    const float scaled = std::clamp(t * 4096.0f, -2147483648.0f, 2147483520.0f);
    return uint32_t(int32_t(scaled)) & 0xFFFF;
}

void releaseTexture(nDraw::Texture*& texture)
{
    if (texture)
        texture->release();
    texture = nullptr;
}

// The view index of a mask with exactly one of bits 0-9 set, else -1.
int32_t singleView(uint32_t mask)
{
    for (uint32_t i = 0; i < kViewCount; ++i) {
        if (mask == 1u << i)
            return int32_t(i);
    }
    return -1;
}

} // namespace

uScreenSpace::uScreenSpace()
{
    setDraw(true);
    setDrawMode(1);
    const float corners[4][4] = {{50, 50, 0, 0}, {50, 250, 0, 1}, {250, 50, 1, 0}, {250, 250, 1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        nPrim::PrimVertex& p = mPoints[i];
        p.mPos = {corners[i][0], corners[i][1], 0.0f};
        p.mTexCoordU = corners[i][2];
        p.mTexCoordV = corners[i][3];
        p.mColor = 0xFFFFFFFF;
        mPointTable.push(&p);
    }
}

uScreenSpace::~uScreenSpace()
{
    setRenderTarget(nullptr);
    releaseTextures();
    mPointTable.clear(true);
}

void uScreenSpace::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using S = uScreenSpace;
    cUnit::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &S::getTextureSizeIndex, &S::setTextureSizeIndex>(this, "mTextureSize"));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &S::getCameraObject, &S::setCameraObject>(this, "mpCamera", 0x10));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraPos", mCameraPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraUp", mCameraUp));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraTarget", mCameraTarget));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearPlane", mNearPlane));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFarPlane", mFarPlane));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFOV", mFOV));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSceneDrawMode", mSceneDrawMode));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSceneView", mSceneView));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "mClearColor", mClearColor));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDepthToAlpha", mDepthToAlpha));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFXAA", mFXAA));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &S::getDistortionEnabled, &S::setDistortionEnabled>(this, "mDistortionEnabled"));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpColorTarget", mpColorTarget, 3));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpDistortionTex", mpDistortionTex, 3));
    list->addProperty(KxProperty(this, "mpRenderTarget", "resource",
                                 P::getter<P::TYPE_CLASSREF, &S::getRenderTargetObject>(),
                                 P::setter<P::TYPE_CLASSREF, &S::setRenderTargetObject>(), 0, nullptr, nullptr));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPass", mPass));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPriority", mPriority));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLayer", mLayer));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDraw2D", mDraw2D));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttribute", mAttribute));
    list->addProperty(P::member<P::TYPE_S32>(this, "mDepth", mDepth));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mPointTable", mPointTable));
}

void uScreenSpace::init()
{
    cUnit::init();
    if (!mpRenderTarget && !mpColorTarget)
        setTextureSize(mTextureSize);
}

nDraw::Texture* uScreenSpace::newTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t usage,
                                         uint32_t flags)
{
    return new nDraw::Texture(width, height, 1, 1, format, usage, flags, nullptr, 0, nullptr, 0);
}

void uScreenSpace::setTextureSize(uint32_t index)
{
    releaseTextures();
    mTextureSize = std::min(index, uint32_t(std::size(kTextureSizes) - 1));
    const uint32_t size = kTextureSizes[mTextureSize];
    if (size != 0) {
        mpColorTarget = newTexture(size, size, kColourFormat, kTargetUsage, 0);
        mpDepthTexture = newTexture(size, size, kDepthFormat, kDepthUsage, kDepthFlags);
        mpTempColor = nDraw::Texture::createShared(getDTI()->getName(), "TempColor", size, size, 1, 1, kColourFormat,
                                                   kTargetUsage, 0, 0);
    }
    createDistortionTexture(size, size);
}

void uScreenSpace::releaseTextures()
{
    releaseTexture(mpColorTarget);
    releaseTexture(mpDepthTexture);
    releaseTexture(mpTempColor);
    releaseTexture(mpDistortionTex);
}

void uScreenSpace::createTargetTextures(rRenderTargetTexture* target)
{
    releaseTexture(mpDepthTexture);
    nDraw::Texture* texture = target ? target->getTexture() : nullptr;
    if (!texture)
        return;
    const uint32_t w = texture->getWidth(), h = texture->getHeight();
    mpDepthTexture = newTexture(w, h, kDepthFormat, kDepthUsage, kDepthFlags);
    releaseTexture(mpTempColor);
    mpTempColor = nDraw::Texture::createShared(getDTI()->getName(), "TempColor", w, h, 1, 1, texture->getFormat(),
                                               kTargetUsage, 0, 0);
    createDistortionTexture(w, h);
}

void uScreenSpace::createDistortionTexture(uint32_t width, uint32_t height)
{
    releaseTexture(mpDistortionTex);
    if (mDistortionEnabled && width && height)
        mpDistortionTex = newTexture(width, height, kColourFormat, kTargetUsage, 0);
}

void uScreenSpace::setTextureSizeIndex(uint32_t index)
{
    // The size table has six rows; other indexes are ignored.
    if (index == mTextureSize || index >= std::size(kTextureSizes) || mpRenderTarget)
        return;
    setTextureSize(index);
}

void uScreenSpace::setDistortionEnabled(bool on)
{
    if (on == mDistortionEnabled)
        return;
    mDistortionEnabled = on;
    const uint32_t size = kTextureSizes[mTextureSize];
    createDistortionTexture(size, size);
}

void uScreenSpace::setRenderTarget(rRenderTargetTexture* target)
{
    rRenderTargetTexture* held = mpRenderTarget;
    if (target) {
        // The new reference first: the same target may be set again.
        target->addRef();
        if (held)
            held->release();
        releaseTextures();
        mpRenderTarget = target;
        createTargetTextures(target);
        return;
    }
    mpRenderTarget = nullptr;
    if (held) {
        held->release();
        setTextureSize(mTextureSize);
    }
}

KxObject* uScreenSpace::getRenderTargetObject() const
{
    return mpRenderTarget;
}

void uScreenSpace::setRenderTargetObject(KxObject* object)
{
    setRenderTarget(object ? static_cast<rRenderTargetTexture*>(object->castTo(&rRenderTargetTexture::DTI()))
                           : nullptr);
}

KxObject* uScreenSpace::getCameraObject() const
{
    return mCamera.getUnit();
}

void uScreenSpace::setCameraObject(KxObject* object)
{
    mCamera.setObject(object ? object->castTo(&uCamera::DTI()) : nullptr);
}

void uScreenSpace::drawUnits(cDraw* list)
{
    sUnit* units = sUnit::mpInstance;
    if (!units)
        return;
    for (uint32_t i = 0; i < units->getLineCount(); ++i) {
        const sUnit::MoveLine& line = units->getLine(i);
        if (!line.getDraw())
            continue;
        for (cUnit* u = line.getHead(); u; u = u->getNext()) {
            if (u != this && u->getState() == STATE_ACTIVE && u->getDraw() && u->getShown() &&
                (u->getDrawView() & mSceneView) && (u->getDrawMode() & mSceneDrawMode))
                u->draw(list);
        }
    }
}

bool uScreenSpace::renderScene(cDraw* list, nDraw::Texture* colour, nDraw::Texture* depth)
{
    KxMatrix44 view, projection;
    auto* camera = static_cast<uCamera*>(mCamera.getUnit());
    if (camera) {
        view = camera->getViewMatrix();
        projection = camera->getProjectionMatrix();
    } else {
        const nDraw::DrawRect& v = list->getViewport();
        const float aspect = colour && colour->getHeight() ? float(colour->getWidth()) / float(colour->getHeight())
                             : v.bottom != v.top           ? float(v.right - v.left) / float(v.bottom - v.top)
                                                           : 1.0f;
        view.lookAt(mCameraPos, mCameraTarget, mCameraUp);
        projection.setPerspective(mNearPlane, mFarPlane, mFOV * kDegreesToRadians, aspect);
    }

    const bool own = colour && depth;
    nDraw::Scene* scene = list->getScene();
    nDraw::Texture* mainColour = scene ? scene->mpMainTarget : nullptr;
    nDraw::Texture* mainDepth = scene ? scene->mpMainDepthStencil : nullptr;
    if (!own && (!mainColour || !mainDepth))
        return false;
    list->setScenePass(own ? kOwnBranchPass : kSceneBranchPass);
    list->setPriority(own ? mPriority : (mLayer << 20) + (mPriority & 0xFFFFF));
    if (!list->beginBranch(mSceneDrawMode, "Screen Space"))
        return false;
    if (const int32_t view = singleView(mSceneView); view >= 0)
        list->setView(uint32_t(view));
    list->setScenePass(kClearPass);
    list->setPriority(0);
    sPrimitive::begin(list, nullptr, 0, 1);

    const float clearColour[4] = {float(mClearColor & 0xFF) / 255.0f, float(mClearColor >> 8 & 0xFF) / 255.0f,
                                  float(mClearColor >> 16 & 0xFF) / 255.0f, float(mClearColor >> 24) / 255.0f};
    if (own) {
        list->setCamera(view, projection, {0, 0, int32_t(colour->getWidth()), int32_t(colour->getHeight())},
                        kCameraFar);
        list->setScenePass(kClearPass);
        const float black[4] = {};
        list->setRenderTarget(depth->getRenderTargetView(0), nullptr, kTargetFlags);
        list->clear(0xF, black, 1.0f, 0);
        list->setRenderTarget(colour->getRenderTargetView(0), depth->getDepthStencilView(0), kTargetFlags);
        list->clear(0x3F, clearColour, 1.0f, 0);
    } else {
        list->setScenePass(kClearPass);
        list->setRenderTarget(mainColour->getRenderTargetView(0), mainDepth->getDepthStencilView(0), kTargetFlags);
        list->setCamera(view, projection, list->getViewport(), kCameraFar);
        list->clear(0x30, clearColour, 1.0f, 0);
    }

    nDraw::Texture* distortion = nullptr;
    if (mDistortionEnabled)
        distortion = mpDistortionTex ? mpDistortionTex : scene ? scene->mpTempDistortionTex : nullptr;
    if (distortion) {
        list->setScenePass(kDistortionPass);
        list->copyTexture(distortion, 0, 0);
    }
    drawUnits(list);
    if (own)
        list->setScenePass(kAfterUnitsPass);
    sPrimitive* primitives = sPrimitive::mpInstance;
    if (primitives && distortion)
        primitives->mpSceneTexture = distortion;
    sPrimitive::draw(list, nullptr, 0);
    if (primitives && distortion)
        primitives->mpSceneTexture = nullptr;
    if (own && (mFXAA || mDepthToAlpha))
        list->setScenePass(kAfterUnitsPass);
    if (own && mFXAA)
        applyFXAA(list, colour);
    if (own && mDepthToAlpha)
        writeDepthToAlpha(list, colour, depth);
    list->endBranch();
    return own;
}

void uScreenSpace::applyFXAA(cDraw* list, nDraw::Texture* colour)
{
    const sShader2* shaders = sShader2::mpInstance;
    sRender* render = sRender::mpInstance;
    const uint32_t technique = shaders ? shaders->findObjectByName(kFXAATechnique) : 0;
    if (!technique || !render || !mpTempColor)
        return;
    list->copyTexture(mpTempColor, 0, 0);
    bindNamedTexture(list, *shaders, kFXAASource, mpTempColor);
    render->setupScreenPass(list, technique, 0);
    const uint32_t w = colour->getWidth(), h = colour->getHeight();
    const nDraw::DrawRect whole{0, 0, int32_t(w), int32_t(h)};
    render->drawScreenQuad(list, whole, whole, {w, h}, 0, false);
}

void uScreenSpace::writeDepthToAlpha(cDraw* list, nDraw::Texture* colour, nDraw::Texture* depth)
{
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t technique = shaders ? shaders->findObjectByName(kDepthToAlphaTechniques[mFXAA ? 1 : 0]) : 0;
    if (!technique)
        return;
    list->setRenderTarget(colour->getRenderTargetView(0), nullptr, 0);
    bindNamedTexture(list, *shaders, kDepthToAlphaInput, depth);
    list->setSamplerWord(0, shaders->findObjectByName(kQuadLayout));
    list->setTechniqueId(technique);
    // The film's strip: x, y, u, v from the top left down each column.
    const float quad[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, 1, 1, 0}, {1, -1, 1, 1}};
    list->drawStrip(quad, 4, sizeof(quad[0]));
    list->flushState();
}

void uScreenSpace::recordQuad(cDraw* list, nDraw::Texture* colour)
{
    sPrimitive* primitives = sPrimitive::mpInstance;
    cPrim* prim = primitives ? primitives->setupPrim(list, mPass, this) : nullptr;
    if (!prim || mDepth < 0)
        return;
    PrimTexSet set;
    set.mFlags = PrimTexSet::TEXTURE0_DEVICE;
    set.mpTexture[0] = colour;
    prim->setTextureSet(set);
    auto* vertices = static_cast<uint8_t*>(prim->getBuffer().reserve(4 * cPrimBuffer::kVertexSize));
    if (!vertices)
        return;
    auto* v = reinterpret_cast<uint32_t*>(vertices);
    const uint32_t colourWord = mPoints[3].mColor;
    for (uint32_t i = 0; i < 4; ++i, v += cPrimBuffer::kVertexSize / 4) {
        const nPrim::PrimVertex& p = mPoints[i];
        std::fill(v, v + cPrimBuffer::kVertexSize / 4, 0u);
        const float position[3] = {p.mPos.x, p.mPos.y, p.mPos.z};
        std::memcpy(v, position, sizeof(position));
        v[3] = colourWord;
        v[4] = texCoord(p.mTexCoordU) | texCoord(p.mTexCoordV) << 16;
        v[5] = kQuadWord;
    }
    prim->getBuffer().commit();
    const uint32_t header = kQuadKind | (prim->mTexHandle & PrimTag::kTextureMask) << PrimTag::kTextureShift;
    prim->recordTag(header, mAttribute, mDepth == kAutomaticDepth ? 0 : mDepth, vertices, 4);
}

void uScreenSpace::draw(cDraw* list)
{
    nDraw::Texture* colour = mpRenderTarget ? mpRenderTarget->getTexture() : mpColorTarget;
    if (renderScene(list, colour, mpDepthTexture) && mDraw2D)
        recordQuad(list, colour);
}
