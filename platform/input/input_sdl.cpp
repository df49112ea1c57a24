#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/input/input_devices.h"

namespace platform {

namespace {

// SDL scan codes (USB usage ids) to the set-1 scan codes of the same
// physical key; extended keys at 0x80 + code. 0 for none.
struct ScanPair {
    uint16_t sdl;
    uint8_t set1;
};
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    // The Japanese keys: ro, kana, yen, convert, non-convert.
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_RGUI, 0xDC},
};

// Hundredths of a degree clockwise from up; -1 centred.
int32_t hatAngle(uint8_t hat)
{
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return -1;
    }
}

uint8_t subTypeOf(SDL_JoystickType type)
{
    switch (type) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
            return 1;
        case SDL_JOYSTICK_TYPE_WHEEL:
            return 2;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK:
            return 3;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
            return 4;
        case SDL_JOYSTICK_TYPE_DANCE_PAD:
            return 5;
        case SDL_JOYSTICK_TYPE_GUITAR:
            return 6;
        case SDL_JOYSTICK_TYPE_DRUM_KIT:
            return 8;
        default:
            return 0;
    }
}

int16_t clampAxis(int16_t value)
{
    // The raw axes answer -32767..32767.
    return value < -32767 ? int16_t(-32767) : value;
}

// Mouse motion and wheel arrive as events on the pumping thread.
int watchEvents(void* user, SDL_Event* event);

class SdlInputDevices : public InputDevices {
public:
    SdlInputDevices()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Pads keep reporting while the window is in the background.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        mbStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
        if (mbStarted)
            SDL_AddEventWatch(watchEvents, this);
    }

    ~SdlInputDevices() override
    {
        if (!mbStarted)
            return;
        SDL_DelEventWatch(watchEvents, this);
        for (SDL_GameController*& pad : mPads) {
            if (pad)
                SDL_GameControllerClose(pad);
            pad = nullptr;
        }
        for (SDL_Joystick*& joystick : mJoysticks) {
            if (joystick)
                SDL_JoystickClose(joystick);
            joystick = nullptr;
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }

    bool isReady() const { return mbStarted; }

    // ---- Mapped pads ----

    bool getPadState(uint32_t slot, PadState& out) override
    {
        SDL_GameController* pad = padIn(slot);
        if (!pad)
            return false;
        static constexpr struct {
            SDL_GameControllerButton button;
            uint16_t bit;
        } kButtons[] = {
            {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_LEFT_THUMB},
            {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_RIGHT_THUMB},
            {SDL_CONTROLLER_BUTTON_START, PAD_START},
            {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP},
            {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT},
            {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
            {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
            {SDL_CONTROLLER_BUTTON_B, PAD_B},
            {SDL_CONTROLLER_BUTTON_A, PAD_A},
            {SDL_CONTROLLER_BUTTON_X, PAD_X},
        };
        SDL_LockJoysticks();
        out = PadState{};
        for (const auto& entry : kButtons) {
            if (SDL_GameControllerGetButton(pad, entry.button))
                out.buttons |= entry.bit;
        }
        // Triggers answer 0..32767.
        out.leftTrigger = uint8_t(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >> 7);
        out.rightTrigger = uint8_t(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >> 7);
        // SDL's Y axes grow downwards; a pad's grow upwards.
        out.thumbLX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        out.thumbLY = int16_t(-1 - SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
        out.thumbRX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX);
        out.thumbRY = int16_t(-1 - SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
        SDL_UnlockJoysticks();
        return true;
    }

    bool getPadCaps(uint32_t slot, PadCaps& out) override
    {
        SDL_GameController* pad = padIn(slot);
        if (!pad)
            return false;
        out.subType = subTypeOf(SDL_JoystickGetType(SDL_GameControllerGetJoystick(pad)));
        out.voice = false;
        return true;
    }

    bool setPadRumble(uint32_t slot, uint16_t left, uint16_t right) override
    {
        SDL_GameController* pad = padIn(slot);
        // Lasts until the next send.
        return pad && SDL_GameControllerRumble(pad, left, right, SDL_HAPTIC_INFINITY) == 0;
    }

    void setPadEnable(bool on) override
    {
        if (!on) {
            for (uint32_t slot = 0; slot < kPadSlots; ++slot) {
                if (mPads[slot])
                    SDL_GameControllerRumble(mPads[slot], 0, 0, 0);
            }
        }
    }

    // ---- Raw controllers ----

    uint32_t enumJoysticks(bool rumbleOnly, JoystickInfo* out, uint32_t capacity) override
    {
        std::vector<JoystickInfo> rumble;
        std::vector<JoystickInfo> plain;
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            if (SDL_IsGameController(index))
                continue;
            JoystickInfo info;
            guidOf(index, info.guid);
            const char* name = SDL_JoystickNameForIndex(index);
            std::strncpy(info.productName, name ? name : "", sizeof(info.productName) - 1);
            SDL_Joystick* probe = SDL_JoystickOpen(index);
            info.rumble = probe && SDL_JoystickHasRumble(probe);
            if (probe)
                SDL_JoystickClose(probe);
            (info.rumble ? rumble : plain).push_back(info);
        }
        uint32_t written = 0;
        for (const JoystickInfo& info : rumble) {
            if (written < capacity)
                out[written++] = info;
        }
        if (!rumbleOnly) {
            for (const JoystickInfo& info : plain) {
                if (written < capacity)
                    out[written++] = info;
            }
        }
        return written;
    }

    uint32_t openJoystick(const uint8_t guid[16]) override
    {
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            uint8_t candidate[16];
            guidOf(index, candidate);
            if (SDL_IsGameController(index) || std::memcmp(candidate, guid, 16) != 0)
                continue;
            SDL_Joystick* joystick = SDL_JoystickOpen(index);
            if (!joystick)
                return 0;
            for (uint32_t h = 0; h < kMaxJoysticks; ++h) {
                if (!mJoysticks[h]) {
                    mJoysticks[h] = joystick;
                    return h + 1;
                }
            }
            SDL_JoystickClose(joystick);
            return 0;
        }
        return 0;
    }

    void closeJoystick(uint32_t handle) override
    {
        if (SDL_Joystick* joystick = joystickOf(handle)) {
            SDL_JoystickClose(joystick);
            mJoysticks[handle - 1] = nullptr;
        }
    }

    DeviceResult pollJoystick(uint32_t handle) override
    {
        SDL_Joystick* joystick = joystickOf(handle);
        if (!joystick)
            return DeviceResult::Failed;
        return SDL_JoystickGetAttached(joystick) ? DeviceResult::Ok : DeviceResult::NotAcquired;
    }

    DeviceResult acquireJoystick(uint32_t handle) override
    {
        SDL_Joystick* joystick = joystickOf(handle);
        if (!joystick)
            return DeviceResult::Failed;
        return SDL_JoystickGetAttached(joystick) ? DeviceResult::Ok : DeviceResult::Unplugged;
    }

    DeviceResult readJoystick(uint32_t handle, JoystickState& out) override
    {
        SDL_Joystick* joystick = joystickOf(handle);
        if (!joystick)
            return DeviceResult::Failed;
        SDL_LockJoysticks();
        out = JoystickState{};
        const int axes = std::min(SDL_JoystickNumAxes(joystick), 8);
        for (int a = 0; a < axes; ++a)
            out.setAxis(uint32_t(a), clampAxis(SDL_JoystickGetAxis(joystick, a)));
        for (uint32_t h = 0; h < 4; ++h)
            out.setHat(h, -1);
        if (SDL_JoystickNumHats(joystick) > 0)
            out.setHat(0, hatAngle(SDL_JoystickGetHat(joystick, 0)));
        const int buttons = std::min(SDL_JoystickNumButtons(joystick), int(JoystickState::kButtonCount));
        for (int b = 0; b < buttons; ++b)
            out.setButton(uint32_t(b), SDL_JoystickGetButton(joystick, b) != 0);
        SDL_UnlockJoysticks();
        return DeviceResult::Ok;
    }

    // ---- Keyboard ----

    bool hasKeyboard() const override { return true; }
    DeviceResult pollKeyboard() override { return DeviceResult::Ok; }
    DeviceResult acquireKeyboard() override { return DeviceResult::Ok; }

    DeviceResult readKeyboard(uint8_t out[256]) override
    {
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        std::memcpy(out, mKeys, sizeof(mKeys));
        return DeviceResult::Ok;
    }

    uint16_t getAsyncKeyState(uint32_t virtualKey) override
    {
        // The mouse buttons' virtual keys: left, right, middle, x1, x2.
        static constexpr uint32_t kMouseKeys[] = {1, 2, 4, 5, 6};
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        for (uint32_t b = 0; b < 5; ++b) {
            if (kMouseKeys[b] == virtualKey)
                return mHeldButtons[b] ? 0x8000 : 0;
        }
        return 0;
    }

    // ---- Mouse ----

    bool hasMouse() const override { return true; }
    DeviceResult pollMouse() override { return DeviceResult::Ok; }
    DeviceResult acquireMouse() override { return DeviceResult::Ok; }

    DeviceResult readMouse(MouseState& out) override
    {
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        out = mMotion;
        for (uint32_t b = 0; b < 8; ++b)
            out.buttons[b] = mHeldButtons[b] ? 0x80 : 0;
        mMotion = MouseState{};
        return DeviceResult::Ok;
    }

    bool getCursorPos(int32_t& x, int32_t& y) override
    {
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        x = mCursorX;
        y = mCursorY;
        return mbWindow;
    }

    bool getClientRect(InputRect& out) override
    {
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        out = {0, 0, mClientWidth, mClientHeight};
        return mbWindow;
    }

    void clientToScreen(int32_t& x, int32_t& y) override
    {
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        x += mWindowX;
        y += mWindowY;
    }

    void clipCursor(const InputRect* rect) override
    {
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        mbClipWanted = rect != nullptr;
        mClip = rect ? *rect : InputRect{};
    }

    // ---- User-interface thread ----

    void setMainWindow(uint32_t window) override { mWindow.store(window, std::memory_order_release); }

    void pump() override
    {
        int keyCount = 0;
        const Uint8* keys = SDL_GetKeyboardState(&keyCount);
        SDL_Window* window = SDL_GetWindowFromID(mWindow.load(std::memory_order_acquire));
        int globalX = 0;
        int globalY = 0;
        const Uint32 buttons = SDL_GetGlobalMouseState(&globalX, &globalY);
        int wx = 0, wy = 0, ww = 0, wh = 0;
        if (window) {
            SDL_GetWindowPosition(window, &wx, &wy);
            SDL_GetWindowSize(window, &ww, &wh);
        }
        InputRect clip;
        bool clipWanted = false;
        {
            std::lock_guard<std::mutex> guard(mSnapshotLock);
            std::memset(mKeys, 0, sizeof(mKeys));
            for (const ScanPair& pair : kScanPairs) {
                if (pair.sdl < keyCount && keys[pair.sdl])
                    mKeys[pair.set1] = 0x80;
            }
            for (uint32_t b = 0; b < 8; ++b)
                mHeldButtons[b] = (buttons & SDL_BUTTON(b + 1)) != 0;
            mbWindow = window != nullptr;
            mWindowX = wx;
            mWindowY = wy;
            mClientWidth = ww;
            mClientHeight = wh;
            mCursorX = globalX - wx;
            mCursorY = globalY - wy;
            clip = mClip;
            clipWanted = mbClipWanted;
        }
        if (!window)
            return;
        // SDL confines within the window, in client space.
        if (clipWanted) {
            const SDL_Rect rect{clip.left - wx, clip.top - wy, clip.right - clip.left, clip.bottom - clip.top};
            SDL_SetWindowMouseRect(window, &rect);
        } else if (SDL_GetWindowMouseRect(window)) {
            SDL_SetWindowMouseRect(window, nullptr);
        }
    }

    void onEvent(const SDL_Event& event)
    {
        std::lock_guard<std::mutex> guard(mSnapshotLock);
        if (event.type == SDL_MOUSEMOTION) {
            mMotion.dx += event.motion.xrel;
            mMotion.dy += event.motion.yrel;
        } else if (event.type == SDL_MOUSEWHEEL) {
            mMotion.wheel += event.wheel.y * 120;
        }
    }

private:
    static void guidOf(int index, uint8_t out[16])
    {
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        std::memcpy(out, guid.data, 16);
        // Two devices of one model share SDL's GUID; the instance id tells
        // them apart, as an instance GUID does.
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        std::memcpy(out + 12, &instance, 4);
    }

    SDL_Joystick* joystickOf(uint32_t handle) const
    {
        return handle && handle <= kMaxJoysticks ? mJoysticks[handle - 1] : nullptr;
    }

    // The controller in a slot; an empty or detached slot takes the first
    // attached controller that no slot holds.
    SDL_GameController* padIn(uint32_t slot)
    {
        if (slot >= kPadSlots)
            return nullptr;
        SDL_GameController*& pad = mPads[slot];
        if (pad && SDL_GameControllerGetAttached(pad))
            return pad;
        if (pad) {
            SDL_GameControllerClose(pad);
            pad = nullptr;
            // Unplugged: the slot answers "not connected" once.
            return nullptr;
        }
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            if (!SDL_IsGameController(index))
                continue;
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
            bool held = false;
            for (SDL_GameController* other : mPads)
                held = held || (other && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(other)) == id);
            if (held)
                continue;
            pad = SDL_GameControllerOpen(index);
            return pad;
        }
        return nullptr;
    }

    bool mbStarted = false;
    SDL_GameController* mPads[kPadSlots] = {};
    SDL_Joystick* mJoysticks[kMaxJoysticks] = {};
    std::atomic<uint32_t> mWindow{0};

    // Guards the snapshots below: the user-interface thread writes them,
    // the main thread reads them.
    std::mutex mSnapshotLock;
    uint8_t mKeys[256] = {};
    bool mHeldButtons[8] = {};
    MouseState mMotion;
    bool mbWindow = false;
    int32_t mWindowX = 0;
    int32_t mWindowY = 0;
    int32_t mClientWidth = 0;
    int32_t mClientHeight = 0;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    bool mbClipWanted = false;
    InputRect mClip;
};

int watchEvents(void* user, SDL_Event* event)
{
    static_cast<SdlInputDevices*>(user)->onEvent(*event);
    return 0;
}

} // namespace

std::unique_ptr<InputDevices> createSdlInputDevices()
{
    auto devices = std::make_unique<SdlInputDevices>();
    if (!devices->isReady())
        return nullptr;
    return devices;
}

} // namespace platform
