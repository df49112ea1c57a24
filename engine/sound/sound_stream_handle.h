#pragma once
#include <cstdint>
#include <mutex>

#include "engine/sound/sound_handle.h"
#include "engine/sound/sound_stream_request.h"

// A playing stream (music, ambience, long speech): the common handle plus
// its stream request and the fades that move its three gains over time.
// Owned by sSound's stream table (handle i drives stream voice i); the
// update thread drives it under the sound system's update lock.
class cSoundStreamHandle : public cSoundHandle {
public:
    enum FadeMode : uint32_t { FADE_NONE = 0, FADE_IN = 1, FADE_TO = 2, FADE_OUT = 3 };
    // The set-up's modes: 5 fade in, 6 fade out and stop, 7 to the values,
    // 8 to the gains times the values, 9 to the request's levels times them.
    enum FadeRequest : uint32_t {
        REQUEST_FADE_IN = 5,
        REQUEST_FADE_OUT = 6,
        REQUEST_TO = 7,
        REQUEST_SCALE = 8,
        REQUEST_OWN = 9
    };
    static constexpr uint32_t kGainNum = 3;

    cSoundStreamHandle() { mHandleKind = STREAM_HANDLE; }
    ~cSoundStreamHandle() { holdStreamResource(nullptr); }
    cSoundStreamHandle(const cSoundStreamHandle&) = delete;
    cSoundStreamHandle& operator=(const cSoundStreamHandle&) = delete;

    // Every field to its default, the reference dropped; the table place
    // stays.
    void reset();
    // Takes a counted reference on the request table; null drops it.
    void holdStreamResource(rSoundStreamRequest* table);

    // Starts a fade of the three gains (volume, reverb send, LFE level);
    // ignored while a fade-out runs.
    void setupFade(uint32_t mode, uint32_t lengthMs, const float values[kGainNum]);
    // Moves the gains by `elapsedMs` of their fade; a fade-out reaching
    // silence asks the stop.
    void stepFade(uint32_t elapsedMs);
    bool isFadingOut() const { return mFadeMode == FADE_OUT; }
    // The request's one fade value: the length of its fades.
    uint32_t getRequestFadeMs() const;

    uint32_t mFadeMode = FADE_NONE;
    float mFadeTarget[kGainNum] = {};
    float mFadeRate[kGainNum] = {};
    uint32_t mFadeLengthMs = 0;
    uint32_t mLastUpdateMs = 0;
    // Started with a fade-in: a group resume fades in again.
    bool mIsFadeInStart = false;
    // Samples played since the start (the stream's progress).
    uint64_t mPlayedSamples = 0;
    const rSoundStreamRequest::Request* mpStreamRequest = nullptr;
    rSoundStreamRequest* mpStreamResourceRef = nullptr;

    // The feed's side, under mHandleLock. End states: 1 the decoder is to
    // be reset, 2 the handle is to be released.
    enum EndState : uint32_t { END_NONE = 0, END_RESET_DECODER = 1, END_RELEASE = 2 };
    static constexpr uint32_t kErrorFailed = 1u << 0;
    uint32_t mStartSample = 0;
    uint32_t mPlayPosition = 0;
    uint32_t mErrorFlags = 0;
    uint32_t mEndState = END_NONE;
    bool mDecoderOpen = false;
    bool mVoiceFlushed = false;
    // Guards the handle between the load thread's feed and the update
    // thread; never reset.
    std::mutex mHandleLock;

private:
    float* gain(uint32_t i);
};
