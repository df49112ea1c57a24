// The render system's settings: what device initialisation reads from the
// settings file and the configuration items it registers.
#include "engine/core/io/registry.h"
#include "engine/core/object/fatal_error.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/capture.h"
#include "engine/framework/main_system.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"

namespace {

using P = KxProperty;

const sApp::EnumValue kHDRNames[] = {{"NONE", 0}, {"DEFAULT", 1}, {"FLOAT", 2}, {nullptr, 0}};
const sApp::EnumValue kAltAntiAliasNames[] = {{"NONE", 0}, {"FXAA", 1}, {"FXAA3", 2}, {"FXAA3HQ", 3}, {nullptr, 0}};
const sApp::EnumValue kAspectNames[] = {{"DEFAULT", 0}, {"4:3", 1}, {"16:9", 2}, {"16:10", 3}, {nullptr, 0}};
const sApp::EnumValue kLightNames[] = {
    {"MONOCHROME_SPECULAR", 0}, {"APPROXIMATE_SPECULAR", 1}, {"SEPARATE_SPECULAR", 2}, {nullptr, 0}};
const sApp::EnumValue kLightBufferNames[] = {
    {"INTEGER", 0}, {"FLOAT", 1}, {"FLOAT_PRECISION", 2}, {"INTEGER_LOG", 3}, {nullptr, 0}};

// The option bit that starts with one vertical blank per present.
constexpr uint32_t kFlagPresentInterval = 0x8;

// Screen capture reads the final image and a few settings through these.
nDraw::Texture* gLockedFinalImage = nullptr;

const CaptureRenderInterface kCaptureInterface = {
    [](uint32_t& outWidth, uint32_t& outHeight) {
        const nDraw::Texture* image = sRender::mpInstance ? sRender::mpInstance->getFinalImage() : nullptr;
        outWidth = image ? image->getWidth() : 0;
        outHeight = image ? image->getHeight() : 0;
        return image != nullptr;
    },
    [](CaptureImage& out) {
        nDraw::Texture* image = sRender::mpInstance ? sRender::mpInstance->getFinalImage() : nullptr;
        if (!image)
            return false;
        const nDraw::Texture::LockResult locked = image->lock(0, 0);
        if (!locked.bits)
            return false;
        gLockedFinalImage = image;
        out = {locked.bits, locked.pitch, image->getFormat(), image->getWidth(), image->getHeight()};
        return true;
    },
    [] {
        if (gLockedFinalImage)
            gLockedFinalImage->unlock(0);
        gLockedFinalImage = nullptr;
    },
    [] { return sRender::mpInstance && sRender::mpInstance->isSRGB(); },
    [] { return sRender::mpInstance ? sRender::mpInstance->mMipLODBias : 0.0f; },
    [](float bias) {
        if (sRender::mpInstance)
            sRender::mpInstance->mMipLODBias = bias;
    },
    [] { return sRender::mpInstance ? sRender::mpInstance->getSceneAttribute() : 0u; },
    [](uint32_t value) {
        if (sRender::mpInstance)
            sRender::mpInstance->setSceneAttribute(value);
    },
};
[[maybe_unused]] const bool kCaptureRegistered = (sCapture::setRenderInterface(&kCaptureInterface), true);

} // namespace

void sRender::initDevice(uint32_t flags)
{
    if (!mpDevice)
        fatalError("ERR05 : Failed to initialize DirectX9.");
    const KxRegistry& settings = KxRegistry::getInstance();
    mbSLI = settings.getBool("GRAPHICS", "SLI", false);
    mbStereo = settings.getBool("GRAPHICS", "Stereo", false);
    const bool fullScreen = settings.getBool("DISPLAY", "FullScreen", false);
    mbFullScreenAllowed = true;
    const uint32_t processors = sMain::mpInstance ? sMain::mpInstance->getCPULogicalProcessorNum() : 1;
    mbParallelRendering = usesRenderingThread(flags, processors);
    const bool vsync = settings.getBool("DISPLAY", "VSYNC", (flags & kFlagPresentInterval) != 0);
    mPresentInterval = vsync ? 1 : 0;
    mScreenSize = {mRenderWidth, mRenderHeight};
    mBackBufferSize = mScreenSize;
    mRefreshRate = 60.0f;
    enumDisplayModes();
    mPresentRect = {0, 0, int32_t(mScreenSize.width), int32_t(mScreenSize.height)};
    readDeviceCaps();
    buildAntiAliasList();
    if (sApp* app = sApp::mpInstance; app && app->getSubWindow() != 0)
        addDisplay(app->getSubWindow());
    mbFullScreen = false;
    if (fullScreen)
        setFullScreen(true);
    // The first display check resets the device with all of this.
    requestDisplayChange(DISPLAY_SIZE | DISPLAY_DEVICE_LOST);
}

float sRender::getRenderFps() const
{
    const int64_t ticks = mRenderTicks.load(std::memory_order_relaxed);
    if (ticks <= 0)
        return 0.01f;
    return float(1.0 / std::chrono::duration<double>(std::chrono::steady_clock::duration(ticks)).count());
}

void sRender::registerProperties(KxPropertyList* list)
{
    list->addProperty(P::accessor<P::TYPE_F32, &sRender::getRenderFps>(this, "RenderFps", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &sRender::getPresentIntervalValue, &sRender::setPresentIntervalValue>(
        this, "PresentInterval"));
    list->addProperty(P::accessor<P::TYPE_U32, &sRender::getPresentThreshold, &sRender::ignorePresentThreshold>(
        this, "PresentThreshold"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sRender::getPresentWidth, &sRender::setPresentWidth>(this, "PresentWidth"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sRender::getPresentHeight, &sRender::setPresentHeight>(this, "PresentHeight"));
    list->addProperty(P::member<P::TYPE_RECT>(this, "mPresentRect", mPresentRect));
    list->addProperty(P::accessor<P::TYPE_U32, &sRender::getScaleMode, &sRender::setScaleMode>(this, "ScaleMode"));
    list->addProperty(P::accessor<P::TYPE_F32, &sRender::getGamma, &sRender::setGamma>(this, "Gamma"));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mSRGBEnable", mbSRGB));
    list->addProperty(P::member<P::TYPE_SIZE>(this, "mDisplaySize", mDisplaySize));
    list->addProperty(P::member<P::TYPE_SIZE>(this, "mBackBufferSize", mBackBufferSize));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFrameSkip", mbFrameSkip));
    list->addProperty(P::member<P::TYPE_SIZE>(this, "mScreenSize", mScreenSize));
    list->addProperty(P::accessor<P::TYPE_F32, &sRender::getHalfLambertBlendCoeff, &sRender::setHalfLambertBlendCoeff>(
        this, "HalfLambertBlendCoeff"));
    list->addProperty(P::accessor<P::TYPE_U32, &sRender::getSceneAttributeValue, &sRender::setSceneAttributeValue>(
        this, "SceneAttribute"));
    list->addProperty(
        P::member<P::TYPE_BOOL>(this, "mDeferredLightingHybridLighting", mbDeferredLightingHybridLighting));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDeferredLightingForcedForwardRendering",
                                              mbDeferredLightingForcedForwardRendering));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sRender::getDeferredLightingNormalType, &sRender::setDeferredLightingNormalType>(
            this, "DeferredLightingNormalType"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sRender::getDeferredLightingTransparentType,
                    &sRender::setDeferredLightingTransparentType>(this, "DeferredLightingTransparentType"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeferredLightingDiffuseLuminanceThreshold",
                                             mDeferredLightingDiffuseLuminanceThreshold));
    list->addProperty(
        P::member<P::TYPE_BOOL>(this, "mDeferredLightingFadeOutLighting", mbDeferredLightingFadeOutLighting));
    list->addProperty(
        P::accessor<P::TYPE_F32, &sRender::getDeferredLightingFadeOutDistance,
                    &sRender::setDeferredLightingFadeOutDistance>(this, "DeferredLightingFadeOutLightinDistance"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeferredLightingLodThreshold", mDeferredLightingLodThreshold));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTangentRendering", mbTangentRendering));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mDraw", mDraw));
    list->addProperty(P::accessor<P::TYPE_S32, &sRender::getDrawBufferPt>(this, "mDrawBufferPt", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_S32, &sRender::getDrawBufferSizeValue>(this, "mDrawBufferSize", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_S32, &sRender::getTempVertexBufPt>(this, "mTempVertexBufPt", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sRender::getTempVertexBufSize>(this, "mTempVertexBufSize", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_S32, &sRender::getTempIndexBufPt>(this, "mTempIndexBufPt", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_U32, &sRender::getTempIndexBufSize>(this, "mTempIndexBufSize", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDynamicTrans", mbDynamicTrans));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mParallelTrans", mbParallelTrans));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mParallelRendering", mbParallelRendering));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDisableRendering", mbDisableRendering));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mConnectDrawCall", mbConnectDrawCall));
    list->addProperty(P::member<P::TYPE_F32>(this, "mPersRate", mPersRate));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSkinningBorder", mSkinningBorder));
    list->addProperty(P::accessor<P::TYPE_S32, &sRender::getFeatureLevel>(this, "mFeatureLevel", KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_F32>(this, "mMipLODBias", mMipLODBias));
}

void sRender::setSceneAttributeValue(uint32_t value)
{
    if (value == mSceneAttribute)
        return;
    mSceneAttribute = value;
    requestDisplayChange(DISPLAY_SCENE_FORMAT);
}

void sRender::setDeferredLightingTransparentType(uint32_t value)
{
    if (value == mDeferredLightingTransparentType)
        return;
    mDeferredLightingTransparentType = value;
    requestDisplayChange(DISPLAY_SCENE_FORMAT);
}

bool sRender::fullScreenAllowed(KxObject* owner)
{
    return static_cast<sRender*>(owner)->mbFullScreenAllowed;
}

void sRender::setDeferredLightingLight(int32_t value)
{
    if (value == mDeferredLightingLight)
        return;
    mDeferredLightingLight = value;
    requestDisplayChange(DISPLAY_SCENE_FORMAT);
}

void sRender::setDeferredLightingHDR(int32_t value)
{
    if (value == mDeferredLightingHDR)
        return;
    mDeferredLightingHDR = value;
    requestDisplayChange(DISPLAY_SCENE_FORMAT);
}

void sRender::registerItems()
{
    sApp* app = sApp::mpInstance;
    if (!app)
        return;
    if (mAntiAliasTable.empty())
        buildAntiAliasList();
    if (mResolutionTable.empty()) {
        rebuildItemTable(mResolutionItems, mResolutionTable);
        rebuildItemTable(mRefreshRateItems, mRefreshRateTable);
    }
    app->addSwitchItem(sApp::GROUP_CPU,
                       P::accessor<P::TYPE_BOOL, &sRender::isParallelRendering, &sRender::setParallelRendering>(
                           this, "RenderingThread"),
                       nullptr);
    app->addEnumItem(sApp::GROUP_GRAPHICS,
                     P::accessor<P::TYPE_S32, &sRender::getHDRItem, &sRender::setHDRItem>(this, "HDR"), kHDRNames,
                     nullptr, nullptr);
    app->addEnumItem(
        sApp::GROUP_GRAPHICS,
        P::accessor<P::TYPE_S32, &sRender::getAntiAliasItem, &sRender::setAntiAliasItem>(this, "AntiAlias"),
        mAntiAliasTable.data(), nullptr, nullptr);
    app->addEnumItem(sApp::GROUP_GRAPHICS, P::member<P::TYPE_S32>(this, "AltAntiAlias", mAltAntiAlias),
                     kAltAntiAliasNames, nullptr, nullptr);
    app->addEnumItem(
        sApp::GROUP_DISPLAY,
        P::accessor<P::TYPE_S32, &sRender::getResolutionIndex, &sRender::setResolutionItem>(this, "Resolution"),
        mResolutionTable.data(), nullptr, nullptr);
    app->addEnumItem(sApp::GROUP_DISPLAY,
                     P::accessor<P::TYPE_S32, &sRender::getAspectItem, &sRender::setAspectItem>(this, "Aspect"),
                     kAspectNames, nullptr, nullptr);
    app->addEnumItem(sApp::GROUP_GRAPHICS,
                     P::accessor<P::TYPE_S32, &sRender::getDeferredLightingLight, &sRender::setDeferredLightingLight>(
                         this, "DeferredLightingLight"),
                     kLightNames, nullptr, nullptr);
    app->addEnumItem(sApp::GROUP_GRAPHICS,
                     P::accessor<P::TYPE_S32, &sRender::getDeferredLightingHDR, &sRender::setDeferredLightingHDR>(
                         this, "DeferredLightingHDR"),
                     kLightBufferNames, nullptr, nullptr);
    app->addEnumItem(
        sApp::GROUP_DISPLAY,
        P::accessor<P::TYPE_S32, &sRender::getRefreshRateIndex, &sRender::setRefreshRateItem>(this, "RefreshRate"),
        mRefreshRateTable.data(), nullptr, &sRender::fullScreenAllowed);
    app->addSwitchItem(sApp::GROUP_GRAPHICS, P::accessor<P::TYPE_BOOL, &sRender::isSLI, &sRender::setSLI>(this, "SLI"),
                       nullptr);
    app->addSwitchItem(sApp::GROUP_GRAPHICS,
                       P::accessor<P::TYPE_BOOL, &sRender::isStereo, &sRender::setStereo>(this, "Stereo"), nullptr);
    app->addSwitchItem(sApp::GROUP_DISPLAY,
                       P::accessor<P::TYPE_BOOL, &sRender::isFullScreen, &sRender::setFullScreen>(this, "FullScreen"),
                       &sRender::fullScreenAllowed);
    app->addSwitchItem(sApp::GROUP_DISPLAY,
                       P::accessor<P::TYPE_BOOL, &sRender::getVSync, &sRender::setVSync>(this, "VSYNC"), nullptr);
}
