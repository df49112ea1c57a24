#pragma once
#include <cstdint>
#include <memory>

#include <mutex>

// The sound system's master compressor: a look-ahead design whose output is
// the input delayed by 256 frames, scaled by a gain that already follows the
// level of the block being output. Owned by sSound; the audio thread
// processes, the game thread sets parameters, both under mLock.
class cSoundCompressor {
public:
    static constexpr uint32_t kDelayFrames = 256;
    static constexpr uint32_t kMaxChannels = 8;

    cSoundCompressor();
    virtual ~cSoundCompressor();

    // The first enable allocates the delay line; a disable clears the state,
    // so enabling again starts with 256 frames of silence.
    void setEnable(bool enable);
    void setThreshold(float db);  // [-60, 0]
    void setRatio(float ratio);   // [1, 100]
    void setAttack(float ms);     // [0.01, 500]
    void setRelease(float ms);    // [5, 5000]
    void setMakeUpGain(float db); // [0, 40]
    // Whole groups of four frames; a remainder of 1-3 frames is left as is.
    void process(float* frames, uint32_t frameCount, uint32_t channels);

    bool isEnabled() const { return mEnabled; }
    float getThreshold() const { return mThreshold; }
    float getRatio() const { return mRatio; }
    float getAttack() const { return mAttack; }
    float getRelease() const { return mRelease; }
    float getMakeUpGain() const { return mMakeUpGain; }
    float getCurrentGain() const { return mCurrentGain; }

private:
    void recompute();
    void resetState();

    bool mEnabled = false;
    float mThreshold = 0.0f;
    float mRatio = 1.0f;
    float mAttack = 0.01f;
    float mRelease = 5.0f;
    float mMakeUpGain = 0.0f;
    float mThresholdLinear = 1.0f;
    float mAttackCoef = 0.0f;
    float mReleaseCoef = 0.0f;
    float mEnvelope = 1.0f;
    float mMakeUpLinear = 1.0f;
    float mLevel = 0.0f;
    std::unique_ptr<float[]> mpDelay;
    uint32_t mPosition = 0;
    uint32_t mCounter = 0;
    float mCurrentGain = 1.0f;
    float mGainBlock[4 * kMaxChannels] = {};
    // Serialises parameter changes with the processing of a whole buffer.
    std::recursive_mutex mLock;
};

// The master limiter after the compressor: a hard clip at the threshold, then
// the gain that maps the threshold onto the ceiling. Owned by sSound.
class cSoundLimiter {
public:
    cSoundLimiter();
    virtual ~cSoundLimiter();

    void setEnable(bool enable);
    void setThreshold(float db); // [-60, 0]
    void setCeiling(float db);   // [-30, 0]
    // Every complete group of four samples of frameCount x channels.
    void process(float* frames, uint32_t frameCount, uint32_t channels);

    bool isEnabled() const { return mEnabled; }

private:
    void recompute();

    bool mEnabled = false;
    float mThreshold = 0.0f;
    float mCeiling = 0.0f;
    float mThresholdLinear = 1.0f;
    float mGain = 1.0f;
    // Serialises parameter changes with processing.
    std::recursive_mutex mLock;
};

// dB to a linear factor; -96 dB or below gives 0.
float soundDbToLinear(float db);
