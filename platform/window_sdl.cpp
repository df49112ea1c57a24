#include <SDL2/SDL.h>

#include "platform/window.h"

namespace platform {

namespace {

// Windows on SDL2's video subsystem, which must be started, used and shut
// down on one thread. Posted messages travel as SDL user events, which SDL
// queues from any thread.
class SdlWindowSystem final : public WindowSystem {
public:
    // Starts the video subsystem; check isReady afterwards.
    SdlWindowSystem()
    {
        // Ctrl+C and termination signals keep their usual effect instead of
        // turning into a quit event nobody asked for.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            quitIfUnused();
            return;
        }
        // SDL falls back to drivers that show nothing when the named display
        // cannot be reached; such windows never get the focus, so the game
        // would wait for it forever. Unless asked for by name (tests do),
        // those count as no display.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        const bool showsNothing =
            !driver || SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
        if (showsNothing && !(asked && driver && SDL_strcasecmp(asked, driver) == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            quitIfUnused();
            return;
        }
        mbStarted = true;
        mPostedType = SDL_RegisterEvents(1);
    }

    ~SdlWindowSystem() override
    {
        if (!mbStarted)
            return;
        // Copies of posted texts still queued would be lost with the queue.
        SDL_Event event;
        while (SDL_PollEvent(&event))
            release(event);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        quitIfUnused();
    }

    bool isReady() const { return mbStarted && mPostedType != static_cast<uint32_t>(-1); }

    bool hasDisplay() const override { return true; }

    WindowId createWindow(const WindowDesc& desc) override
    {
        const uint32_t flags = SDL_WINDOW_HIDDEN | (desc.borderless ? SDL_WINDOW_BORDERLESS : 0);
        const char* title = desc.title ? desc.title : "";
        // Windows take an OpenGL context (platform/gfx/device_gl.cpp) where
        // the display has OpenGL; elsewhere they are plain windows.
        SDL_Window* window =
            SDL_CreateWindow(title, desc.x, desc.y, desc.clientWidth, desc.clientHeight, flags | SDL_WINDOW_OPENGL);
        if (!window)
            window = SDL_CreateWindow(title, desc.x, desc.y, desc.clientWidth, desc.clientHeight, flags);
        return window ? SDL_GetWindowID(window) : 0;
    }

    void destroyWindow(WindowId window) override
    {
        if (SDL_Window* w = find(window))
            SDL_DestroyWindow(w);
    }

    void showWindow(WindowId window, bool activate) override
    {
        SDL_Window* w = find(window);
        if (!w)
            return;
        SDL_ShowWindow(w);
        if (activate)
            SDL_RaiseWindow(w);
    }

    bool isShown(WindowId window) const override
    {
        SDL_Window* w = find(window);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) != 0;
    }

    bool getPosition(WindowId window, int32_t& x, int32_t& y) const override
    {
        SDL_Window* w = find(window);
        if (!w)
            return false;
        int px = 0;
        int py = 0;
        SDL_GetWindowPosition(w, &px, &py);
        x = px;
        y = py;
        return true;
    }

    void setPosition(WindowId window, int32_t x, int32_t y) override
    {
        if (SDL_Window* w = find(window))
            SDL_SetWindowPosition(w, x, y);
    }

    bool setFullScreen(WindowId window, bool on) override
    {
        SDL_Window* w = find(window);
        // SDL keeps the windowed rectangle and restores it on leaving.
        return w && SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    }

    bool isFullScreen(WindowId window) const override
    {
        SDL_Window* w = find(window);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    bool getDesktopSize(int32_t& width, int32_t& height) const override
    {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
            return false;
        width = mode.w;
        height = mode.h;
        return true;
    }

    bool getClientSize(WindowId window, int32_t& width, int32_t& height) const override
    {
        SDL_Window* w = find(window);
        if (!w)
            return false;
        int pw = 0;
        int ph = 0;
        SDL_GetWindowSize(w, &pw, &ph);
        width = pw;
        height = ph;
        return true;
    }

    std::string getTitle(WindowId window) const override
    {
        SDL_Window* w = find(window);
        return w ? std::string(SDL_GetWindowTitle(w)) : std::string();
    }

    bool isMinimized(WindowId window) const override
    {
        SDL_Window* w = find(window);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0;
    }

    void setMinimized(WindowId window, bool minimized) override
    {
        SDL_Window* w = find(window);
        if (!w)
            return;
        if (minimized)
            SDL_MinimizeWindow(w);
        else
            SDL_RestoreWindow(w);
    }

    bool pollEvent(WindowEvent& out) override
    {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (translate(event, out) && !dispatchToHandler(out))
                return true;
        }
        return false;
    }

    void postEvent(const WindowEvent& posted) override
    {
        SDL_Event event{};
        event.type = mPostedType;
        event.user.windowID = posted.window;
        event.user.code = static_cast<Sint32>(posted.message);
        event.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(posted.value));
        event.user.data2 = posted.text.empty() ? nullptr : new std::string(posted.text);
        if (SDL_PushEvent(&event) != 1)
            delete static_cast<std::string*>(event.user.data2);
    }

    void setCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
    bool isCursorVisible() const override { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }

    void setScreenSaverEnabled(bool enabled) override
    {
        if (enabled)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }
    bool isScreenSaverEnabled() const override { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }

    void showErrorBox(const char* title, const char* text) override
    {
        // No parent: the caller may be any thread, and windows belong to
        // the user-interface thread.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
    }

private:
    // The last user of SDL also closes what SDL opens beside its
    // subsystems (its D-Bus connection among them).
    static void quitIfUnused()
    {
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }

    static SDL_Window* find(WindowId window) { return window ? SDL_GetWindowFromID(window) : nullptr; }

    // The window events of interest; false for the others.
    static bool windowMessage(uint8_t event, WindowMessage& message)
    {
        switch (event) {
            case SDL_WINDOWEVENT_CLOSE:
                message = WindowMessage::CloseRequest;
                return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                message = WindowMessage::FocusGained;
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                message = WindowMessage::FocusLost;
                return true;
            case SDL_WINDOWEVENT_EXPOSED:
                message = WindowMessage::Expose;
                return true;
            default:
                return false;
        }
    }

    // Maps one SDL event onto a message; false for events of no interest.
    bool translate(const SDL_Event& event, WindowEvent& out)
    {
        out = WindowEvent{};
        if (event.type == mPostedType) {
            out.message = static_cast<WindowMessage>(event.user.code);
            out.window = event.user.windowID;
            out.value = static_cast<int32_t>(reinterpret_cast<intptr_t>(event.user.data1));
            if (std::string* text = static_cast<std::string*>(event.user.data2)) {
                out.text = std::move(*text);
                delete text;
            }
            return true;
        }
        switch (event.type) {
            case SDL_WINDOWEVENT:
                out.window = event.window.windowID;
                return windowMessage(event.window.event, out.message);
            case SDL_KEYDOWN:
                out.window = event.key.windowID;
                out.value = event.key.keysym.sym;
                out.message = event.key.keysym.sym == SDLK_F4 && (event.key.keysym.mod & KMOD_ALT) != 0
                                  ? WindowMessage::AltF4
                                  : WindowMessage::KeyDown;
                return true;
            case SDL_DROPFILE:
                out.window = event.drop.windowID;
                out.message = WindowMessage::DropFile;
                if (event.drop.file)
                    out.text = event.drop.file;
                release(event);
                return true;
            default:
                release(event);
                return false;
        }
    }

    // Frees what an event carries: posted texts and dropped names.
    void release(const SDL_Event& event) const
    {
        if (event.type == mPostedType)
            delete static_cast<std::string*>(event.user.data2);
        else if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
            SDL_free(event.drop.file);
    }

    bool mbStarted = false;
    uint32_t mPostedType = static_cast<uint32_t>(-1);
};

} // namespace

std::unique_ptr<WindowSystem> createSdlWindowSystem()
{
    auto system = std::make_unique<SdlWindowSystem>();
    if (!system->isReady())
        return nullptr;
    return system;
}

} // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// SDL's video start-up opens a D-Bus connection whose library keeps a
// buffer for the life of the process, and Mesa keeps its EGL display and
// driver state (platform/gfx/gl_context.cpp) the same way; those are not
// leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libEGL_mesa\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\nleak:libglapi\n";
}
#endif
