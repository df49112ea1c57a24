#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/base/rect.h"
#include "engine/render/draw_resource.h"
#include "platform/gfx/device.h"
#include "platform/window.h"

namespace nDraw {

class RenderTargetView;

// The render target of the second display ("/multidisplay"): a window of
// its own over a screen rectangle, an additional swap chain for it, and a
// view of that chain's back buffer that the "SubDisplay" branch draws
// into. The render system presents it after the main chain. Destruction
// waits for a running present.
class ExternalRegion : public Buffer {
    KX_DTI_DECLARE(ExternalRegion)

public:
    // The window property that marks a region window; holds the region.
    static constexpr const char* kProperty = "ExtRgnHandle";

    // Where region windows come from: the application's user-interface
    // thread by default; tests install their own.
    class Host {
    public:
        virtual ~Host() = default;
        // Blocks until the window exists; 0 when it cannot be made.
        virtual platform::WindowId createWindow(const KxRect& rect, bool show) = 0;
        virtual void destroyWindow(platform::WindowId window) = 0;
        // Null when there is no window system.
        virtual platform::WindowSystem* getWindowSystem() = 0;
        virtual platform::WindowId getMainWindow() = 0;
        // The application is switching modes or programs: the main window
        // is not kept active then.
        virtual bool isSwitching() = 0;
        virtual KxRect getDefaultRect() = 0;
    };
    // Null restores the application host.
    static void setHost(Host* host);
    static Host& getHost();

    ExternalRegion();
    ExternalRegion(const KxRect& rect, bool show);
    ~ExternalRegion() override;

    // Presents the chain into the window; Ok when there is nothing to do.
    platform::gfx::Result present();
    void releaseDevice() override;
    void restoreDevice() override;

    platform::WindowId getWindow() const { return mWindow; }
    platform::gfx::SwapChain* getSwapChain() const { return mpSwapChain; }
    RenderTargetView* getRenderTargetView() const { return mpRenderTargetView; }
    const KxRect& getRect() const { return mRect; }

    // The region window's message handling.
    static void windowProc(const platform::WindowEvent& event, void* region);

private:
    void create(const KxRect& rect, bool show);

    platform::WindowId mWindow = 0;
    platform::gfx::SwapChain* mpSwapChain = nullptr;
    platform::gfx::Surface* mpBackBuffer = nullptr;
    KxRect mRect;
    uint32_t mReserved = 0;
    RenderTargetView* mpRenderTargetView = nullptr;
    // Set by a present while it runs, checked by destruction; the two
    // flags are sequentially consistent so that a present either sees the
    // closing flag or is waited for.
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mClosing{false};
    // The keyboard switch as it was when a composition started.
    bool mbSavedInput = true;
    bool mbComposing = false;
};

} // namespace nDraw
