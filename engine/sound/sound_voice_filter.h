#pragma once
#include <cstdint>
#include <mutex>

#include "engine/sound/sound_biquad.h"
#include "platform/audio/audio_engine.h"

// The filter block a voice hands over: on, type 0-5, frequency (Hz), gain
// (dB) and Q, from the bank entry.
struct SoundFilterParameters {
    int32_t on = 0;
    int32_t type = 0;
    float frequency = 0.0f;
    float gain = 0.0f;
    float q = 0.0f;
};

// The per-voice filter effect of an SE voice: a one-pole low-pass (type 0)
// or a cookbook section (1 peaking, 2 low shelf, 3 high-pass, 4 high shelf,
// 5 low-pass) with the same coefficients on every channel and a history
// per channel. Blocks come from the voice's thread and are taken at the
// next pass; coefficients are computed only then.
class cSoundVoiceFilter : public platform::audio::AudioEffect {
public:
    enum Type : int32_t { OnePoleLowPass = 0, Peaking = 1, LowShelf = 2, HighPass = 3, HighShelf = 4, LowPass = 5 };

    explicit cSoundVoiceFilter(uint32_t sampleRate = platform::audio::kSampleRate, uint32_t channels = 1);

    // Back to off with a clear history for a voice of `channels`; called
    // while the effect is out of the mixer's chain.
    void reset(uint32_t channels);
    // False (nothing handed over) when the block equals the last one:
    // same on, type, gain, Q and frequency truncated to whole Hz.
    bool setParameters(const SoundFilterParameters& block);
    void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) override;

    // The section in use (type 0: b0 = 1 - c, na1 = c, the pole).
    const SoundBiquad& getCoefficients() const { return mCoef; }

private:
    void update(const SoundFilterParameters& block);

    // Guards the block handed over by the voice.
    std::mutex mParameterLock;
    SoundFilterParameters mPending;
    SoundFilterParameters mSent;
    bool mChanged = false;

    // Audio thread only.
    uint32_t mSampleRate;
    uint32_t mChannels;
    SoundFilterParameters mCurrent;
    SoundBiquad mCoef;
    float mPole = 0.0f;
    SoundBiquadHistory mHistory[platform::audio::kMaxChannels];
};
