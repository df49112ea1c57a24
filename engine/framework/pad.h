#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/framework/system.h"
#include "platform/input/input_devices.h"

// The pad system: the program's four game pads, each bound to one mapped
// pad (a game controller the device layer maps) or one raw controller read
// through a button map. Every frame each pad in use is read into 32-bit
// button words with edges and auto-repeat, four stick axes and two
// triggers, and its two rumble motors are driven from up to eight ramps
// each. One instance, reached through mpInstance; built, stepped and
// deleted on the main thread. Devices come from platform::getInputDevices.
class sPad : public cSystem {
    KX_DTI_DECLARE(sPad)

public:
    static constexpr uint32_t kPadNum = 4;
    static constexpr uint32_t kRampNum = 8;
    static constexpr uint32_t kRepeatBits = 24;
    static constexpr uint32_t kMapSlots = 32;
    // A pad's socket when it holds none.
    static constexpr uint32_t kNoSocket = 4;
    // Attach attempts of one pad are at least this far apart.
    static constexpr int32_t kAttachInterval = 1000;
    // Zero speeds are sent again after this many idle updates.
    static constexpr uint32_t kIdleResend = 120;

    // What a pad is bound to.
    enum PadKind : uint8_t {
        KIND_NONE = 0,
        KIND_RAW = 2,
        KIND_GAMEPAD = 4,
        KIND_ARCADE_STICK = 5,
        KIND_FLIGHT_STICK = 6,
        KIND_WHEEL = 7,
        KIND_DANCE_PAD = 8,
        KIND_GUITAR = 9,
        KIND_DRUM_KIT = 10,
        KIND_UNKNOWN = 11,
    };

    // "Input_attr" bits.
    enum AttachFlag : uint32_t {
        ATTR_NO_VIBRATION = 0x02,
        ATTACH_MAPPED = 0x08,
        ATTACH_RAW = 0x10,
        ATTACH_ALL = ATTACH_MAPPED | ATTACH_RAW,
    };

    // Bits of the button words.
    enum Button : uint32_t {
        BUTTON_SELECT = 0x1,
        BUTTON_L3 = 0x2,
        BUTTON_R3 = 0x4,
        BUTTON_START = 0x8,
        BUTTON_LUP = 0x10,
        BUTTON_LRIGHT = 0x20,
        BUTTON_LDOWN = 0x40,
        BUTTON_LLEFT = 0x80,
        BUTTON_L1 = 0x100,
        BUTTON_R1 = 0x200,
        BUTTON_L2 = 0x400,
        BUTTON_R2 = 0x800,
        BUTTON_RUP = 0x1000,
        BUTTON_RRIGHT = 0x2000,
        BUTTON_RDOWN = 0x4000,
        BUTTON_RLEFT = 0x8000,
        BUTTON_LSTICK_UP = 0x10000,
        BUTTON_LSTICK_RIGHT = 0x20000,
        BUTTON_LSTICK_DOWN = 0x40000,
        BUTTON_LSTICK_LEFT = 0x80000,
        BUTTON_RSTICK_UP = 0x100000,
        BUTTON_RSTICK_RIGHT = 0x200000,
        BUTTON_RSTICK_DOWN = 0x400000,
        BUTTON_RSTICK_LEFT = 0x800000,
    };

    // A raw controller's button map: which raw button, hat direction or
    // axis feeds each engine button, and the raw state it reads.
    class Map : public KxObject {
        KX_DTI_DECLARE(Map)

    public:
        enum Slot : uint32_t {
            MAP_A,
            MAP_B,
            MAP_X,
            MAP_Y,
            MAP_LEFT,
            MAP_RIGHT,
            MAP_UP,
            MAP_DOWN,
            MAP_START,
            MAP_BACK,
            MAP_LT,
            MAP_LB,
            MAP_RT,
            MAP_RB,
            MAP_LSTICK_PUSH,
            MAP_LSTICK_VERT,
            MAP_LSTICK_HORZ,
            MAP_RSTICK_PUSH,
            MAP_RSTICK_VERT,
            MAP_RSTICK_HORZ,
            MAP_EXTRA_FIRST = 20, // slots 20-26 feed bits 25-31
            MAP_EXTRA_LAST = 26,
        };
        // Slot values.
        static constexpr uint8_t kButtonFirst = 48; // 48-79: raw buttons 0-31
        static constexpr uint8_t kButtonLast = 79;
        static constexpr uint8_t kHat = 32;
        static constexpr uint8_t kNegate = 0x80;
        static constexpr uint8_t kAxisX = 0, kAxisY = 4, kAxisZ = 8, kAxisRX = 12, kAxisRY = 16, kAxisRZ = 20;
        // Components of getAxis.
        enum Component : uint32_t { COMP_UP, COMP_RIGHT, COMP_DOWN, COMP_LEFT };

        Map();
        void registerProperties(KxPropertyList* list) override;

        // The analog reading of a slot value.
        int32_t getAxis(uint8_t value, uint32_t component) const;
        // Whether slot is held: its raw button, or the first hat in the
        // slot's direction (only for the slots that have one).
        bool isPressed(uint32_t slot) const;

        void setPS4Pad();
        void setPS2Pad();
        void setPS2Pad2();
        void setXboxPad();
        void setX360Pad();
        void setElecom();
        void setNyko();

        platform::JoystickState mState;
        uint8_t mSlot[kMapSlots] = {};
        uint32_t mTriggerType = 0;

    private:
        void applyPreset(const uint8_t (&slots)[20], uint32_t triggerType);
    };

    // One ramp of a motor: level and rate are motor speed times 256.
    struct Ramp {
        uint8_t mActive = 0;
        int32_t mRemaining = 0;
        int32_t mLevel = 0;
        int32_t mRate = 0;
    };

    // One pad: binding, thresholds, state words, sticks, triggers, repeat
    // timers and rumble.
    class Pad : public KxObject {
        KX_DTI_DECLARE(Pad)

    public:
        Pad();
        ~Pad() override;
        void registerProperties(KxPropertyList* list) override;

        // Adds a ramp to the left (low-frequency) or the right motor.
        void vibrateHigh(uint16_t start, uint16_t end, uint16_t frames);
        void vibrateLow(uint16_t start, uint16_t end, uint16_t frames);
        // Unbinds the pad; "Be_flag", "Pad_no" and "Socket_no" stay.
        void close();
        // attachPad with the pad's number and both device kinds.
        void detect();
        // Any thread: the next update stops the motors.
        void requestStop() { mStopRequest.store(1, std::memory_order_release); }

        // Conversions: the new "On", sticks and triggers, then the edges.
        void readXInput(const platform::PadState& state, int32_t elapsed);
        void readDirectInput(int32_t elapsed);
        // "Old", "Trg", "Rel", "Chg" and "Rep" from a new "On".
        void setButtons(uint32_t on, int32_t elapsed);
        void updateRepeat(int32_t elapsed);
        // Words, sticks and triggers to 0.
        void clearState();
        void clearRumble();

        uint16_t getRepeatStartTime() const { return mRepeatStart; }
        void setRepeatStartTime(uint16_t start);
        uint16_t getRepeatTime() const { return uint16_t(mRepeatStart - mRepeatReload); }
        void setRepeatTime(uint16_t interval);

        uint8_t mBeFlag = 0;
        uint8_t mRno = 0;
        int8_t mPadNo = 0;
        uint8_t mKind = KIND_NONE;
        uint32_t mAbility = 0;
        uint32_t mInputAttr = 0;
        uint32_t mSocketNo = kNoSocket;
        int8_t mPressFree = 8;
        uint8_t mTriggerFree = 128;
        int16_t mAnalogFree = 16383;
        int16_t mAnalogCrossFree = 86;
        uint16_t mRepeatStart = 0;
        uint16_t mRepeatReload = 0;
        uint16_t mRepeatTimer[kRepeatBits] = {};
        int32_t mLastLeft = 0;
        int32_t mLastRight = 0;
        uint8_t mMotorsRunning = 0;
        uint8_t mIdleCount = 0;
        uint8_t mResend = 0;
        uint8_t mHoldOff = 0;
        Ramp mLeftRamps[kRampNum];
        Ramp mRightRamps[kRampNum];
        uint32_t mOn = 0;
        uint32_t mOld = 0;
        uint32_t mTrg = 0;
        uint32_t mRel = 0;
        uint32_t mChg = 0;
        uint32_t mRep = 0;
        int32_t mRx = 0;
        int32_t mRy = 0;
        int32_t mLx = 0;
        int32_t mLy = 0;
        uint8_t mRz = 0;
        uint8_t mLz = 0;
        bool mTriggerVibLow = false;
        bool mTriggerVibHigh = false;
        uint16_t mVibStartValue = 32767;
        uint16_t mVibEndValue = 65535;
        uint16_t mVibTime = 60;
        Map mMap;
        // Set by the user-interface thread's deactivation.
        std::atomic<uint8_t> mStopRequest{0};
        // The system holding the pad's raw controller; null for a pad
        // outside a system.
        sPad* mpOwner = nullptr;

    private:
        void vibHighEvent();
        void vibLowEvent();
        void vibStopEvent() { requestStop(); }
    };

    sPad();
    ~sPad() override;
    void registerProperties(KxPropertyList* list) override;
    void move() override;

    // Binds a device to pad n; false when paced out, n is not a pad or no
    // device was found.
    bool attachPad(uint32_t n, uint32_t flags);
    // One pad's read; true when its words were produced this frame.
    bool updatePad(Pad& pad);
    // Any thread: every pad's next update stops its motors.
    void stopAllVibration();
    // Any thread: stopAllVibration on the instance, when one exists; safe
    // while the main thread builds or deletes it.
    static void stopAllVibrationOfInstance();
    void setXInputEnable(bool on);

    // The first pad's map slots, for the "JOYPAD" items.
    uint8_t getMapSlot(uint32_t slot) const;
    void setMapSlot(uint32_t slot, uint8_t value);

    // Ramps: add one, or advance a table by elapsed milliseconds and
    // answer its level (a motor speed).
    static void addVibration(Ramp (&table)[kRampNum], uint16_t start, uint16_t end, uint16_t frames);
    static int32_t getVibLevel(Ramp (&table)[kRampNum], int32_t elapsed);
    void updateVibration(Pad& pad, uint32_t n);

    Pad& getPad(uint32_t n) { return mPad[n & 3]; }
    int32_t getElapsed() const { return mElapsed; }
    bool isActive() const { return mActive; }
    void setActive(bool on) { mActive = on; }
    uint32_t getDeviceHandle(uint32_t slot) const { return slot < kPadNum ? mDevice[slot].handle : 0; }

    // Milliseconds: the main system's timer.
    virtual uint64_t getTime();

    static sPad* mpInstance;
    // Guards mpInstance against the user-interface thread's calls.
    static std::mutex msInstanceLock;

    bool mActive = true;
    uint32_t mSysRepeadStDefault = 240;
    uint32_t mSysRepeadNxDefault = 24;
    uint32_t mDecideButton = BUTTON_RDOWN;
    uint32_t mCancelButton = BUTTON_RRIGHT;
    bool mXInput = true;

private:
    // A raw controller held in one of the four device slots.
    struct Device {
        uint32_t handle = 0;
        uint8_t guid[16] = {};
    };

    bool getXInputCaps(Pad& pad);
    bool attachDirectInput(Pad& pad);
    void enumDeviceCallback(const platform::JoystickInfo& info, Pad& pad);
    void releaseDevice(uint32_t slot);
    // Pads 0-3 of the "JOYPAD" items.
    void registerItems();
    int32_t now31();

    uint64_t mClock = 0;
    int32_t mElapsed = 0;
    Pad mPad[kPadNum];
    bool mbProductNameChanged = false;
    Device mDevice[kPadNum];
    int32_t mLastAttach[kPadNum] = {-1024, -1024, -1024, -1024};

    friend class Pad;
};
