#include "engine/render/scene_texture.h"

#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/texture.h"

KX_DTI_DEFINE(rSceneTexture, rTexture, 0, 0)

namespace {
constexpr uint32_t kObjectCapacity = 0x10000;
}

rSceneTexture::rSceneTexture()
{
    setAttr(0x12);
}

rSceneTexture::~rSceneTexture()
{
    unload();
}

void rSceneTexture::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_S32>(this, "mHDR", mHDR));
    list->addProperty(P::member<P::TYPE_S32>(this, "mAntiAlias", mAntiAlias));
    list->addProperty(P::member<P::TYPE_U32>(this, "mAttributes", mAttributes));
    list->addProperty(P::member<P::TYPE_U32>(this, "mWidth", mWidth));
    list->addProperty(P::member<P::TYPE_U32>(this, "mHeight", mHeight));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWidthRate", mWidthRate));
    list->addProperty(P::member<P::TYPE_F32>(this, "mHeightRate", mHeightRate));
    list->addProperty(P::member<P::TYPE_COLOR>(this, "mClearColor", mClearColor));
    rTexture::registerProperties(list);
}

const char* rSceneTexture::getExtension()
{
    return "stex";
}

void rSceneTexture::unload()
{
    rTexture::unload();
    if (mpScene)
        mpScene->release();
    mpScene = nullptr;
}

bool rSceneTexture::load(KxStream* stream)
{
    if (!stream)
        return false;
    KxQfs qfs(kObjectCapacity);
    if (!qfs.load(stream, kFormat, this) || !qfs.isComplete())
        return false;
    const sRender* render = sRender::mpInstance;
    // File values must never reach a device failure, which ends the program.
    const uint32_t largest = render ? render->getMaxTextureSize() : 0;
    if ((mAttributes & kFollowsRenderSize) && render) {
        const float width = float(render->getRenderWidth()) * mWidthRate;
        const float height = float(render->getRenderHeight()) * mHeightRate;
        // Rates that are negative, not numbers or past the device.
        if (!(width >= 0.0f && width <= float(largest)) || !(height >= 0.0f && height <= float(largest)))
            return false;
        mWidth = (uint32_t(width) + 3) & ~3u;
        mHeight = (uint32_t(height) + 3) & ~3u;
    }
    if (mWidth == 0 || mHeight == 0 || mWidth > largest || mHeight > largest)
        return false;
    createScene(mWidth, mHeight, mHDR, mAntiAlias, mAttributes, mClearColor);
    return true;
}

bool rSceneTexture::save(KxStream* stream)
{
    if (!stream)
        return false;
    const sRender* render = sRender::mpInstance;
    if ((mAttributes & kFollowsRenderSize) && render && render->getRenderWidth() && render->getRenderHeight()) {
        mWidthRate = float(mWidth) / float(render->getRenderWidth());
        mHeightRate = float(mHeight) / float(render->getRenderHeight());
    }
    KxQfs qfs(kObjectCapacity);
    return qfs.save(stream, kFormat, this, KxQfs::Mode::SCENE);
}

void rSceneTexture::createScene(uint32_t width, uint32_t height, int32_t hdr, int32_t antiAlias, uint32_t attributes,
                                KxColor clearColor)
{
    if (mpScene)
        mpScene->release();
    nDraw::SceneDesc desc;
    desc.width = width;
    desc.height = height;
    desc.hdr = hdr;
    desc.antiAlias = antiAlias;
    desc.attributes = attributes;
    desc.hdrEmphasis = 0.0f;
    desc.clearColor =
        uint32_t(clearColor.a) << 24 | uint32_t(clearColor.r) << 16 | uint32_t(clearColor.g) << 8 | clearColor.b;
    desc.lightAccumulationLayout = 1;
    desc.lightingMode = 3;
    desc.transparentMode = 0;
    mpScene = new nDraw::Scene(desc);
    nDraw::Texture* main = mpScene ? mpScene->mpMainTarget : nullptr;
    setTexture(main);
    if (main)
        main->tryAddRef();
}
