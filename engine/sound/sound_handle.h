#pragma once
#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/sound/sound_request_ring.h"

class cResource;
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
        PAUSED_BY_STOP = 1u << 2,
        PAUSED_BY_GAME = 1u << 3,
    };
    static constexpr uint32_t kUserValueNum = 2;
    static constexpr uint32_t kChannelGainNum = 8;
    static constexpr float kMaxSend = 1.9953f; // +6 dB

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
    uint32_t mStreamStartMarker[2] = {};
    uint32_t mAuxValue = 0;
    bool mIsEffectRouted = false;

private:
    void clampValues();
};
