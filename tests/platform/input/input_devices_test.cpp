#include "platform/input/input_devices.h"

#include <gtest/gtest.h>

#include "platform/input/input_headless.h"

TEST(JoystickState, FieldsSitAtTheirByteOffsets)
{
    platform::JoystickState state;
    state.setAxis(2, -32767);
    state.setAxis(7, 5);
    state.setHat(0, 4500);
    state.setButton(127, true);
    EXPECT_EQ(state.getAxis(8), -32767);
    EXPECT_EQ(state.getAxis(28), 5);
    EXPECT_EQ(state.getAxis(30), 0);  // past the axes
    EXPECT_EQ(state.bytes[32], 0x94); // 4500 little-endian
    EXPECT_EQ(state.bytes[33], 0x11);
    EXPECT_EQ(state.getHat(0), 4500);
    EXPECT_EQ(state.getHat(4), -1);
    EXPECT_GT(state.getButton(127), 32);
    EXPECT_EQ(state.bytes[platform::JoystickState::kButtonOffset + 127], 0x80);
}

TEST(HeadlessInput, ReadsNothingUntilDevicesAreInjected)
{
    platform::HeadlessInputDevices devices;
    platform::PadState pad;
    EXPECT_FALSE(devices.getPadState(0, pad));
    EXPECT_FALSE(devices.setPadRumble(0, 1, 1));
    platform::JoystickInfo found[4];
    EXPECT_EQ(devices.enumJoysticks(false, found, 4), 0u);
    uint8_t keys[256];
    EXPECT_EQ(devices.readKeyboard(keys), platform::DeviceResult::Ok);
    for (uint8_t k : keys)
        EXPECT_EQ(k, 0);
    platform::MouseState mouse;
    devices.addMouseMotion(3, 4, 5);
    devices.readMouse(mouse);
    EXPECT_EQ(mouse.dx, 3);
    devices.readMouse(mouse); // motion is taken by a read
    EXPECT_EQ(mouse.dx, 0);
}

TEST(HeadlessInput, RumbleCapableControllersAreListedFirst)
{
    platform::HeadlessInputDevices devices;
    platform::JoystickInfo plain;
    plain.guid[0] = 1;
    platform::JoystickInfo rumble;
    rumble.guid[0] = 2;
    rumble.rumble = true;
    devices.addJoystick(plain);
    devices.addJoystick(rumble);
    platform::JoystickInfo found[4];
    ASSERT_EQ(devices.enumJoysticks(false, found, 4), 2u);
    EXPECT_EQ(found[0].guid[0], 2);
    EXPECT_EQ(found[1].guid[0], 1);
    EXPECT_EQ(devices.enumJoysticks(true, found, 4), 1u);
    EXPECT_EQ(devices.enumJoysticks(false, found, 1), 1u); // capacity holds
    const uint32_t handle = devices.openJoystick(plain.guid);
    ASSERT_NE(handle, 0u);
    devices.unplugJoystick(0);
    EXPECT_EQ(devices.acquireJoystick(handle), platform::DeviceResult::Unplugged);
    devices.closeJoystick(handle);
    devices.closeJoystick(handle); // twice: nothing
    EXPECT_EQ(devices.pollJoystick(handle), platform::DeviceResult::Failed);
}

TEST(AcquireBounded, StopsAfterThreeLostAnswers)
{
    const struct {
        platform::DeviceResult answer;
        int calls;
    } cases[] = {{platform::DeviceResult::InputLost, 3},
                 {platform::DeviceResult::Ok, 1},
                 {platform::DeviceResult::Unplugged, 1}};
    for (const auto& c : cases) {
        int calls = 0;
        EXPECT_EQ(platform::acquireBounded([&] {
                      ++calls;
                      return c.answer;
                  }),
                  c.answer);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(SdlInput, StartsWithoutDevicesOrWindow)
{
    std::unique_ptr<platform::InputDevices> devices = platform::createSdlInputDevices();
    if (!devices)
        GTEST_SKIP() << "SDL's joystick support cannot start here";
    devices->pump(); // no window: only the key snapshot
    platform::InputRect client;
    EXPECT_FALSE(devices->getClientRect(client));
    platform::JoystickInfo found[4];
    devices->enumJoysticks(false, found, 4);
    uint8_t keys[256];
    EXPECT_EQ(devices->readKeyboard(keys), platform::DeviceResult::Ok);
    EXPECT_EQ(devices->openJoystick(found[0].guid), 0u);
    platform::JoystickState state;
    EXPECT_EQ(devices->readJoystick(99, state), platform::DeviceResult::Failed);
}
