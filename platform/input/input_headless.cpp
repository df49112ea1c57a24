#include "platform/input/input_headless.h"

#include <cstring>

namespace platform {

namespace {

constexpr uint16_t kHeld = 0x8000;
constexpr uint16_t kPressedSinceQuery = 0x0001;

} // namespace

std::unique_ptr<InputDevices> createHeadlessInputDevices()
{
    return std::make_unique<HeadlessInputDevices>();
}

// ---- Injection ----

void HeadlessInputDevices::connectPad(uint32_t slot, const PadCaps& caps)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (slot < kPadSlots) {
        mPads[slot].connected = true;
        mPads[slot].caps = caps;
        mPads[slot].state = {};
    }
}

void HeadlessInputDevices::disconnectPad(uint32_t slot)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (slot < kPadSlots)
        mPads[slot].connected = false;
}

void HeadlessInputDevices::setPadState(uint32_t slot, const PadState& state)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (slot < kPadSlots)
        mPads[slot].state = state;
}

void HeadlessInputDevices::setPadRumbleFails(uint32_t slot, bool fails)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (slot < kPadSlots)
        mPads[slot].rumbleFails = fails;
}

HeadlessInputDevices::Rumble HeadlessInputDevices::getPadRumble(uint32_t slot) const
{
    std::lock_guard<std::mutex> guard(mLock);
    return slot < kPadSlots ? mPads[slot].rumble : Rumble{};
}

bool HeadlessInputDevices::getPadEnable() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mbPadEnable;
}

uint32_t HeadlessInputDevices::addJoystick(const JoystickInfo& info)
{
    std::lock_guard<std::mutex> guard(mLock);
    mJoysticks.push_back({});
    mJoysticks.back().info = info;
    mJoysticks.back().state.setHat(0, -1);
    return static_cast<uint32_t>(mJoysticks.size() - 1);
}

void HeadlessInputDevices::unplugJoystick(uint32_t index)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (index < mJoysticks.size())
        mJoysticks[index].plugged = false;
}

void HeadlessInputDevices::setJoystickState(uint32_t index, const JoystickState& state)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (index < mJoysticks.size())
        mJoysticks[index].state = state;
}

void HeadlessInputDevices::queueJoystickPoll(uint32_t index, DeviceResult result)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (index < mJoysticks.size())
        mJoysticks[index].polls.push_back(result);
}

void HeadlessInputDevices::queueJoystickAcquire(uint32_t index, DeviceResult result)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (index < mJoysticks.size())
        mJoysticks[index].acquireResults.push_back(result);
}

uint32_t HeadlessInputDevices::getJoystickAcquireCount(uint32_t index) const
{
    std::lock_guard<std::mutex> guard(mLock);
    return index < mJoysticks.size() ? mJoysticks[index].acquires : 0;
}

uint32_t HeadlessInputDevices::getOpenJoystickCount() const
{
    std::lock_guard<std::mutex> guard(mLock);
    uint32_t count = 0;
    for (int32_t index : mHandles)
        count += index >= 0;
    return count;
}

void HeadlessInputDevices::setKeyboardPresent(bool present)
{
    std::lock_guard<std::mutex> guard(mLock);
    mbKeyboard = present;
}

void HeadlessInputDevices::setKey(uint32_t scanCode, bool down)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (scanCode < 256)
        mKeys[scanCode] = down ? 0x80 : 0;
}

void HeadlessInputDevices::setAsyncKey(uint32_t virtualKey, bool down)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (virtualKey < 256)
        mAsyncKeys[virtualKey] = down;
}

void HeadlessInputDevices::queueKeyboardPoll(DeviceResult result)
{
    std::lock_guard<std::mutex> guard(mLock);
    mKeyboardPolls.push_back(result);
}

void HeadlessInputDevices::queueKeyboardAcquire(DeviceResult result)
{
    std::lock_guard<std::mutex> guard(mLock);
    mKeyboardAcquires.push_back(result);
}

uint32_t HeadlessInputDevices::getKeyboardAcquireCount() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mKeyboardAcquireCount;
}

void HeadlessInputDevices::setMousePresent(bool present)
{
    std::lock_guard<std::mutex> guard(mLock);
    mbMouse = present;
}

void HeadlessInputDevices::addMouseMotion(int32_t dx, int32_t dy, int32_t wheel)
{
    std::lock_guard<std::mutex> guard(mLock);
    mMouse.dx += dx;
    mMouse.dy += dy;
    mMouse.wheel += wheel;
}

void HeadlessInputDevices::setMouseButton(uint32_t button, bool down)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (button < 8)
        mMouse.buttons[button] = down ? 0x80 : 0;
}

void HeadlessInputDevices::setCursor(int32_t x, int32_t y)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCursorX = x;
    mCursorY = y;
}

void HeadlessInputDevices::setClientRect(const InputRect& rect)
{
    std::lock_guard<std::mutex> guard(mLock);
    mClient = rect;
}

void HeadlessInputDevices::setClientOrigin(int32_t x, int32_t y)
{
    std::lock_guard<std::mutex> guard(mLock);
    mOriginX = x;
    mOriginY = y;
}

bool HeadlessInputDevices::getClip(InputRect& out) const
{
    std::lock_guard<std::mutex> guard(mLock);
    out = mClip;
    return mbClipped;
}

// ---- Mapped pads ----

bool HeadlessInputDevices::getPadState(uint32_t slot, PadState& out)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (slot >= kPadSlots || !mPads[slot].connected)
        return false;
    out = mPads[slot].state;
    return true;
}

bool HeadlessInputDevices::getPadCaps(uint32_t slot, PadCaps& out)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (slot >= kPadSlots || !mPads[slot].connected)
        return false;
    out = mPads[slot].caps;
    return true;
}

bool HeadlessInputDevices::setPadRumble(uint32_t slot, uint16_t left, uint16_t right)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (slot >= kPadSlots || !mPads[slot].connected)
        return false;
    Rumble& rumble = mPads[slot].rumble;
    ++rumble.attempts;
    if (mPads[slot].rumbleFails)
        return false;
    rumble.left = left;
    rumble.right = right;
    ++rumble.sends;
    return true;
}

void HeadlessInputDevices::setPadEnable(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mbPadEnable = on;
}

// ---- Raw controllers ----

uint32_t HeadlessInputDevices::enumJoysticks(bool rumbleOnly, JoystickInfo* out, uint32_t capacity)
{
    std::lock_guard<std::mutex> guard(mLock);
    uint32_t count = 0;
    // Rumble-capable devices first, as the real back end lists them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Joystick& joystick : mJoysticks) {
            if (!joystick.plugged || joystick.info.rumble != (pass == 0))
                continue;
            if (count < capacity)
                out[count++] = joystick.info;
        }
        if (rumbleOnly)
            break;
    }
    return count;
}

uint32_t HeadlessInputDevices::openJoystick(const uint8_t guid[16])
{
    std::lock_guard<std::mutex> guard(mLock);
    for (size_t i = 0; i < mJoysticks.size(); ++i) {
        Joystick& joystick = mJoysticks[i];
        if (joystick.plugged && std::memcmp(joystick.info.guid, guid, 16) == 0) {
            ++joystick.openCount;
            mHandles.push_back(static_cast<int32_t>(i));
            return static_cast<uint32_t>(mHandles.size());
        }
    }
    return 0;
}

void HeadlessInputDevices::closeJoystick(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (handle == 0 || handle > mHandles.size() || mHandles[handle - 1] < 0)
        return;
    --mJoysticks[static_cast<size_t>(mHandles[handle - 1])].openCount;
    mHandles[handle - 1] = -1;
}

HeadlessInputDevices::Joystick* HeadlessInputDevices::find(uint32_t handle)
{
    if (handle == 0 || handle > mHandles.size() || mHandles[handle - 1] < 0)
        return nullptr;
    return &mJoysticks[static_cast<size_t>(mHandles[handle - 1])];
}

DeviceResult HeadlessInputDevices::take(std::deque<DeviceResult>& queue, DeviceResult normal)
{
    if (queue.empty())
        return normal;
    const DeviceResult result = queue.front();
    queue.pop_front();
    return result;
}

DeviceResult HeadlessInputDevices::pollJoystick(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(mLock);
    Joystick* joystick = find(handle);
    if (!joystick)
        return DeviceResult::Failed;
    return take(joystick->polls, joystick->plugged ? DeviceResult::Ok : DeviceResult::NotAcquired);
}

DeviceResult HeadlessInputDevices::acquireJoystick(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(mLock);
    Joystick* joystick = find(handle);
    if (!joystick)
        return DeviceResult::Failed;
    ++joystick->acquires;
    return take(joystick->acquireResults, joystick->plugged ? DeviceResult::Ok : DeviceResult::Unplugged);
}

DeviceResult HeadlessInputDevices::readJoystick(uint32_t handle, JoystickState& out)
{
    std::lock_guard<std::mutex> guard(mLock);
    Joystick* joystick = find(handle);
    if (!joystick || !joystick->plugged)
        return DeviceResult::Failed;
    out = joystick->state;
    return DeviceResult::Ok;
}

// ---- Keyboard ----

bool HeadlessInputDevices::hasKeyboard() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mbKeyboard;
}

DeviceResult HeadlessInputDevices::pollKeyboard()
{
    std::lock_guard<std::mutex> guard(mLock);
    return take(mKeyboardPolls, DeviceResult::Ok);
}

DeviceResult HeadlessInputDevices::acquireKeyboard()
{
    std::lock_guard<std::mutex> guard(mLock);
    ++mKeyboardAcquireCount;
    return take(mKeyboardAcquires, DeviceResult::Ok);
}

DeviceResult HeadlessInputDevices::readKeyboard(uint8_t out[256])
{
    std::lock_guard<std::mutex> guard(mLock);
    std::memcpy(out, mKeys, sizeof(mKeys));
    return DeviceResult::Ok;
}

uint16_t HeadlessInputDevices::getAsyncKeyState(uint32_t virtualKey)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (virtualKey >= 256 || !mAsyncKeys[virtualKey])
        return 0;
    return kHeld | kPressedSinceQuery;
}

// ---- Mouse ----

bool HeadlessInputDevices::hasMouse() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mbMouse;
}

DeviceResult HeadlessInputDevices::pollMouse()
{
    return DeviceResult::Ok;
}

DeviceResult HeadlessInputDevices::acquireMouse()
{
    return DeviceResult::Ok;
}

DeviceResult HeadlessInputDevices::readMouse(MouseState& out)
{
    std::lock_guard<std::mutex> guard(mLock);
    out = mMouse;
    mMouse.dx = mMouse.dy = mMouse.wheel = 0;
    return DeviceResult::Ok;
}

bool HeadlessInputDevices::getCursorPos(int32_t& x, int32_t& y)
{
    std::lock_guard<std::mutex> guard(mLock);
    x = mCursorX;
    y = mCursorY;
    return true;
}

bool HeadlessInputDevices::getClientRect(InputRect& out)
{
    std::lock_guard<std::mutex> guard(mLock);
    out = mClient;
    return true;
}

void HeadlessInputDevices::clientToScreen(int32_t& x, int32_t& y)
{
    std::lock_guard<std::mutex> guard(mLock);
    x += mOriginX;
    y += mOriginY;
}

void HeadlessInputDevices::clipCursor(const InputRect* rect)
{
    std::lock_guard<std::mutex> guard(mLock);
    mbClipped = rect != nullptr;
    mClip = rect ? *rect : InputRect{};
}

} // namespace platform
