#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/sound/sound_source.h"

// Converts one stretched frame of a semitone's length back to 480 samples:
// a three-tap windowed-sinc kernel over the linearly interpolated signal.
class cSoundPitchResampler {
public:
    static constexpr uint32_t kHalfLength = 2;

    explicit cSoundPitchResampler(uint32_t inputLength, uint32_t outputLength = 480);

    uint32_t getInputLength() const { return mInputLength; }
    // outFrames[0 .. outputLength) from the last inputLength samples of
    // history[0 .. historyLength); earlier samples serve the first taps.
    void process(const float* history, uint32_t historyLength, float* outFrames) const;
    const float* getKernel() const { return mKernel; }

private:
    uint32_t mInputLength;
    uint32_t mOutputLength;
    double mStep;
    float mKernel[kHalfLength + 1] = {};
};

// Raises or lowers a mono voice by whole semitones (-12..+12) without
// changing its duration: each 480-sample frame is time-stretched by the
// pitch ratio with crossfaded, pitch-synchronous splices (the splice length
// follows the source's period table), then resampled back to 480 samples.
// Adds four frames of latency. Owned by the native system (four auxiliary
// units); processing and parameter changes take mLock.
class cSoundPitchShifter {
public:
    static constexpr uint32_t kFrameLength = 480;
    static constexpr uint32_t kInputHistory = 9 * kFrameLength;
    static constexpr uint32_t kNewestFrame = 8 * kFrameLength;
    static constexpr uint32_t kStretchHistory = 2880;
    static constexpr uint32_t kMinSplice = 192;
    static constexpr uint32_t kMaxSplice = 960;
    static constexpr uint32_t kReadStart = 4 * kFrameLength;
    static constexpr int32_t kSemitoneMin = -12;
    static constexpr int32_t kSemitoneNum = 25;

    explicit cSoundPitchShifter(uint32_t voiceNumber = 0);

    // Clamped to [-1200, 1200] and rounded to whole semitones (a remainder
    // of 50 cents or more moves away from zero); selects the resampler.
    void setPitch(int32_t cents);
    int32_t getPitch() const { return mCents; }
    uint32_t getTargetLength() const { return mTargetLength; }
    // Clears both histories, the splice state and the frame counter; the
    // source position, loop range and period table stay.
    void reset();
    // Takes a source's period table (kept by the source) and loop range and
    // the start position, then resets. False without period data.
    bool attachSource(const rSoundSource::Period* periods, uint32_t periodCount, uint32_t loopStart, uint32_t loopEnd,
                      uint32_t startPosition);
    // One frame in place (frameCount 480, one channel).
    void process(float* samples, uint32_t frameCount, uint32_t channels);
    // What the back end's effect does with a silent buffer when the unit is
    // not kept running: silence once and the counters back to the start.
    void drain(float* samples, uint32_t frameCount);

    uint32_t getSpliceLength() const { return mSpliceLength; }
    uint32_t getSourcePosition() const { return mSourcePosition; }
    uint32_t getFrameCount() const { return mFrameCounter; }
    bool isStarted() const { return mStarted.load(); }
    // Recomputes the splice length and interval at the source position.
    void computeSplice();
    std::mutex& lock() { return mLock; }
    // Set by the back end while a stream still expects output from the unit.
    void setKeepRunning(bool on) { mKeepRunning = on; }
    bool getKeepRunning() const { return mKeepRunning; }
    uint32_t getVoiceNumber() const { return mVoiceNumber; }

private:
    void stretch();
    void advanceSource(uint32_t samples);

    // Serialises the sound threads' changes with the audio thread.
    std::mutex mLock;
    std::vector<float> mInput;
    std::vector<float> mStretched;
    int32_t mCents = 0;
    uint32_t mTargetLength = kFrameLength;
    double mRatio = 1.0;
    uint32_t mSpliceLength = 0;
    float mInverseSplice = 0.0f;
    uint32_t mInterval = 0;
    double mIntervalCarry = 0.0;
    int32_t mReadPosition = kReadStart;
    uint32_t mPlainCount = 0;
    uint32_t mFadeCount = 0;
    bool mFading = false;
    uint32_t mSourcePosition = 0;
    bool mLoop = false;
    uint32_t mLoopStart = 0;
    uint32_t mLoopEnd = 0;
    const rSoundSource::Period* mpPeriods = nullptr;
    uint32_t mPeriodCount = 0;
    uint32_t mFrameCounter = 0;
    // Read by the sound threads when they pick a free unit.
    std::atomic<bool> mStarted = false;
    std::atomic<bool> mKeepRunning = false;
    uint32_t mVoiceNumber;
    std::vector<cSoundPitchResampler> mResamplers;
    const cSoundPitchResampler* mpResampler = nullptr;
};
