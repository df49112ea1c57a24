#include "engine/framework/pad.h"

#include <algorithm>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/main_system.h"
#include "engine/framework/vibration.h"

KX_DTI_DEFINE(sPad, cSystem, 0, 0)
KX_DTI_DEFINE_RECORD(sPad::Pad, "sPad::Pad", KxObject, 0, 0, KxDTIFor<sPad::Pad>)

sPad* sPad::mpInstance = nullptr;
std::mutex sPad::msInstanceLock;

namespace {

uint64_t mainTimer()
{
    return sMain::mpInstance ? sMain::mpInstance->getTimer() : 0;
}

float mainFps()
{
    return sMain::mpInstance ? sMain::mpInstance->getFps() : 60.0f;
}

// The mapped pad's sub-type as a pad kind; KIND_NONE for a sub-type the
// table does not list.
uint8_t kindOfSubType(uint8_t subType)
{
    switch (subType) {
        case 1:
            return sPad::KIND_GAMEPAD;
        case 3:
            return sPad::KIND_ARCADE_STICK;
        case 4:
            return sPad::KIND_FLIGHT_STICK;
        case 2:
            return sPad::KIND_WHEEL;
        case 5:
            return sPad::KIND_DANCE_PAD;
        case 6:
            return sPad::KIND_GUITAR;
        case 8:
            return sPad::KIND_DRUM_KIT;
        case 0:
            return sPad::KIND_UNKNOWN;
        default:
            return sPad::KIND_NONE;
    }
}

} // namespace

// ---- sPad::Pad ----

sPad::Pad::Pad()
{
    mMap.setPS2Pad();
}

sPad::Pad::~Pad()
{
    close();
}

void sPad::Pad::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U8>(this, "Be_flag", mBeFlag));
    list->addProperty(P::member<P::TYPE_U8>(this, "Rno", mRno));
    list->addProperty(P::member<P::TYPE_S8>(this, "Pad_no", mPadNo));
    list->addProperty(P::member<P::TYPE_U8>(this, "Kind", mKind));
    list->addProperty(P::member<P::TYPE_U32>(this, "Ability", mAbility));
    list->addProperty(P::member<P::TYPE_U32>(this, "Input_attr", mInputAttr));
    list->addProperty(P::member<P::TYPE_U32>(this, "Socket_no", mSocketNo));
    list->addProperty(P::member<P::TYPE_S8>(this, "Press_free", mPressFree));
    list->addProperty(P::member<P::TYPE_U8>(this, "Trigger_free", mTriggerFree));
    list->addProperty(P::member<P::TYPE_S16>(this, "Analog_free", mAnalogFree));
    list->addProperty(P::member<P::TYPE_S16>(this, "Analog_cross_free", mAnalogCrossFree));
    list->addProperty(
        P::accessor<P::TYPE_U16, &Pad::getRepeatStartTime, &Pad::setRepeatStartTime>(this, "RepeatStartTime"));
    list->addProperty(P::accessor<P::TYPE_U16, &Pad::getRepeatTime, &Pad::setRepeatTime>(this, "RepeatTime"));
    list->addProperty(P::member<P::TYPE_U32>(this, "On", mOn));
    list->addProperty(P::member<P::TYPE_U32>(this, "Old", mOld));
    list->addProperty(P::member<P::TYPE_U32>(this, "Trg", mTrg));
    list->addProperty(P::member<P::TYPE_U32>(this, "Rel", mRel));
    list->addProperty(P::member<P::TYPE_U32>(this, "Chg", mChg));
    list->addProperty(P::member<P::TYPE_U32>(this, "Rep", mRep));
    list->addProperty(P::member<P::TYPE_U32>(this, "Raw dump", mOn));
    list->addProperty(P::member<P::TYPE_S32>(this, "Rx", mRx));
    list->addProperty(P::member<P::TYPE_S32>(this, "Ry", mRy));
    list->addProperty(P::member<P::TYPE_S32>(this, "Lx", mLx));
    list->addProperty(P::member<P::TYPE_S32>(this, "Ly", mLy));
    list->addProperty(P::member<P::TYPE_U8>(this, "Rz/RT", mRz));
    list->addProperty(P::member<P::TYPE_U8>(this, "Lz/LT", mLz));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTriggerVibLow", mTriggerVibLow));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTriggerVibHigh", mTriggerVibHigh));
    list->addProperty(P::member<P::TYPE_U16>(this, "mVibStartValue", mVibStartValue));
    list->addProperty(P::member<P::TYPE_U16>(this, "mVibEndValue", mVibEndValue));
    list->addProperty(P::member<P::TYPE_U16>(this, "mVibTime", mVibTime));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "JoyPadMapping", mMap));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "detect", P::eventFunction<&Pad::detect>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "VibLow", P::eventFunction<&Pad::vibLowEvent>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "VibHigh", P::eventFunction<&Pad::vibHighEvent>()));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "VibStop", P::eventFunction<&Pad::vibStopEvent>()));
}

void sPad::Pad::setRepeatStartTime(uint16_t start)
{
    const uint16_t interval = getRepeatTime();
    mRepeatStart = start;
    mRepeatReload = start > interval ? uint16_t(start - interval) : start;
}

void sPad::Pad::setRepeatTime(uint16_t interval)
{
    mRepeatReload = interval < mRepeatStart ? uint16_t(mRepeatStart - interval) : mRepeatStart;
}

void sPad::Pad::vibrateHigh(uint16_t start, uint16_t end, uint16_t frames)
{
    addVibration(mLeftRamps, start, end, frames);
}

void sPad::Pad::vibrateLow(uint16_t start, uint16_t end, uint16_t frames)
{
    addVibration(mRightRamps, start, end, frames);
}

void sPad::Pad::vibHighEvent()
{
    vibrateHigh(mVibStartValue, mVibEndValue, mVibTime);
    mTriggerVibHigh = false;
}

void sPad::Pad::vibLowEvent()
{
    vibrateLow(mVibStartValue, mVibEndValue, mVibTime);
    mTriggerVibLow = false;
}

void sPad::Pad::detect()
{
    if (mpOwner)
        mpOwner->attachPad(uint32_t(mPadNo), ATTACH_ALL);
}

void sPad::Pad::close()
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (mKind == KIND_GAMEPAD && devices) {
        platform::PadState state;
        if (devices->getPadState(mSocketNo, state))
            devices->setPadRumble(mSocketNo, 0, 0);
    } else if (mKind == KIND_RAW && mpOwner) {
        mpOwner->releaseDevice(mSocketNo);
    }
    mStopRequest.store(0, std::memory_order_relaxed);
    mRno = 0;
    mKind = KIND_NONE;
    clearState();
    clearRumble();
}

void sPad::Pad::clearState()
{
    mOn = mOld = mTrg = mRel = mChg = mRep = 0;
    mRx = mRy = mLx = mLy = 0;
    mRz = mLz = 0;
}

void sPad::Pad::clearRumble()
{
    mLastLeft = mLastRight = 0;
    mMotorsRunning = mIdleCount = mResend = mHoldOff = 0;
    for (uint32_t i = 0; i < kRampNum; ++i)
        mLeftRamps[i] = mRightRamps[i] = Ramp{};
}

void sPad::Pad::setButtons(uint32_t on, int32_t elapsed)
{
    mOld = mOn;
    mOn = on;
    mTrg = on & ~mOld;
    mRel = mOld & ~on;
    mChg = on ^ mOld;
    mRep = 0;
    updateRepeat(elapsed);
}

void sPad::Pad::updateRepeat(int32_t elapsed)
{
    for (uint32_t bit = 0; bit < kRepeatBits; ++bit) {
        if (!(mOn & (1u << bit))) {
            mRepeatTimer[bit] = 0;
            continue;
        }
        const int32_t t = int32_t(mRepeatTimer[bit]) + elapsed;
        if (t >= int32_t(mRepeatStart)) {
            mRepeatTimer[bit] = mRepeatReload;
            mRep |= 1u << bit;
        } else {
            mRepeatTimer[bit] = uint16_t(std::clamp(t, 0, 65535));
        }
    }
    mRep |= mTrg;
}

// ---- sPad ----

sPad::sPad()
{
    {
        std::lock_guard<std::mutex> guard(msInstanceLock);
        mpInstance = this;
    }
    for (uint32_t n = 0; n < kPadNum; ++n) {
        mPad[n].mPadNo = int8_t(n);
        mPad[n].mpOwner = this;
    }
    // No operating-system version to test: mapped pads always work.
    mXInput = true;
    for (uint32_t n = 0; n < kPadNum; ++n)
        attachPad(n, ATTACH_ALL);
    if (sApp::mpInstance)
        registerItems();
}

sPad::~sPad()
{
    platform::InputDevices* devices = platform::getInputDevices();
    for (Pad& pad : mPad) {
        platform::PadState state;
        if (devices && mXInput && pad.mKind == KIND_GAMEPAD && devices->getPadState(pad.mSocketNo, state))
            devices->setPadRumble(pad.mSocketNo, 0, 0);
    }
    for (uint32_t slot = 0; slot < kPadNum; ++slot)
        releaseDevice(slot);
    {
        std::lock_guard<std::mutex> guard(msInstanceLock);
        if (mpInstance == this)
            mpInstance = nullptr;
    }
    for (uint32_t n = kPadNum; n-- > 0;)
        mPad[n].close();
}

void sPad::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mXInput", mXInput));
    list->addProperty(P::member<P::TYPE_U32>(this, "mDecideButton", mDecideButton));
    list->addProperty(P::member<P::TYPE_U32>(this, "mCancelButton", mCancelButton));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSysRepeadStDefault", mSysRepeadStDefault));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSysRepeadNxDefault", mSysRepeadNxDefault));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mPad", mPad));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mActive", mActive));
}

uint64_t sPad::getTime()
{
    return mainTimer();
}

int32_t sPad::now31()
{
    return int32_t(getTime() & 0x7FFFFFFF);
}

void sPad::move()
{
    if (mbProductNameChanged) {
        // The application's group hook has nothing to do yet.
        mbProductNameChanged = false;
    }
    const uint64_t reading = getTime();
    if (mClock == 0)
        mClock = reading;
    mElapsed = int32_t(uint32_t(reading - mClock));
    mClock = reading;

    for (uint32_t n = 0; n < kPadNum; ++n) {
        Pad& pad = mPad[n];
        if (!pad.mBeFlag || !updatePad(pad))
            continue;
        if (pad.mTriggerVibHigh) {
            addVibration(pad.mLeftRamps, pad.mVibStartValue, pad.mVibEndValue, pad.mVibTime);
            pad.mTriggerVibHigh = false;
        }
        if (pad.mTriggerVibLow) {
            addVibration(pad.mRightRamps, pad.mVibStartValue, pad.mVibEndValue, pad.mVibTime);
            pad.mTriggerVibLow = false;
        }
        updateVibration(pad, n);
    }
}

bool sPad::updatePad(Pad& pad)
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (pad.mKind == KIND_NONE) {
        // Pads fill in order: the first controller is always pad 0.
        for (int32_t lower = 0; lower < pad.mPadNo && lower < int32_t(kPadNum); ++lower) {
            if (mPad[lower].mKind == KIND_NONE)
                return false;
        }
        attachPad(uint32_t(pad.mPadNo), pad.mInputAttr);
        return true;
    }
    if (pad.mKind == KIND_RAW) {
        const uint32_t handle = getDeviceHandle(pad.mSocketNo);
        if (!handle || !devices) {
            pad.mRno = 0;
            pad.mKind = KIND_NONE;
            return false;
        }
        if (devices->pollJoystick(handle) != platform::DeviceResult::Ok) {
            const platform::DeviceResult result =
                platform::acquireBounded([&] { return devices->acquireJoystick(handle); });
            if (result == platform::DeviceResult::AlreadyAcquired || result == platform::DeviceResult::Unplugged)
                pad.close();
            return false;
        }
        if (devices->readJoystick(handle, pad.mMap.mState) != platform::DeviceResult::Ok)
            return false;
        if (mActive)
            pad.readDirectInput(mElapsed);
        else
            pad.clearState();
        return true;
    }
    platform::PadState state;
    if (!devices || !devices->getPadState(pad.mSocketNo, state)) {
        pad.close();
        return false;
    }
    if (mActive)
        pad.readXInput(state, mElapsed);
    else
        pad.clearState();
    return true;
}

bool sPad::getXInputCaps(Pad& pad)
{
    platform::InputDevices* devices = platform::getInputDevices();
    platform::PadCaps caps;
    if (!mXInput || !devices || pad.mSocketNo >= kPadNum || !devices->getPadCaps(pad.mSocketNo, caps))
        return false;
    const uint8_t kind = kindOfSubType(caps.subType);
    if (kind == KIND_NONE)
        return false;
    pad.mKind = kind;
    pad.mAbility = (kind == KIND_GAMEPAD ? 3u : 0u) | (caps.voice ? 0x20u : 0u);
    return true;
}

bool sPad::attachPad(uint32_t n, uint32_t flags)
{
    // The pad number is checked before it indexes the attempt times.
    if (n >= kPadNum)
        return false;
    const int32_t now = now31();
    if (now - mLastAttach[n] < kAttachInterval)
        return false;
    mLastAttach[n] = now;

    Pad& pad = mPad[n];
    if (pad.mKind != KIND_NONE)
        pad.close();
    const int8_t oldPadNo = pad.mPadNo;
    const uint32_t oldSocket = pad.mSocketNo;
    pad.mPadNo = int8_t(n);

    platform::InputDevices* devices = platform::getInputDevices();
    pad.mSocketNo = kNoSocket;
    for (uint32_t user = 0; user < kPadNum && devices; ++user) {
        bool held = false;
        for (const Pad& other : mPad)
            held = held || (other.mBeFlag && other.mKind >= KIND_GAMEPAD && other.mSocketNo == user);
        platform::PadState state;
        if (!held && devices->getPadState(user, state)) {
            pad.mSocketNo = user;
            break;
        }
    }

    if ((flags & ATTACH_MAPPED) && getXInputCaps(pad)) {
        pad.mRno = 1;
    } else if (flags & ATTACH_RAW) {
        pad.mSocketNo = kNoSocket;
        for (uint32_t slot = 0; slot < kPadNum; ++slot) {
            bool held = false;
            for (const Pad& other : mPad)
                held = held || (other.mBeFlag && other.mKind == KIND_RAW && other.mSocketNo == slot);
            if (!held) {
                pad.mSocketNo = slot;
                break;
            }
        }
        if (attachDirectInput(pad)) {
            pad.mRno = 1;
        } else {
            pad.mKind = KIND_NONE;
            pad.mRno = 0;
            flags &= ~uint32_t(ATTACH_RAW);
        }
    }
    pad.mInputAttr = flags;

    if (pad.mKind != KIND_NONE) {
        pad.mPadNo = int8_t(n);
        pad.mBeFlag = 1;
        pad.clearState();
        pad.mRepeatStart = uint16_t(mSysRepeadStDefault);
        pad.mRepeatReload = uint16_t(pad.mRepeatStart - std::min<uint32_t>(pad.mRepeatStart, mSysRepeadNxDefault));
        std::fill(std::begin(pad.mRepeatTimer), std::end(pad.mRepeatTimer), uint16_t(0));
        pad.clearRumble();
        return true;
    }
    pad.mBeFlag = (flags & ATTACH_ALL) ? 1 : 0;
    pad.mPadNo = oldPadNo;
    pad.mSocketNo = oldSocket;
    return false;
}

void sPad::stopAllVibration()
{
    for (Pad& pad : mPad)
        pad.requestStop();
}

void sPad::stopAllVibrationOfInstance()
{
    std::lock_guard<std::mutex> guard(msInstanceLock);
    if (mpInstance)
        mpInstance->stopAllVibration();
}

void sPad::setXInputEnable(bool on)
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (mXInput && devices)
        devices->setPadEnable(on);
}

// ---- Rumble ----

void sPad::addVibration(Ramp (&table)[kRampNum], uint16_t start, uint16_t end, uint16_t frames)
{
    if (frames == 0)
        return;
    // A ramp too short to last a millisecond lasts one, so the rate is
    // never divided by 0.
    const int32_t duration = std::max(int32_t(float(frames) * 1000.0f / mainFps()), 1);
    const int32_t level = int32_t(start) * 256;
    const int32_t rate = (int32_t(end) * 256 - level) / duration;
    Ramp* target = nullptr;
    for (Ramp& ramp : table) {
        if (!ramp.mActive) {
            target = &ramp;
            break;
        }
    }
    if (!target) {
        Ramp* soonest = &table[0];
        for (Ramp& ramp : table) {
            if (ramp.mRemaining < soonest->mRemaining)
                soonest = &ramp;
        }
        if (soonest->mRemaining >= duration)
            return;
        target = soonest;
    }
    *target = Ramp{1, duration, level, rate};
}

int32_t sPad::getVibLevel(Ramp (&table)[kRampNum], int32_t elapsed)
{
    int32_t best = 0;
    for (Ramp& ramp : table) {
        if (!ramp.mActive)
            continue;
        ramp.mRemaining -= elapsed;
        if (ramp.mRemaining <= 0) {
            ramp.mActive = 0;
            ramp.mRemaining = 0;
        }
        ramp.mLevel += ramp.mRate * elapsed;
        best = std::max(best, ramp.mLevel);
    }
    return best >> 8;
}

void sPad::updateVibration(Pad& pad, uint32_t n)
{
    platform::InputDevices* devices = platform::getInputDevices();
    if (!mXInput || pad.mKind != KIND_GAMEPAD || !devices)
        return;
    if (pad.mStopRequest.load(std::memory_order_acquire) == 1) {
        for (uint32_t i = 0; i < kRampNum; ++i)
            pad.mLeftRamps[i] = pad.mRightRamps[i] = Ramp{};
        pad.mMotorsRunning = 0;
        pad.mResend = 0;
        platform::PadState state;
        if (devices->getPadState(pad.mSocketNo, state))
            devices->setPadRumble(pad.mSocketNo, 0, 0);
        pad.mStopRequest.store(0, std::memory_order_release);
        return;
    }
    if (pad.mHoldOff > 0) {
        --pad.mHoldOff;
        return;
    }
    if (pad.mInputAttr & ATTR_NO_VIBRATION)
        return;
    int32_t left = getVibLevel(pad.mLeftRamps, mElapsed);
    int32_t right = getVibLevel(pad.mRightRamps, mElapsed);
    if (sVibration* vibration = sVibration::mpInstance; vibration && vibration->isPadVibrating(n)) {
        left = int32_t(vibration->mixPadLeft(n, uint32_t(left)));
        right = int32_t(vibration->mixPadRight(n, uint32_t(right)));
    }
    bool send = false;
    if (pad.mMotorsRunning) {
        send = true;
        pad.mMotorsRunning = (left != 0 || right != 0) ? 1 : 0;
    } else if (left != 0 || right != 0) {
        pad.mMotorsRunning = 1;
        send = true;
    } else if (++pad.mIdleCount > kIdleResend) {
        send = true;
    }
    if (pad.mResend) {
        send = true;
        pad.mResend = 0;
    }
    if (!send)
        return;
    pad.mLastLeft = left;
    pad.mLastRight = right;
    // Speeds past the motor's range saturate.
    const auto speed = [](int32_t level) { return uint16_t(std::clamp(level, 0, 65535)); };
    if (!devices->setPadRumble(pad.mSocketNo, speed(left), speed(right))) {
        pad.mResend = 1;
        pad.mHoldOff = 2;
    }
    pad.mIdleCount = 0;
}
