#include "game/game_systems/pad.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "game/chara/pl/player_system.h"
#include "game/game_systems/vyr_main.h"
#include "game/game_systems/vyr_pad.h"

KX_DTI_DEFINE(cPad, KxObject, 0, 0)

namespace {

constexpr float kAxisScale = 1.0f / 32767.0f;
constexpr float kTriggerScale = 1.0f / 255.0f;
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

uint32_t swapBits(uint32_t value, uint32_t a, uint32_t b)
{
    const uint32_t bitA = (value >> a) & 1u;
    const uint32_t bitB = (value >> b) & 1u;
    value &= ~((1u << a) | (1u << b));
    return value | (bitA << b) | (bitB << a);
}

struct Stick {
    float dir = 0.0f;
    float pow = 0.0f;
};

// Direction 0 is up and positive turns left; weak pushes read as none.
Stick readStick(float x, float y, uint32_t curve)
{
    x = std::clamp(x, -1.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    Stick stick{-std::atan2(x, y) * kDegrees, std::min(std::sqrt(x * x + y * y), 1.0f)};
    if (stick.pow <= cPad::kStickDeadZone)
        return {};
    if (const sPlayer* players = sPlayer::mpInstance)
        stick.pow = players->applyStickCurve(curve, stick.pow);
    return stick;
}

float readTrigger(uint8_t raw)
{
    const float value = std::min(float(raw) * kTriggerScale, cPad::kTriggerCeiling);
    return value < cPad::kTriggerFloor ? 0.0f : value;
}

} // namespace

cPad::cPad() = default;

void cPad::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Enable", mEnable));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "EnableOld", mEnableOld));
    list->addProperty(P::member<P::TYPE_S32>(this, "Pad Mode", mPadMode));
    list->addProperty(P::accessor<P::TYPE_S32, &cPad::getPortNo, &cPad::setPort>(this, "PortNo."));
    list->addProperty(P::member<P::TYPE_U32>(this, "On", mOn));
    list->addProperty(P::member<P::TYPE_U32>(this, "Old", mOld));
    list->addProperty(P::member<P::TYPE_U32>(this, "Trg", mTrg));
    list->addProperty(P::member<P::TYPE_U32>(this, "Rel", mRel));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickDirL", mStickDirL));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickDirR", mStickDirR));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickPowL", mStickPowL));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickPowR", mStickPowR));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTriggerL", mTriggerL));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTriggerR", mTriggerR));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickAbsDirL", mStickAbsDirL));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickAbsPowL", mStickAbsPowL));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickAbsDirR", mStickAbsDirR));
    list->addProperty(P::member<P::TYPE_F32>(this, "mStickAbsPowR", mStickAbsPowR));
}

void cPad::update()
{
    float frames = 1.0f;
    float seconds = 1.0f / 60.0f;
    if (sMain* main = sMain::mpInstance) {
        frames = main->getDeltaTime();
        seconds = frames / main->getFps();
        if (KxObject* game = main->castTo(&sVyrMain::DTI()))
            seconds = static_cast<sVyrMain*>(game)->getDeltaSec();
    }
    step(frames, seconds);
}

uint32_t cPad::applyLayout(uint32_t buttons) const
{
    if (mAssignment == 0)
        buttons = swapBits(swapBits(buttons, 8, 10), 9, 11);
    if (mLayoutMode == 2)
        buttons = swapBits(buttons, 0, 2);
    return buttons;
}

void cPad::readSticks(uint32_t port, int32_t mode, uint8_t flag, Values& values)
{
    const sPad::Pad& pad = sPad::mpInstance->getPad(port);
    float lx = float(pad.mLx) * kAxisScale, ly = float(pad.mLy) * kAxisScale;
    float rx = float(pad.mRx) * kAxisScale, ry = float(pad.mRy) * kAxisScale;
    if ((mode == 3 || mode == 4) && flag == 0 && std::fabs(lx) > std::fabs(rx))
        rx = lx;
    if (mode == 3 && flag != 0) {
        std::swap(lx, rx);
        std::swap(ly, ry);
    }
    const Stick left = readStick(lx, ly, 0);
    const Stick right = readStick(rx, ry, 1);
    values.dirL = left.dir;
    values.powL = left.pow;
    values.dirR = right.dir;
    values.powR = right.pow;
}

void cPad::readTriggers(uint32_t port, Values& values)
{
    const sPad::Pad& pad = sPad::mpInstance->getPad(port);
    values.trigL = readTrigger(pad.mLz);
    values.trigR = readTrigger(pad.mRz);
}

void cPad::step(float deltaFrames, float deltaSec)
{
    Values values;
    mDeviceOld = mDeviceOn;
    uint32_t device = 0;
    const bool port = mPortNo >= 0 && uint32_t(mPortNo) < kPortNum && sPad::mpInstance;
    if (mEnable) {
        if (mPadMode == MODE_RAW) {
            values.buttons = mRaw[RAW_BUTTONS];
            values.dirL = std::bit_cast<float>(mRaw[RAW_DIR_L]);
            values.dirR = std::bit_cast<float>(mRaw[RAW_DIR_R]);
            values.powL = std::bit_cast<float>(mRaw[RAW_POW_L]);
            values.powR = std::bit_cast<float>(mRaw[RAW_POW_R]);
            values.trigL = std::bit_cast<float>(mRaw[RAW_TRIGGER_L]);
            values.trigR = std::bit_cast<float>(mRaw[RAW_TRIGGER_R]);
            device = values.buttons;
        } else if (port) {
            device = sPad::mpInstance->getPad(uint32_t(mPortNo)).mOn;
            if (mPadMode == MODE_PORT_LAYOUT) {
                values.buttons = applyLayout(device);
                readSticks(uint32_t(mPortNo), mLayoutMode, mStickMode, values);
            } else {
                values.buttons = device;
                readSticks(uint32_t(mPortNo), 0, 0, values);
            }
            readTriggers(uint32_t(mPortNo), values);
        }
    }
    mDeviceOn = device;

    mOld = mOn;
    mOn = values.buttons;
    const sVyrPad* pads = sVyrPad::mpInstance;
    if ((mEnable && !mEnableOld) || (pads && pads->isInputHold())) {
        mOld = mOn;
        mDeviceOld = mDeviceOn;
    }
    mEnableOld = mEnable;

    mTrg = mOn & ~mOld;
    mRel = mOld & ~mOn;
    mDeviceTrg = mDeviceOn & ~mDeviceOld;

    mStickDirL = mStickAbsDirL = values.dirL;
    mStickDirR = mStickAbsDirR = values.dirR;
    mStickPowL = mStickAbsPowL = values.powL;
    mStickPowR = mStickAbsPowR = values.powR;
    mTriggerL = values.trigL;
    mTriggerR = values.trigR;

    mRep = 0;
    for (uint32_t n = 0; n < kButtonNum; ++n) {
        const uint32_t bit = 1u << n;
        if (mOn & bit) {
            mRepeatTimer[n] += deltaFrames;
            if (mRepeatTimer[n] >= kRepeatFirst) {
                mRep |= bit;
                mRepeatTimer[n] = kRepeatReload;
            }
            mHoldTime[n] += deltaSec;
        } else {
            mRepeatTimer[n] = 0.0f;
            mReleaseTime[n] += deltaSec;
        }
        if ((mTrg | mRel) & bit)
            mHoldTime[n] = mReleaseTime[n] = 0.0f;
    }
    mRepTrg = mRep | mTrg;
}

void cPad::setRawInput(uint32_t buttons, uint32_t dirL, uint32_t dirR, uint32_t powL, uint32_t powR, uint32_t trigL,
                       uint32_t trigR)
{
    mRaw[RAW_BUTTONS] = buttons;
    mRaw[RAW_DIR_L] = dirL;
    mRaw[RAW_DIR_R] = dirR;
    mRaw[RAW_POW_L] = powL;
    mRaw[RAW_POW_R] = powR;
    mRaw[RAW_TRIGGER_L] = trigL;
    mRaw[RAW_TRIGGER_R] = trigR;
}

void cPad::setPort(int32_t port)
{
    mPortNo = port;
    clear();
}

void cPad::clear()
{
    std::fill(std::begin(mRaw), std::end(mRaw), 0u);
    mOn = mOld = mTrg = mRel = mRep = mRepTrg = 0;
    std::fill(std::begin(mRepeatTimer), std::end(mRepeatTimer), 0.0f);
    std::fill(std::begin(mHoldTime), std::end(mHoldTime), 0.0f);
    std::fill(std::begin(mReleaseTime), std::end(mReleaseTime), 0.0f);
    mStickDirL = mStickDirR = mStickPowL = mStickPowR = mTriggerL = mTriggerR = 0.0f;
    mStickAbsDirL = mStickAbsPowL = mStickAbsDirR = mStickAbsPowR = 0.0f;
    mDeviceOn = mDeviceOld = mDeviceTrg = 0;
}

cPad::Vector2 cPad::dirToVector(float degrees, float power)
{
    const float radians = degrees / kDegrees;
    return {-std::sin(radians) * power, std::cos(radians) * power};
}
