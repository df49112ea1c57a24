#pragma once
#include <cstdint>
#include <memory>

namespace platform {

// Button bits of a mapped pad's state, in the layout the pad system's
// conversion reads.
enum PadButton : uint16_t {
    PAD_BACK = 0x0001,
    PAD_LEFT_THUMB = 0x0002,
    PAD_RIGHT_THUMB = 0x0004,
    PAD_START = 0x0008,
    PAD_UP = 0x0010,
    PAD_RIGHT = 0x0020,
    PAD_DOWN = 0x0040,
    PAD_LEFT = 0x0080,
    PAD_LEFT_SHOULDER = 0x0100,
    PAD_RIGHT_SHOULDER = 0x0200,
    PAD_Y = 0x1000,
    PAD_B = 0x2000,
    PAD_A = 0x4000,
    PAD_X = 0x8000,
};

// One read of a mapped pad.
struct PadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

// What a mapped pad is: its sub-type (0 unknown, 1 gamepad, 2 wheel,
// 3 arcade stick, 4 flight stick, 5 dance pad, 6 guitar, 8 drum kit) and
// whether it carries a headset.
struct PadCaps {
    uint8_t subType = 0;
    bool voice = false;
};

// A raw controller as enumeration reports it.
struct JoystickInfo {
    uint8_t guid[16] = {};
    char productName[260] = {};
    bool rumble = false;
};

// The raw state of a raw controller, 272 bytes as read by the button map:
// six axes and two sliders, four hats (hundredths of a degree clockwise
// from up, negative when centred), 128 button bytes (pressed above 32),
// then velocity, acceleration and force words that stay 0.
struct JoystickState {
    static constexpr uint32_t kSize = 272;
    static constexpr uint32_t kAxisOffset = 0;
    static constexpr uint32_t kHatOffset = 32;
    static constexpr uint32_t kButtonOffset = 48;
    static constexpr uint32_t kButtonCount = 128;
    uint8_t bytes[kSize] = {};

    int32_t getAxis(uint32_t byteOffset) const;
    void setAxis(uint32_t index, int32_t value);
    int32_t getHat(uint32_t index) const;
    void setHat(uint32_t index, int32_t value);
    uint8_t getButton(uint32_t index) const { return bytes[kButtonOffset + index]; }
    void setButton(uint32_t index, bool pressed) { bytes[kButtonOffset + index] = pressed ? 0x80 : 0; }
};

// What a device call answers, in the shapes the systems act on.
enum class DeviceResult : uint32_t {
    Ok,
    NotAcquired,     // read before an acquire: acquire first
    InputLost,       // lost to another owner: acquire again
    AlreadyAcquired, // an acquire that had nothing to do
    Unplugged,
    Failed,
};

// A rectangle in pixels; right and bottom lie just outside.
struct InputRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Acquires tried within one read while a device reports its input lost.
constexpr uint32_t kAcquireTries = 3;

// Acquires a device again while it reports its input lost, at most
// kAcquireTries times; answers the last result.
template <class Acquire>
DeviceResult acquireBounded(Acquire acquire)
{
    DeviceResult result = DeviceResult::InputLost;
    for (uint32_t tries = 0; tries < kAcquireTries && result == DeviceResult::InputLost; ++tries)
        result = acquire();
    return result;
}

// The mouse as read by the main thread: motion and wheel summed since the
// previous read, eight button bytes (non-zero = held).
struct MouseState {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t wheel = 0;
    uint8_t buttons[8] = {};
};

// The input devices of the program: mapped pads in slots 0-3, raw
// controllers opened into handles, the keyboard and the mouse. The
// user-interface thread feeds the keyboard and mouse snapshots (pump); the
// main thread reads everything else. Calls that say "any thread" lock.
class InputDevices {
public:
    static constexpr uint32_t kPadSlots = 4;
    static constexpr uint32_t kMaxJoysticks = 16;

    virtual ~InputDevices() = default;

    // ---- Mapped pads ----
    // False when no pad is connected in the slot.
    virtual bool getPadState(uint32_t slot, PadState& out) = 0;
    virtual bool getPadCaps(uint32_t slot, PadCaps& out) = 0;
    // Left is the low-frequency motor; the speeds last until the next send.
    virtual bool setPadRumble(uint32_t slot, uint16_t left, uint16_t right) = 0;
    virtual void setPadEnable(bool on) = 0;

    // ---- Raw controllers (devices not served as mapped pads) ----
    // Fills at most capacity entries, rumble-capable devices first (or only
    // those when rumbleOnly); answers the count.
    virtual uint32_t enumJoysticks(bool rumbleOnly, JoystickInfo* out, uint32_t capacity) = 0;
    // A handle above 0, or 0 when the device is gone.
    virtual uint32_t openJoystick(const uint8_t guid[16]) = 0;
    virtual void closeJoystick(uint32_t handle) = 0;
    virtual DeviceResult pollJoystick(uint32_t handle) = 0;
    virtual DeviceResult acquireJoystick(uint32_t handle) = 0;
    virtual DeviceResult readJoystick(uint32_t handle, JoystickState& out) = 0;

    // ---- Keyboard ----
    virtual bool hasKeyboard() const = 0;
    virtual DeviceResult pollKeyboard() = 0;
    virtual DeviceResult acquireKeyboard() = 0;
    // 256 bytes by set-1 scan code (extended keys at 0x80 + code); any
    // thread.
    virtual DeviceResult readKeyboard(uint8_t out[256]) = 0;
    // Bit 15 held now, bit 0 pressed since the previous query; any thread.
    virtual uint16_t getAsyncKeyState(uint32_t virtualKey) = 0;

    // ---- Mouse ----
    virtual bool hasMouse() const = 0;
    virtual DeviceResult pollMouse() = 0;
    virtual DeviceResult acquireMouse() = 0;
    // Takes the motion and wheel summed since the previous read; any thread.
    virtual DeviceResult readMouse(MouseState& out) = 0;
    // The cursor in the main window's client space and the client
    // rectangle (0, 0, width, height); false when there is no window.
    virtual bool getCursorPos(int32_t& x, int32_t& y) = 0;
    virtual bool getClientRect(InputRect& out) = 0;
    virtual void clientToScreen(int32_t& x, int32_t& y) = 0;
    // Confines the cursor to a screen rectangle; null releases it.
    virtual void clipCursor(const InputRect* rect) = 0;

    // ---- User-interface thread ----
    // The window whose client space the cursor is measured in.
    virtual void setMainWindow(uint32_t window) = 0;
    // After the window events are pumped: takes the keyboard and mouse
    // snapshots and applies the cursor confinement asked for.
    virtual void pump() = 0;
};

// The input back ends. Automatic is headless when no display is reachable.
enum class InputBackend : uint32_t { Automatic, Headless, Sdl };

std::unique_ptr<InputDevices> createInputDevices(InputBackend backend);
std::unique_ptr<InputDevices> createHeadlessInputDevices();
// Null when SDL's input cannot start.
std::unique_ptr<InputDevices> createSdlInputDevices();

// The program's devices: set by the application (or a test) before the
// input systems are built, cleared after they are gone; null reads no
// device.
InputDevices* getInputDevices();
void setInputDevices(InputDevices* devices);

} // namespace platform
