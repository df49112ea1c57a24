// The render system's display: adapter modes and their configuration
// choices, aspect fitting, the pending-change mask and the one device reset
// that carries every pending change out.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/object/fatal_error.h"
#include "engine/framework/unit_system.h"
#include "engine/render/render_system.h"
#include "engine/render/texture_view.h"

namespace {

using platform::gfx::Format;
using platform::gfx::Result;

// The colour formats that carry sample masks, in mask order.
constexpr Format kMaskFormats[3] = {Format::A8R8G8B8, Format::A16B16G16R16F, Format::A2B10G10R10};
constexpr uint32_t kFormatA8R8G8B8 = 0;
constexpr uint32_t kFormatFloat16 = 1;
constexpr uint32_t kFormatA2B10G10R10 = 2;

// Coverage modes: sample count, the quality levels it needs more than, bit.
struct CoverageMode {
    uint32_t samples;
    uint32_t levelsAbove;
    uint32_t bit;
};
constexpr CoverageMode kCoverageModes[] = {{4, 2, 1}, {8, 0, 2}, {4, 4, 4}, {8, 2, 8}};

std::string rateText(float rate)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2fHz", rate);
    return text;
}

std::string sizeText(uint32_t width, uint32_t height)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%ux%u", width, height);
    return text;
}

int32_t itemIndex(const std::vector<sRender::Item>& items, const std::string& name)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (name == items[i].name)
            return int32_t(i);
    return -1;
}

} // namespace

sRender::Size sRender::fitScreen(uint32_t aspect, Size backBuffer)
{
    const uint32_t w = backBuffer.width;
    const uint32_t h = backBuffer.height;
    uint32_t across = 0;
    uint32_t down = 0;
    switch (aspect) {
        case ASPECT_4_3:
            across = 4, down = 3;
            break;
        case ASPECT_16_9:
            across = 16, down = 9;
            break;
        case ASPECT_16_10:
            across = 16, down = 10;
            break;
        default:
            return backBuffer;
    }
    if (h < down * w / across)
        return {(across * h / down) & ~7u, h};
    return {w, down * w / across};
}

void sRender::updatePresentRect()
{
    const int32_t left = (int32_t(mBackBufferSize.width) - int32_t(mScreenSize.width)) / 2;
    const int32_t top = (int32_t(mBackBufferSize.height) - int32_t(mScreenSize.height)) / 2;
    mPresentRect = {left, top, left + int32_t(mScreenSize.width), top + int32_t(mScreenSize.height)};
}

void sRender::enumDisplayModes()
{
    mModeList.clear();
    mResolutionItems.clear();
    mRefreshRateItems.clear();
    if (!mpDevice)
        return;
    const uint32_t count = mpDevice->getModeCount(Format::X8R8G8B8);
    for (uint32_t i = 0; i < count; ++i) {
        platform::gfx::DisplayMode mode;
        checkResult(mpDevice->getMode(Format::X8R8G8B8, i, mode),
                    "mpCore->EnumAdapterModes(adapter,D3DFMT_X8R8G8B8,i,&mode)");
        if (mode.width % 8 != 0 || mode.width < 640 || mode.height < 480)
            continue;
        const float rate = float(mode.refreshRate);
        mModeList.push_back({sizeText(mode.width, mode.height), rateText(rate), mode.width, mode.height, rate});
    }
    mResolutionItems.reserve(kMaxResolutionItems);
    mRefreshRateItems.reserve(kMaxRefreshRateItems);
    std::vector<float> rates;
    for (const DisplayMode& mode : mModeList) {
        if (mResolutionItems.size() < kMaxResolutionItems && itemIndex(mResolutionItems, mode.sizeText) < 0)
            mResolutionItems.push_back({mode.sizeText, int32_t(mResolutionItems.size())});
        if (rates.size() < kMaxRefreshRateItems && std::find(rates.begin(), rates.end(), mode.rate) == rates.end())
            rates.push_back(mode.rate);
    }
    std::sort(rates.begin(), rates.end());
    for (float rate : rates)
        mRefreshRateItems.push_back({rateText(rate), int32_t(mRefreshRateItems.size())});
    rebuildItemTable(mResolutionItems, mResolutionTable);
    rebuildItemTable(mRefreshRateItems, mRefreshRateTable);
}

void sRender::rebuildItemTable(const std::vector<Item>& items, std::vector<sApp::EnumValue>& table)
{
    // Registered items keep a pointer to the table: refill it in place.
    table.reserve(kMaxResolutionItems + 1);
    table.clear();
    for (const Item& item : items)
        table.push_back({item.name, item.value});
    table.push_back({nullptr, 0});
}

int32_t sRender::findDisplayMode(Size size) const
{
    const std::string wanted = rateText(mRefreshRate);
    for (size_t i = 0; i < mModeList.size(); ++i) {
        const DisplayMode& mode = mModeList[i];
        if (mode.width == size.width && mode.height == size.height && mode.rateText == wanted)
            return int32_t(i);
    }
    int32_t best = -1;
    uint64_t bestScore = 0;
    for (size_t i = 0; i < mModeList.size(); ++i) {
        const DisplayMode& mode = mModeList[i];
        const int64_t dw = int64_t(mode.width) - size.width;
        const int64_t dh = int64_t(mode.height) - size.height;
        const float dr = mode.rate - mRefreshRate;
        const uint64_t score = uint64_t(dw * dw + dh * dh) * 256 + uint64_t(dr * dr * 4.0f);
        if (best < 0 || score < bestScore) {
            best = int32_t(i);
            bestScore = score;
        }
    }
    return best;
}

void sRender::readDeviceCaps()
{
    mDeviceInfo = {};
    if (!mpDevice)
        return;
    const platform::gfx::Caps caps = mpDevice->getCaps();
    if (caps.pixelShaderVersion < 0x300)
        fatalError("ERR06 : Unsupported pixel shader version detected. %x.%x", caps.pixelShaderVersion >> 8,
                   caps.pixelShaderVersion & 0xFF);
    if (caps.vertexShaderVersion != 0 && caps.vertexShaderVersion < 0x300)
        fatalError("ERR07 : Unsupported vertex shader version detected. %x.%x", caps.vertexShaderVersion >> 8,
                   caps.vertexShaderVersion & 0xFF);
    auto levelsOf = [&](Format format, uint32_t samples, uint32_t* levels) {
        return mpDevice->checkMultisampleType(format, samples, levels) == Result::Ok;
    };
    uint32_t levels = 0;
    for (uint32_t bit = 1; bit <= 4; ++bit) {
        const uint32_t samples = 1u << bit;
        if (!levelsOf(Format::D24S8, samples, &levels))
            continue;
        for (uint32_t f = 0; f < 3; ++f)
            if (levelsOf(kMaskFormats[f], samples, &levels))
                mDeviceInfo.multisample[f] |= 1u << bit;
    }
    if (mpDevice->getAdapterIdentifier().vendorId == 0x10DE) {
        for (const CoverageMode& mode : kCoverageModes) {
            if (!levelsOf(Format::D24S8, mode.samples, &levels))
                continue;
            for (uint32_t f = 0; f < 3; ++f)
                if (levelsOf(kMaskFormats[f], mode.samples, &levels) && levels > mode.levelsAbove)
                    mDeviceInfo.coverage[f] |= mode.bit;
        }
    }
    for (uint32_t f = 0; f < 3; ++f)
        if (mpDevice->checkDeviceFormat(platform::gfx::USAGE_RENDERTARGET, platform::gfx::ResourceType::Texture,
                                        kMaskFormats[f]) == Result::Ok)
            mDeviceInfo.blendable |= 1u << f;
}

void sRender::buildAntiAliasList()
{
    uint32_t samples = 0;
    uint32_t coverage = 0;
    auto take = [&](uint32_t format) {
        samples = mDeviceInfo.multisample[format];
        coverage = mDeviceInfo.coverage[format];
    };
    if (mHDR == 2 && (mDeviceInfo.blendable & 2))
        take(kFormatFloat16);
    else if (mHDR == 1 && (mDeviceInfo.blendable & 4))
        take(kFormatA2B10G10R10);
    else if (mHDR <= 2)
        take(kFormatA8R8G8B8);
    mAntiAliasItems.reserve(kMaxAntiAliasValue);
    mAntiAliasItems.clear();
    mAntiAliasItems.push_back({"NONE", 0});
    auto offer = [&](bool present, const char* name, int32_t value) {
        if (present)
            mAntiAliasItems.push_back({name, value});
    };
    offer(samples & 2, "MSAA2X", 1);
    offer(samples & 4, "MSAA4X", 2);
    if (coverage != 0) {
        offer(coverage & 1, "CSAA8X", 4);
        offer(coverage & 2, "CSAA8XQ", 5);
        offer(coverage & 4, "CSAA16X", 6);
        offer(coverage & 8, "CSAA16XQ", 7);
        offer(coverage & 16, "CSAA32X", 8);
    } else {
        offer(samples & 8, "MSAA8X", 3);
    }
    rebuildItemTable(mAntiAliasItems, mAntiAliasTable);
}

int32_t sRender::callOnUIThread(int32_t (*call)(sRender& render, void* argument), void* argument)
{
    sApp* app = sApp::mpInstance;
    if (!app)
        return call(*this, argument);
    struct Context {
        sRender* render;
        int32_t (*call)(sRender&, void*);
        void* argument;
    } context{this, call, argument};
    return app->requestCall(
        [](void* p) {
            auto* c = static_cast<Context*>(p);
            return c->call(*c->render, c->argument);
        },
        &context);
}

Result sRender::testCooperativeLevel()
{
    return Result(
        callOnUIThread([](sRender& r, void*) { return int32_t(r.mpDevice->testCooperativeLevel()); }, nullptr));
}

Result sRender::resetOnUIThread(const platform::gfx::PresentParameters& parameters)
{
    return Result(callOnUIThread(
        [](sRender& r, void* p) {
            return int32_t(r.resetDevice(*static_cast<const platform::gfx::PresentParameters*>(p)));
        },
        const_cast<platform::gfx::PresentParameters*>(&parameters)));
}

void sRender::placeWindows()
{
    callOnUIThread(
        [](sRender& r, void*) {
            sApp* app = sApp::mpInstance;
            if (app && app->getMainWindow() != 0)
                app->getWindowSystem().setFullScreen(app->getMainWindow(), r.mbFullScreen);
            return 0;
        },
        nullptr);
}

bool sRender::cooperativeLevelUsable()
{
    if (!mpDevice)
        return false;
    const Result result = testCooperativeLevel();
    if (result == Result::DeviceLost)
        return false;
    if (result != Result::Ok && result != Result::DeviceNotReset)
        checkResult(result, "res");
    return true;
}

bool sRender::testDevice()
{
    return mpDevice && testCooperativeLevel() != Result::DeviceLost;
}

void sRender::resetDevice(bool fullScreen, Size size, bool force)
{
    fullScreen = fullScreen && mbFullScreenAllowed;
    if (!cooperativeLevelUsable() && !force)
        return;
    mBackBufferSize = size;
    mScreenSize = fitScreen(mAspect, size);
    requestDisplayChange(DISPLAY_SIZE);
    if (mbFullScreen != fullScreen || force) {
        requestDisplayChange(DISPLAY_WINDOW_MODE);
        mbFullScreen = fullScreen;
        if (!fullScreen)
            mDisplayChange.fetch_and(~uint32_t(DISPLAY_REFRESH_RATE));
    }
}

void sRender::setFullScreen(bool on)
{
    on = on && mbFullScreenAllowed;
    if (on == mbFullScreen || !cooperativeLevelUsable())
        return;
    mScreenSize = fitScreen(mAspect, mBackBufferSize);
    requestDisplayChange(DISPLAY_SIZE | DISPLAY_WINDOW_MODE);
    if (!on)
        mDisplayChange.fetch_and(~uint32_t(DISPLAY_REFRESH_RATE));
    mbFullScreen = on;
}

void sRender::setResolution(uint32_t index)
{
    if (index >= mResolutionItems.size() || !cooperativeLevelUsable())
        return;
    const std::string& name = mResolutionItems[index].name;
    const DisplayMode* found = nullptr;
    for (const DisplayMode& mode : mModeList)
        if (mode.sizeText == name)
            found = &mode;

    if (!found || Size{found->width, found->height} == mBackBufferSize)
        return;
    resetDevice(mbFullScreen, {found->width, found->height}, false);
}

void sRender::setRefreshRate(uint32_t index)
{
    if (!mbFullScreenAllowed || index >= mRefreshRateItems.size() || !testDevice())
        return;
    const std::string& name = mRefreshRateItems[index].name;
    const DisplayMode* found = nullptr;
    for (const DisplayMode& mode : mModeList)
        if (mode.rateText == name)
            found = &mode;
    if (!found || found->rate == mRefreshRate)
        return;
    mRefreshRate = found->rate;
    if (mbFullScreen) {
        requestDisplayChange(DISPLAY_REFRESH_RATE);
        resetDevice(mbFullScreen, mBackBufferSize, false);
    }
}

void sRender::setAspect(uint32_t mode)
{
    if (mode == mAspect)
        return;
    mAspect = mode;
    resetDevice(mbFullScreen, mBackBufferSize, false);
}

void sRender::setAntiAlias(uint32_t value)
{
    if (value == mAntiAlias || value >= kMaxAntiAliasValue)
        return;
    for (const Item& item : mAntiAliasItems) {
        if (item.value == int32_t(value)) {
            mAntiAlias = value;
            requestDisplayChange(DISPLAY_ANTI_ALIAS);
            return;
        }
    }
}

void sRender::setHDR(uint32_t value)
{
    if (value == mHDR)
        return;
    mHDR = value;
    requestDisplayChange(DISPLAY_SCENE_FORMAT);
    buildAntiAliasList();
}

void sRender::setSLI(bool on)
{
    if (on == mbSLI)
        return;
    mbSLI = on;
    requestDisplayChange(DISPLAY_MULTI_GPU);
}

void sRender::setStereo(bool on)
{
    if (on == mbStereo)
        return;
    mbStereo = on;
    requestDisplayChange(DISPLAY_MULTI_GPU);
}

void sRender::setPresentInterval(uint32_t value)
{
    if (value >= 4)
        value = 0;
    if (value == mPresentInterval)
        return;
    mPresentInterval = value;
    requestDisplayChange(DISPLAY_PRESENT_INTERVAL);
}

void sRender::setPresentWidth(uint32_t width)
{
    if (width == 0)
        return;
    mPresentRect.left = (int32_t(mScreenSize.width) - int32_t(width)) / 2;
    mPresentRect.right = mPresentRect.left + int32_t(width);
}

void sRender::setPresentHeight(uint32_t height)
{
    if (height == 0)
        return;
    mPresentRect.top = (int32_t(mScreenSize.height) - int32_t(height)) / 2;
    mPresentRect.bottom = mPresentRect.top + int32_t(height);
}

int32_t sRender::getResolutionIndex() const
{
    return itemIndex(mResolutionItems, sizeText(mBackBufferSize.width, mBackBufferSize.height));
}

int32_t sRender::getRefreshRateIndex() const
{
    return itemIndex(mRefreshRateItems, rateText(mRefreshRate));
}

platform::gfx::PresentParameters sRender::displayParameters(uint32_t refreshRate) const
{
    platform::gfx::PresentParameters p;
    p.backBufferWidth = mBackBufferSize.width;
    p.backBufferHeight = mBackBufferSize.height;
    p.backBufferFormat = Format::A8R8G8B8;
    p.windowed = !mbFullScreen;
    p.refreshRate = mbFullScreen ? refreshRate : 0;
    // The depth buffer stays automatic until the render-target pool
    // provides one.
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    p.presentationInterval = mPresentInterval == 0 ? uint32_t(platform::gfx::PRESENT_INTERVAL_IMMEDIATE)
                                                   : platform::gfx::PRESENT_INTERVAL_DEFAULT;
    return p;
}

void sRender::updateDisplay()
{
    const uint32_t pending = getDisplayChange();
    if (pending == 0)
        return;
    mbGammaDirty = true;
    flushFrame();
    if (!cooperativeLevelUsable())
        return; // lost: the check repeats next frame
    const int32_t mode = findDisplayMode(mBackBufferSize);
    if (mode < 0)
        mbFullScreen = false;
    const uint32_t rate = mode < 0 ? 0 : uint32_t(mModeList[size_t(mode)].rate);
    releaseDisplays();
    releasePrimaryScene();
    // The device refuses a reset while default-pool objects live; the frame
    // is flushed, so what waits for deletion goes now (a scene hands its
    // targets over, a target its views: until none is left).
    while (getDeferredCount() != 0)
        sweepDeferred(true);
    // A refresh-rate change goes through a reset at the default rate.
    Result result = Result::Ok;
    if ((pending & DISPLAY_REFRESH_RATE) && mbFullScreen)
        result = resetOnUIThread(displayParameters(0));
    if (result == Result::Ok)
        result = resetOnUIThread(displayParameters(rate));
    if (result == Result::DeviceLost)
        return; // lost again meanwhile: the check repeats next frame
    checkResult(result, "Reset");
    if (pending & (DISPLAY_WINDOW_MODE | DISPLAY_SIZE))
        placeWindows();
    restoreDisplays();
    if (sUnit::mpInstance)
        sUnit::mpInstance->flushDrawCommandCache();
    clearDisplayChange();
    updatePresentRect();
    // A recording hook stands in for the layer draw and its scene.
    if (!mpRecordHook)
        createPrimaryScene();
}

void sRender::setGammaRamp(float exponent)
{
    if (!mpDevice)
        return;
    platform::gfx::GammaRamp ramp;
    for (uint32_t i = 0; i < 256; ++i) {
        const auto value = uint16_t(std::pow(float(i) / 256.0f, exponent) * 65535.0f);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    mpDevice->setGammaRamp(ramp);
}

bool sRender::addDisplay(platform::WindowId window)
{
    if (mDisplayNum >= kMaxDisplays || window == 0 || !mpDevice)
        return false;
    std::lock_guard guard(mListLock);
    mDisplay[mDisplayNum++].window = window;
    createDisplayChain(mDisplayNum - 1, "getDevice()->CreateAdditionalSwapChain(&d3dpp,&mDisplay[1].pSwapChain)");
    return true;
}

nDraw::RenderTargetView* sRender::getBackBufferView(uint32_t display) const
{
    return display < mDisplayNum ? mDisplay[display].pView : nullptr;
}

void sRender::createDisplayChain(uint32_t display, const char* text)
{
    platform::gfx::PresentParameters p = displayParameters(0);
    p.windowed = true;
    p.window = mDisplay[display].window;
    checkResult(mpDevice->createAdditionalSwapChain(p, &mDisplay[display].pSwapChain), text);
}

void sRender::releaseDisplays()
{
    setGammaRamp(1.0f);
    mbGammaDirty = true;
    // The screens go black rather than showing a stale picture.
    for (uint32_t i = 0; i < mDisplayNum; ++i) {
        const Display& display = mDisplay[i];
        if (!display.pView)
            continue;
        mpDevice->setRenderTarget(0, display.pView->getSurface());
        mpDevice->clear({}, platform::gfx::CLEAR_TARGET, 0, 1.0f, 0);
        if (display.pSwapChain)
            display.pSwapChain->present(nullptr, nullptr, display.window, 0);
        else
            mpDevice->present(nullptr, nullptr, 0);
    }
    waitGpuIdle();
    reset();
    releaseDisplayChains();
    waitGpuIdle();
    reset();
}

void sRender::releaseDisplayChains()
{
    std::lock_guard guard(mListLock);
    for (uint32_t i = 0; i < mDisplayNum; ++i) {
        Display& display = mDisplay[i];
        if (display.pView)
            display.pView->release();
        display.pView = nullptr;
        if (display.pSwapChain)
            display.pSwapChain->release();
        display.pSwapChain = nullptr;
    }
}

void sRender::restoreDisplays()
{
    std::lock_guard guard(mListLock);
    for (uint32_t i = 1; i < mDisplayNum; ++i)
        createDisplayChain(i, "getDevice()->CreateAdditionalSwapChain(&d3dppm,&mDisplay[i].pSwapChain)");
    for (uint32_t i = 0; i < mDisplayNum; ++i) {
        Display& display = mDisplay[i];
        platform::gfx::Surface* surface = nullptr;
        if (i == 0) {
            checkResult(mpDevice->getBackBuffer(0, &surface),
                        "getDevice()->GetBackBuffer(0,0, D3DBACKBUFFER_TYPE_MONO, &hRT )");
        } else if (display.pSwapChain) {
            checkResult(display.pSwapChain->getBackBuffer(0, &surface),
                        "mDisplay[i].pSwapChain->GetBackBuffer( 0, D3DBACKBUFFER_TYPE_MONO, &hRT )");
        }
        if (!surface)
            continue;
        display.pView = new nDraw::RenderTargetView(surface, {mBackBufferSize.width, mBackBufferSize.height});
        surface->release();
    }
}
