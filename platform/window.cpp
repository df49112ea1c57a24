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
    writeError("The display could not be opened; running without a window.\n");
    return createHeadlessWindowSystem();
}

} // namespace platform
