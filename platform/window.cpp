#include "platform/window.h"

#include <cstdlib>

#include "platform/process.h"

namespace platform {

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0];
}

} // namespace

void WindowSystem::setProperty(WindowId window, const char* name, uintptr_t value)
{
    std::lock_guard<std::mutex> guard(mAttachmentLock);
    mProperties[{window, name}] = value;
}

uintptr_t WindowSystem::getProperty(WindowId window, const char* name) const
{
    std::lock_guard<std::mutex> guard(mAttachmentLock);
    auto it = mProperties.find({window, name});
    return it == mProperties.end() ? 0 : it->second;
}

bool WindowSystem::hasProperty(WindowId window, const char* name) const
{
    std::lock_guard<std::mutex> guard(mAttachmentLock);
    return mProperties.count({window, name}) != 0;
}

void WindowSystem::removeProperty(WindowId window, const char* name)
{
    std::lock_guard<std::mutex> guard(mAttachmentLock);
    mProperties.erase({window, name});
}

void WindowSystem::setHandler(WindowId window, WindowHandler handler, void* user)
{
    std::lock_guard<std::mutex> guard(mAttachmentLock);
    if (handler)
        mHandlers[window] = {handler, user};
    else
        mHandlers.erase(window);
}

bool WindowSystem::dispatchToHandler(const WindowEvent& event)
{
    std::pair<WindowHandler, void*> target{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(mAttachmentLock);
        auto it = mHandlers.find(event.window);
        if (it == mHandlers.end())
            return false;
        target = it->second;
    }
    // Called outside the lock: a handler may set properties.
    target.first(event, target.second);
    return true;
}

std::unique_ptr<WindowSystem> createWindowSystem(WindowBackend backend)
{
    switch (backend) {
        case WindowBackend::Headless:
            return createHeadlessWindowSystem();
        case WindowBackend::Sdl:
            return createSdlWindowSystem();
        case WindowBackend::Automatic:
            break;
    }
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return createHeadlessWindowSystem();
    if (std::unique_ptr<WindowSystem> system = createSdlWindowSystem())
        return system;
    const char* named = isSet("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : std::getenv("DISPLAY");
    writeError(std::string("The display \"") + named + "\" could not be opened; running without a window.\n");
    return createHeadlessWindowSystem();
}

} // namespace platform
