#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/audio_engine.h"

// A reverb slot's parameters in the I3DL2 form of the preset tables
// (levels in millibels, times in seconds), with the slot's level. Our
// network does not use the last three; they are kept for the slot's readers.
struct SoundReverbParameters {
    float room = -10000.0f;
    float roomHF = 0.0f;
    float decayTime = 1.0f;
    float decayHFRatio = 0.5f;
    float reflections = -10000.0f;
    float reflectionsDelay = 0.02f;
    float reverb = -10000.0f;
    float reverbDelay = 0.04f;
    float diffusion = 100.0f;
    float density = 100.0f;
    float hfReference = 5000.0f;
    float level = 1.0f;
    float earlyReflectionScaler = 100.0f;
    float lfReference = 20000.0f;
    float roomLF = -400.0f;
};

// Our reverb: an eight-line feedback-delay network whose line gains make
// the tail fall 60 dB in the decay time, with a one-pole damping per line
// for the high-frequency ratio. Runs in place on the slot's submix; new
// parameters are taken at the start of the next pass. Owned by the native
// system, one per reverb slot.
class cSoundReverb : public platform::audio::AudioEffect {
public:
    static constexpr uint32_t kLineNum = 8;
    static constexpr uint32_t kMaxPreDelayFrames = 48000 / 10;

    cSoundReverb();

    // Any thread.
    void setParameters(const SoundReverbParameters& parameters);
    SoundReverbParameters getParameters() const;

    void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) override;

private:
    void apply(const SoundReverbParameters& p);

    // Guards the pending record handed over by other threads.
    mutable std::mutex mParameterLock;
    SoundReverbParameters mPending;
    bool mChanged = true;

    // Audio thread only.
    SoundReverbParameters mCurrent;
    std::vector<float> mLine[kLineNum];
    uint32_t mPosition[kLineNum] = {};
    float mFeedback[kLineNum] = {};
    float mDampState[kLineNum] = {};
    float mDamp = 0.0f;
    float mWet = 0.0f;
    float mEarly = 0.0f;
    std::vector<float> mPreDelay;
    uint32_t mPreDelayLength = 1;
    uint32_t mPreDelayPosition = 0;
    // Sum of squares of everything in the delay lines.
    double mStoredEnergy = 0.0;
    uint32_t mQuietFrames = kMaxPreDelayFrames;
    bool mRinging = false;
};
