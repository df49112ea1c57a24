#include "engine/sound/sound_handle.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kMaxListenerMask = 15;
constexpr int32_t kMaxBus = 3;
constexpr uint32_t kReverbGroupInvalidBit = 1u << 2;
constexpr float kMaxDoppler = 40.0f;
constexpr uint32_t kMaxPriority = 127;
constexpr uint32_t kMaxPanDepth = 100;

float asFloat(uint32_t word)
{
    return std::bit_cast<float>(word);
}

} // namespace

void cSoundHandle::clear()
{
    const uint32_t index = mIndex;
    const uint32_t kind = mHandleKind;
    cSoundVoice* voice = mpVoice;
    *this = cSoundHandle{};
    mIndex = index;
    mHandleKind = kind;
    mpVoice = voice;
}

bool cSoundHandle::matches(const SoundRequestEntry& record) const
{
    return record.names(resource, requestNo, owner);
}

void cSoundHandle::applyParameter(const SoundRequestEntry& record, bool isStream)
{
    const uint32_t* w = record.payload;
    const int32_t value = int32_t(w[0]);
    const float f = asFloat(w[0]);
    switch (record.subKind) {
        case 0:
            mPosition = KxVector3(asFloat(w[0]), asFloat(w[1]), asFloat(w[2]));
            break;
        case 2:
            mVolume = f;
            break;
        case 3:
            mVolume *= f;
            break;
        case 4:
            mRequestVolume = f;
            break;
        case 5:
        case 28:
            mReverbSend = f;
            break;
        case 6:
            mReverbSend *= f;
            break;
        case 7:
            mRequestReverbSend = f;
            break;
        case 8:
            mPan = value;
            break;
        case 9:
            mPan += value;
            break;
        case 10:
            mPitchCents = value;
            break;
        case 11:
            mPitchCents += value;
            break;
        case 12:
            mListenerMask = w[0] < 32 ? 1u << w[0] : 0;
            break;
        case 14:
            mListenerMask = w[0];
            break;
        case 15:
            if (w[0] < kUserValueNum) {
                mUserValue[w[0]] = int32_t(w[1]);
            }
            break;
        case 16:
            if (!mIsStarted) {
                mStartDelayMs = w[0];
            }
            break;
        case 17:
            mDirectScale = f;
            break;
        case 18:
            mReverbScale = f;
            break;
        case 19:
            mPriority = w[0] & 0xFF;
            break;
        case 20:
            mStealOnEqual = w[0] & 0xFF;
            break;
        case 22:
            mPanDepth = w[0];
            break;
        case 24:
            mOrientation = KxQuaternion(asFloat(w[0]), asFloat(w[1]), asFloat(w[2]), asFloat(w[3]));
            break;
        case 25:
            mpFollowModel = record.model;
            break;
        case 26:
            if (isStream && !mIsStarted) {
                mStreamStartSample = value;
            }
            break;
        case 27:
            if (isStream && !mIsStarted) {
                mStartPointValue = int32_t(w[0]);
                mStartPointUnit = uint16_t(w[1] & 0xFFFF);
            }
            break;
        case 29:
            if (!isStream) {
                mExtraPitchRatio = std::exp2(f);
            }
            break;
        case 30:
            mLocalOffset = KxVector4(asFloat(w[0]), asFloat(w[1]), asFloat(w[2]), asFloat(w[3]));
            break;
        case 31:
            mCurve[0] = value;
            break;
        case 32:
            mCurve[1] = value;
            break;
        case 43:
            mCurve[2] = value;
            break;
        case 33:
            mDirectionalCurve = value;
            break;
        case 34:
            if (!mIsStarted) {
                mReverbGroup = w[0];
            }
            break;
        case 35:
            if (!mIsStarted) {
                mOutputBus = value;
            }
            break;
        case 44:
            if (!mIsStarted) {
                mReverbBus = value;
            }
            break;
        case 36:
            mVolume = asFloat(w[0]);
            mReverbSend = asFloat(w[1]);
            mLfeLevel = asFloat(w[2]);
            break;
        case 37:
            mVolume *= asFloat(w[0]);
            mReverbSend *= asFloat(w[1]);
            mLfeLevel *= asFloat(w[2]);
            break;
        case 38:
            mRequestVolume = asFloat(w[0]);
            mRequestReverbSend = asFloat(w[1]);
            mRequestLfeLevel = asFloat(w[2]);
            break;
        case 39:
            if (!mIsStarted) {
                mSecondStageSend = w[0] & 1;
            }
            break;
        case 40:
            mLfeLevel = f;
            break;
        case 41:
            mLfeLevel *= f;
            break;
        case 42:
            mRequestLfeLevel = f;
            break;
        case 45:
            mDopplerFactor = f;
            break;
        case 46:
            if (w[0] < kChannelGainNum) {
                mChannelGain[w[0]] = asFloat(w[1]);
            }
            break;
        case 47:
            if (isStream && !mIsStarted) {
                mAuxValue = w[0];
            }
            break;
        case 48:
            if (isStream && !mIsStarted) {
                mIsEffectRouted = value == 1;
            }
            break;
        case 49:
            extra = record.extra;
            break;
        default:
            break; // 13 only marks the handle; 21 and 23 are read at start
    }
    clampValues();
    mIsChanged = true;
}

void cSoundHandle::clampValues()
{
    mReverbSend = std::clamp(mReverbSend, 0.0f, kMaxSend);
    mLfeLevel = std::clamp(mLfeLevel, 0.0f, kMaxSend);
    if (mListenerMask > kMaxListenerMask) {
        mListenerMask = 0;
    }
    if (mOutputBus > kMaxBus) {
        mOutputBus = -1;
    }
    if (mReverbBus > kMaxBus) {
        mReverbBus = -1;
    }
    if (mReverbGroup & kReverbGroupInvalidBit) {
        mReverbGroup = 0;
    }
    mDopplerFactor = std::clamp(mDopplerFactor, 0.0f, kMaxDoppler);
    mPriority = std::min(mPriority, kMaxPriority);
    mStealOnEqual = mStealOnEqual != 0 ? 1 : 0;
    mPanDepth = std::min(mPanDepth, kMaxPanDepth);
}
