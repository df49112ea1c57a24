#include "engine/render/external_region.h"

#include <chrono>
#include <thread>

#include "engine/framework/app.h"
#include "engine/framework/keyboard.h"
#include "engine/render/render_system.h"
#include "engine/render/texture_view.h"

KX_DTI_DEFINE(nDraw::ExternalRegion, nDraw::Buffer, 0, 0)

namespace nDraw {

namespace gfx = platform::gfx;

namespace {

// Windows through the application's user-interface thread.
class AppHost final : public ExternalRegion::Host {
public:
    platform::WindowId createWindow(const KxRect& rect, bool show) override
    {
        return sApp::mpInstance ? sApp::mpInstance->requestCreateExternalRegion(rect, show) : 0;
    }
    void destroyWindow(platform::WindowId window) override
    {
        if (sApp::mpInstance)
            sApp::mpInstance->requestDestroyExternalRegion(window);
    }
    platform::WindowSystem* getWindowSystem() override
    {
        return sApp::mpInstance ? &sApp::mpInstance->getWindowSystem() : nullptr;
    }
    platform::WindowId getMainWindow() override { return sApp::mpInstance ? sApp::mpInstance->getMainWindow() : 0; }
    // The application keeps no switching state yet.
    bool isSwitching() override { return false; }
    KxRect getDefaultRect() override { return {}; }
};

AppHost gAppHost;
std::atomic<ExternalRegion::Host*> gHost{&gAppHost};

} // namespace

void ExternalRegion::setHost(Host* host)
{
    gHost.store(host ? host : &gAppHost, std::memory_order_release);
}

ExternalRegion::Host& ExternalRegion::getHost()
{
    return *gHost.load(std::memory_order_acquire);
}

ExternalRegion::ExternalRegion() : Buffer(USAGE_RENDER_TARGET)
{
    create(getHost().getDefaultRect(), true);
}

ExternalRegion::ExternalRegion(const KxRect& rect, bool show) : Buffer(USAGE_RENDER_TARGET)
{
    create(rect, show);
}

void ExternalRegion::create(const KxRect& rect, bool show)
{
    mRect = rect;
    Host& host = getHost();
    mWindow = host.createWindow(rect, show);
    if (mWindow) {
        if (platform::WindowSystem* windows = host.getWindowSystem()) {
            windows->setProperty(mWindow, kProperty, reinterpret_cast<uintptr_t>(this));
            windows->setHandler(mWindow, &ExternalRegion::windowProc, this);
        }
    }
    restoreDevice();
    if (sRender::mpInstance)
        sRender::mpInstance->addRegion(this);
}

ExternalRegion::~ExternalRegion()
{
    // Waits for the render system's present of the regions.
    if (sRender::mpInstance)
        sRender::mpInstance->removeRegion(this);
    mClosing.store(true, std::memory_order_seq_cst);
    while (mBusy.load(std::memory_order_seq_cst))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    releaseDevice();
    Host& host = getHost();
    if (mWindow) {
        if (platform::WindowSystem* windows = host.getWindowSystem()) {
            windows->setHandler(mWindow, nullptr, nullptr);
            windows->removeProperty(mWindow, kProperty);
        }
        host.destroyWindow(mWindow);
    }
    mWindow = 0;
    mRect = host.getDefaultRect();
}

void ExternalRegion::restoreDevice()
{
    Buffer::restoreDevice();
    const uint32_t width = uint32_t(mRect.right - mRect.left);
    const uint32_t height = uint32_t(mRect.bottom - mRect.top);
    sRender* render = sRender::mpInstance;
    if (!mWindow || mRect.right <= mRect.left || mRect.bottom <= mRect.top || !render || !render->getDevice() ||
        render->isDeviceLost() || mpSwapChain)
        return;
    gfx::PresentParameters p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = gfx::Format::Unknown;
    p.backBufferCount = 1;
    p.multisample = 0;
    p.multisampleQuality = 0;
    p.swapEffect = gfx::SwapEffect::Discard;
    p.window = mWindow;
    p.windowed = true;
    p.enableAutoDepthStencil = false;
    p.autoDepthStencilFormat = gfx::Format::D24S8;
    p.flags = 0;
    p.refreshRate = 0;
    p.presentationInterval = gfx::PRESENT_INTERVAL_IMMEDIATE;
    sRender::checkResult(render->getDevice()->createAdditionalSwapChain(p, &mpSwapChain),
                         "IRender->getDevice()->CreateAdditionalSwapChain(&d3dppm,&mpSwapChain)");
    sRender::checkResult(mpSwapChain->getBackBuffer(0, &mpBackBuffer),
                         "mpSwapChain->GetBackBuffer( 0, D3DBACKBUFFER_TYPE_MONO, &mpBackBuffer )");
    mpRenderTargetView = new RenderTargetView(mpBackBuffer, {width, height});
}

void ExternalRegion::releaseDevice()
{
    if (mpRenderTargetView)
        mpRenderTargetView->release();
    mpRenderTargetView = nullptr;
    if (mpBackBuffer)
        mpBackBuffer->release();
    mpBackBuffer = nullptr;
    if (mpSwapChain)
        mpSwapChain->release();
    mpSwapChain = nullptr;
}

gfx::Result ExternalRegion::present()
{
    // Busy first, then the closing check: destruction sets closing first,
    // then waits for busy, so one of the two always sees the other.
    mBusy.store(true, std::memory_order_seq_cst);
    gfx::Result result = gfx::Result::Ok;
    if (!mClosing.load(std::memory_order_seq_cst) && mWindow && mpSwapChain)
        result = mpSwapChain->present(nullptr, nullptr, mWindow, 0);
    mBusy.store(false, std::memory_order_seq_cst);
    return result;
}

void ExternalRegion::windowProc(const platform::WindowEvent& event, void* user)
{
    auto* region = static_cast<ExternalRegion*>(user);
    Host& host = getHost();
    platform::WindowSystem* windows = host.getWindowSystem();
    const bool marked = windows && windows->hasProperty(event.window, kProperty);
    switch (event.message) {
        case platform::WindowMessage::Activate:
            // Keep the main window looking active while this one has the focus.
            if (event.value != 0 && windows && !host.isSwitching() && !windows->isMinimized(host.getMainWindow()))
                windows->postEvent({platform::WindowMessage::Activate, host.getMainWindow(), 1, {}});
            return;
        case platform::WindowMessage::CloseRequest:
            return;
        case platform::WindowMessage::CompositionStart:
            if (marked && !region->mbComposing && sKeyboard::mpInstance) {
                region->mbSavedInput = sKeyboard::mpInstance->isInputEnabled();
                sKeyboard::mpInstance->setInputEnabled(false);
                region->mbComposing = true;
            }
            return;
        case platform::WindowMessage::CompositionEnd:
            if (marked && region->mbComposing && sKeyboard::mpInstance) {
                sKeyboard::mpInstance->setInputEnabled(region->mbSavedInput);
                region->mbComposing = false;
            }
            return;
        default:
            return;
    }
}

} // namespace nDraw
