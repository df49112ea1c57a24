#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

// A window of a window system; 0 names none.
using WindowId = uint32_t;

// What a window tells its owner, one message per event.
enum class WindowMessage : uint32_t {
    CloseRequest, // the close box or the desktop asked the window to close
    Destroy,      // the owner asked for the window's end (posted)
    FocusGained,  // the program became the active one
    FocusLost,
    Expose,           // the window's contents must be drawn again
    KeyDown,          // value: the key code
    AltF4,            // F4 pressed with Alt held
    DropFile,         // text: the dropped file's path
    Quit,             // value: the exit code (posted)
    Activate,         // value: non-zero when the window becomes the active one
    CompositionStart, // an input-method composition begins in the window
    CompositionEnd,   // and ends
};

struct WindowEvent {
    WindowMessage message = WindowMessage::Quit;
    WindowId window = 0;
    int32_t value = 0;
    std::string text;
};

// How a window is made: an outer position and the size of its drawing
// area; never resizable by the user.
struct WindowDesc {
    const char* title = "";
    int32_t x = 0;
    int32_t y = 0;
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    bool borderless = false;
};

// The window back ends. Automatic is headless when no display is reachable.
enum class WindowBackend : uint32_t { Automatic, Headless, Sdl };

// A window's own message handler (see setHandler).
using WindowHandler = void (*)(const WindowEvent& event, void* user);

// The windows of the program and their message queue. Created, used and
// destroyed on one thread (the user-interface thread), except where a call
// says "any thread".
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Any thread: named values attached to a window; 0 reads as none.
    void setProperty(WindowId window, const char* name, uintptr_t value);
    uintptr_t getProperty(WindowId window, const char* name) const;
    bool hasProperty(WindowId window, const char* name) const;
    void removeProperty(WindowId window, const char* name);
    // Any thread: messages of the window go to the handler instead of the
    // queue; a null handler gives them back to the queue.
    void setHandler(WindowId window, WindowHandler handler, void* user);
    // Hands the message to its window's handler; false when it has none.
    // The back ends' pollEvent calls it before returning a message.
    bool dispatchToHandler(const WindowEvent& event);

    // False for the headless back end: nothing is shown to anyone.
    virtual bool hasDisplay() const = 0;

    // 0 when the window cannot be made. The window starts hidden.
    virtual WindowId createWindow(const WindowDesc& desc) = 0;
    virtual void destroyWindow(WindowId window) = 0;
    // Showing with activation gives the program the focus.
    virtual void showWindow(WindowId window, bool activate) = 0;
    virtual bool isShown(WindowId window) const = 0;
    virtual bool getPosition(WindowId window, int32_t& x, int32_t& y) const = 0;
    virtual void setPosition(WindowId window, int32_t x, int32_t y) = 0;
    virtual bool getClientSize(WindowId window, int32_t& width, int32_t& height) const = 0;
    // The empty text for an unknown window.
    virtual std::string getTitle(WindowId window) const = 0;
    virtual bool isMinimized(WindowId window) const = 0;
    virtual void setMinimized(WindowId window, bool minimized) = 0;
    // Full screen covers the desktop; leaving it puts the window back at
    // the rectangle it had before. False for an unknown window.
    virtual bool setFullScreen(WindowId window, bool on) = 0;
    virtual bool isFullScreen(WindowId window) const = 0;
    // The desktop's size; false when it cannot be told.
    virtual bool getDesktopSize(int32_t& width, int32_t& height) const = 0;

    // Takes the next waiting message; false when none waits. Never blocks.
    virtual bool pollEvent(WindowEvent& event) = 0;
    // Any thread: queues a message behind those waiting.
    virtual void postEvent(const WindowEvent& event) = 0;

    virtual void setCursorVisible(bool visible) = 0;
    virtual bool isCursorVisible() const = 0;
    virtual void setScreenSaverEnabled(bool enabled) = 0;
    virtual bool isScreenSaverEnabled() const = 0;

    // Any thread: shows an error message with one OK button and returns
    // when it is dismissed; does nothing without a display.
    virtual void showErrorBox(const char* title, const char* text) = 0;

private:
    // Guards the properties and handlers: read and set from any thread.
    mutable std::mutex mAttachmentLock;
    std::map<std::pair<WindowId, std::string>, uintptr_t> mProperties;
    std::map<WindowId, std::pair<WindowHandler, void*>> mHandlers;
};

// The one place that picks the back end. Automatic takes SDL when the
// environment names a display ($DISPLAY or $WAYLAND_DISPLAY) and SDL can
// start its video there, else the headless one; Sdl gives null when SDL
// cannot start.
std::unique_ptr<WindowSystem> createWindowSystem(WindowBackend backend);

// The back ends themselves (window_sdl.cpp, window_headless.cpp).
std::unique_ptr<WindowSystem> createSdlWindowSystem();
std::unique_ptr<WindowSystem> createHeadlessWindowSystem();

} // namespace platform
