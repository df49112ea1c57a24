#pragma once
#include <gtest/gtest.h>

#include "platform/input/input_headless.h"

// Scripted devices made the program's devices for one test.
class InputFixture : public ::testing::Test {
protected:
    void SetUp() override { platform::setInputDevices(&devices); }
    void TearDown() override { platform::setInputDevices(nullptr); }

    static platform::PadCaps gamepad() { return {1, false}; }
    static platform::JoystickInfo joystick(uint8_t id, bool rumble, const char* name = "Stick")
    {
        platform::JoystickInfo info;
        info.guid[0] = id;
        info.rumble = rumble;
        std::snprintf(info.productName, sizeof(info.productName), "%s", name);
        return info;
    }

    platform::HeadlessInputDevices devices;
};
