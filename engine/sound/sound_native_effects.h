#pragma once
#include <cstdint>
#include <mutex>

#include "engine/sound/sound_multi_band_eq.h"
#include "platform/audio/audio_engine.h"

class cSoundCompressor;
class cSoundLimiter;
class cSoundLevelMeter;
class cSoundPitchShifter;

// The effects the native system places in its voice graph around the
// sound system's own processors. Each runs on the audio thread.

// Master voice: every pass through the compressor, then the limiter.
class cSoundMasterEffect : public platform::audio::AudioEffect {
public:
    cSoundMasterEffect(cSoundCompressor* compressor, cSoundLimiter* limiter);
    void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) override;

private:
    cSoundCompressor* mpCompressor;
    cSoundLimiter* mpLimiter;
};

// EQ, zone and reverb-input submixes: one equaliser each. Parameter
// changes from other threads hold lock().
class cSoundEqEffect : public platform::audio::AudioEffect {
public:
    void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) override;
    cSoundMultiBandEQ& getEq() { return mEq; }
    std::mutex& lock() { return mLock; }

private:
    // Serialises parameter changes with processing.
    std::mutex mLock;
    cSoundMultiBandEQ mEq;
};

// Stream voices: valid buffers go to the voice's level meter unchanged.
class cSoundLevelEffect : public platform::audio::AudioEffect {
public:
    explicit cSoundLevelEffect(cSoundLevelMeter* meter) : mpMeter(meter) {}
    void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) override;

private:
    cSoundLevelMeter* mpMeter;
};

// Auxiliary submix i: its pitch shifter runs on valid buffers and while it
// is kept running; otherwise a pending output is cleared once.
class cSoundAuxEffect : public platform::audio::AudioEffect {
public:
    explicit cSoundAuxEffect(cSoundPitchShifter* shifter) : mpShifter(shifter) {}
    void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) override;

private:
    cSoundPitchShifter* mpShifter;
};
