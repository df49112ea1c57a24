#pragma once
#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/sound/sound_request_ring.h"
#include "engine/sound/sound_voice_filter.h"

class cResource;
class cSoundVoice;
struct SoundSpeakerSet;
class rSoundSource;
class uModel;

// The part of a playing sound that SE and stream handles share: its
// identity (resource, number, owner) from the start request, its playback
// state, the command the next tick carries out, the pause reasons and the
// values that parameter requests set. Owned by sSound's handle tables.
class cSoundHandle {
public:
    enum State : uint32_t { FREE = 0, PLAYING = 1, PAUSED = 2, PREPARING = 3, STOPPING = 4 };
    enum Command : uint32_t { NONE = 0, START = 1, STOP = 2, PAUSE = 3, RESUME = 4, PREPARE = 5 };
    enum PauseBit : uint32_t {
        PAUSED_BY_REQUEST = 1u << 0,
        PAUSED_BY_GROUP = 1u << 1,
        PAUSED_BY_STOP = 1u << 2,
        PAUSED_BY_GAME = 1u << 3,
    };
    static constexpr uint32_t kUserValueNum = 2;
    static constexpr uint32_t kChannelGainNum = 8;
    static constexpr float kMaxSend = 1.9953f; // +6 dB
    static constexpr uint32_t kListenerNum = 4;
    enum Kind : uint32_t { SE_HANDLE = 0, STREAM_HANDLE = 1 };
    enum PositionMode : uint32_t { NOT_POSITIONED = 0, FIXED = 1, ON_JOINT = 2 };

    // Every field to its default; the table place, kind and voice stay.
    void clear();
    // Live for matching: in use and not being stopped, or about to start.
    bool isLive() const { return (state != FREE && command != STOP) || command == START || command == PREPARE; }
    // Null resource, number -1 and owner -1 in the record match anything.
    bool matches(const SoundRequestEntry& record) const;
    // Applies one parameter code of a request record, then clamps the
    // values and marks the handle changed. Codes read only at start, codes
    // of the other handle kind and out-of-range indices change nothing.
    void applyParameter(const SoundRequestEntry& record, bool isStream);

    uint32_t state = FREE;
    uint32_t command = NONE;
    uint32_t pauseBits = 0;
    cResource* resource = nullptr;
    int32_t requestNo = -1;
    intptr_t owner = -1;
    SoundRequestCallback callback = nullptr;
    uintptr_t callbackArg = 0;
    int32_t extra = 0;
    bool mIsStarted = false;
    bool mIsChanged = false;

    KxVector3 mPosition;
    KxQuaternion mOrientation;
    KxVector4 mLocalOffset;
    uModel* mpFollowModel = nullptr;
    float mVolume = 1.0f;
    float mRequestVolume = 1.0f;
    float mReverbSend = 1.0f;
    float mRequestReverbSend = 1.0f;
    float mLfeLevel = 1.0f;
    float mRequestLfeLevel = 1.0f;
    float mDirectScale = 1.0f;
    float mReverbScale = 1.0f;
    float mExtraPitchRatio = 1.0f;
    float mChannelGain[kChannelGainNum] = {1, 1, 1, 1, 1, 1, 1, 1};
    int32_t mPan = -1;
    int32_t mPitchCents = 0;
    uint32_t mListenerMask = 0;
    int32_t mUserValue[kUserValueNum] = {};
    uint32_t mStartDelayMs = 0;
    uint32_t mPriority = 64;
    uint32_t mStealOnEqual = 0;
    uint32_t mPanDepth = 100;
    int32_t mCurve[3] = {-1, -1, -1};
    int32_t mDirectionalCurve = -1;
    uint32_t mReverbGroup = 0;
    int32_t mOutputBus = -1;
    int32_t mReverbBus = -1;
    uint32_t mSecondStageSend = 0;
    float mDopplerFactor = 0.0f;
    int32_t mStreamStartSample = 0;
    // Stream start point: a value (-1 none) and its unit (0 marker id,
    // 1 a sample position whose next marker is meant, 2 marker index).
    int32_t mStartPointValue = -1;
    uint16_t mStartPointUnit = 0;
    uint32_t mAuxValue = 0;
    bool mIsEffectRouted = false;

    // Set at start from the request and its overrides.
    uint32_t mMatchMode = 0;
    int32_t mGroupKey[3] = {-1, -1, -1};
    uint32_t mInstanceLimit = 0;
    int32_t mRetriggerGuardMs = 0;
    // Larger is younger; -1 while free.
    int32_t mSerial = -1;
    uint32_t mCategory = 0;
    int32_t mChannelCount = 1;
    int32_t mLinkNo = -1;
    uint32_t mPositionMode = NOT_POSITIONED;
    int32_t mFollowJoint = -1;
    float mNearDistance = 0.0f;
    uint32_t mHandleKind = SE_HANDLE;
    // The handle's place in its table, also its voice's.
    uint32_t mIndex = 0;
    // Sound clock at the start; multimedia clock at the last pause.
    uint32_t mStartTimeMs = 0;
    uint32_t mPauseTimeMs = 0;
    // Level and pitch before the request's values: bank and envelopes.
    float mBaseLevel = 1.0f;
    float mBasePitchCents = 0.0f;
    int32_t mPanOffset = 0;
    float mExtraRatioNow = 1.0f;
    int32_t mDopplerCents = 0;
    float mFrequencyRatio = 1.0f;
    // The distance to each listener, written by the spatial pass.
    float mDistance[kListenerNum] = {};
    // Per listener and output channel, set through the accessors.
    float mListenerChannelGain[kListenerNum][kChannelGainNum] = {
        {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}};
    SoundFilterParameters mFilter;
    float mFilterBaseFrequency = 0.0f;
    // Output gains and the reverb send, from the gain computation: one row
    // of eight (the voice spreads it over its source channels), or with a
    // speaker set eight per source channel and a send per channel.
    float mMatrix[kChannelGainNum * kChannelGainNum] = {};
    float mReverbLevel = 0.0f;
    float mChannelReverb[kChannelGainNum] = {};
    // The speaker set that places each source channel as its own speaker;
    // what the spatial pass found per listener and source channel.
    const SoundSpeakerSet* mpSpeakerSet = nullptr;
    KxVector3 mChannelPosition[kListenerNum][kChannelGainNum];
    float mChannelDistance[kListenerNum][kChannelGainNum] = {};
    float mSpeakerGain[kListenerNum][kChannelGainNum] = {};
    // Counted reference on the wave the handle plays; null without one.
    rSoundSource* mpSource = nullptr;
    cSoundVoice* mpVoice = nullptr;

private:
    void clampValues();
};
