#include "platform/input/input_devices.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::atomic<InputDevices*> gDevices{nullptr};

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0];
}

int32_t loadWord(const uint8_t* at)
{
    return static_cast<int32_t>(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

void storeWord(uint8_t* at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

} // namespace

int32_t JoystickState::getAxis(uint32_t byteOffset) const
{
    return byteOffset + 4 <= kHatOffset ? loadWord(bytes + byteOffset) : 0;
}

void JoystickState::setAxis(uint32_t index, int32_t value)
{
    if (index < 8)
        storeWord(bytes + kAxisOffset + index * 4, value);
}

int32_t JoystickState::getHat(uint32_t index) const
{
    return index < 4 ? loadWord(bytes + kHatOffset + index * 4) : -1;
}

void JoystickState::setHat(uint32_t index, int32_t value)
{
    if (index < 4)
        storeWord(bytes + kHatOffset + index * 4, value);
}

std::unique_ptr<InputDevices> createInputDevices(InputBackend backend)
{
    switch (backend) {
        case InputBackend::Headless:
            return createHeadlessInputDevices();
        case InputBackend::Sdl:
            return createSdlInputDevices();
        case InputBackend::Automatic:
            break;
    }
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return createHeadlessInputDevices();
    if (std::unique_ptr<InputDevices> devices = createSdlInputDevices())
        return devices;
    return createHeadlessInputDevices();
}

InputDevices* getInputDevices()
{
    return gDevices.load(std::memory_order_acquire);
}

void setInputDevices(InputDevices* devices)
{
    gDevices.store(devices, std::memory_order_release);
}

} // namespace platform
