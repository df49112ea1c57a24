#pragma once
#include <deque>
#include <mutex>
#include <vector>

#include "platform/input/input_devices.h"

namespace platform {

// The input back end without devices: it reads nothing until a test (or a
// tool) injects pads, raw controllers, keys, mouse motion and device
// results through its own calls. Every call locks, so injection may come
// from any thread.
class HeadlessInputDevices : public InputDevices {
public:
    // What a send reached, for the tests.
    struct Rumble {
        uint16_t left = 0;
        uint16_t right = 0;
        uint32_t sends = 0;
        // Sends tried, failed ones included.
        uint32_t attempts = 0;
    };

    HeadlessInputDevices() = default;

    // ---- Injection ----
    void connectPad(uint32_t slot, const PadCaps& caps);
    void disconnectPad(uint32_t slot);
    void setPadState(uint32_t slot, const PadState& state);
    // Sends to the slot fail while on.
    void setPadRumbleFails(uint32_t slot, bool fails);
    Rumble getPadRumble(uint32_t slot) const;
    bool getPadEnable() const;

    // Appends a raw controller; answers its index for the calls below.
    uint32_t addJoystick(const JoystickInfo& info);
    // The device is gone: open handles answer Unplugged.
    void unplugJoystick(uint32_t index);
    void setJoystickState(uint32_t index, const JoystickState& state);
    // Results the next polls and acquires answer, one each, before the
    // device's normal answers resume.
    void queueJoystickPoll(uint32_t index, DeviceResult result);
    void queueJoystickAcquire(uint32_t index, DeviceResult result);
    // Acquires made on the device so far.
    uint32_t getJoystickAcquireCount(uint32_t index) const;
    uint32_t getOpenJoystickCount() const;

    void setKeyboardPresent(bool present);
    void setKey(uint32_t scanCode, bool down);
    void setAsyncKey(uint32_t virtualKey, bool down);
    void queueKeyboardPoll(DeviceResult result);
    void queueKeyboardAcquire(DeviceResult result);
    uint32_t getKeyboardAcquireCount() const;

    void setMousePresent(bool present);
    void addMouseMotion(int32_t dx, int32_t dy, int32_t wheel);
    void setMouseButton(uint32_t button, bool down);
    void setCursor(int32_t x, int32_t y);
    // No window: a zero-sized client rectangle.
    void setClientRect(const InputRect& rect);
    // Where the client area's corner lies on the screen.
    void setClientOrigin(int32_t x, int32_t y);
    // The rectangle the cursor is confined to; false when free.
    bool getClip(InputRect& out) const;

    // ---- InputDevices ----
    bool getPadState(uint32_t slot, PadState& out) override;
    bool getPadCaps(uint32_t slot, PadCaps& out) override;
    bool setPadRumble(uint32_t slot, uint16_t left, uint16_t right) override;
    void setPadEnable(bool on) override;
    uint32_t enumJoysticks(bool rumbleOnly, JoystickInfo* out, uint32_t capacity) override;
    uint32_t openJoystick(const uint8_t guid[16]) override;
    void closeJoystick(uint32_t handle) override;
    DeviceResult pollJoystick(uint32_t handle) override;
    DeviceResult acquireJoystick(uint32_t handle) override;
    DeviceResult readJoystick(uint32_t handle, JoystickState& out) override;
    bool hasKeyboard() const override;
    DeviceResult pollKeyboard() override;
    DeviceResult acquireKeyboard() override;
    DeviceResult readKeyboard(uint8_t out[256]) override;
    uint16_t getAsyncKeyState(uint32_t virtualKey) override;
    bool hasMouse() const override;
    DeviceResult pollMouse() override;
    DeviceResult acquireMouse() override;
    DeviceResult readMouse(MouseState& out) override;
    bool getCursorPos(int32_t& x, int32_t& y) override;
    bool getClientRect(InputRect& out) override;
    void clientToScreen(int32_t& x, int32_t& y) override;
    void clipCursor(const InputRect* rect) override;
    void setMainWindow(uint32_t) override {}
    void pump() override {}

private:
    struct Pad {
        bool connected = false;
        bool rumbleFails = false;
        PadCaps caps;
        PadState state;
        Rumble rumble;
    };
    struct Joystick {
        JoystickInfo info;
        JoystickState state;
        bool plugged = true;
        uint32_t openCount = 0;
        uint32_t acquires = 0;
        std::deque<DeviceResult> polls;
        std::deque<DeviceResult> acquireResults;
    };

    // The joystick behind an open handle; null for a stale one.
    Joystick* find(uint32_t handle);
    static DeviceResult take(std::deque<DeviceResult>& queue, DeviceResult normal);

    // Guards everything below: tests inject from other threads.
    mutable std::mutex mLock;
    Pad mPads[kPadSlots];
    bool mbPadEnable = true;
    std::vector<Joystick> mJoysticks;
    // Handle - 1 indexes this list; the joystick index, or -1 once closed.
    std::vector<int32_t> mHandles;
    bool mbKeyboard = true;
    uint8_t mKeys[256] = {};
    uint8_t mAsyncKeys[256] = {};
    std::deque<DeviceResult> mKeyboardPolls;
    std::deque<DeviceResult> mKeyboardAcquires;
    uint32_t mKeyboardAcquireCount = 0;
    bool mbMouse = true;
    MouseState mMouse;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    InputRect mClient;
    int32_t mOriginX = 0;
    int32_t mOriginY = 0;
    bool mbClipped = false;
    InputRect mClip;
};

} // namespace platform
