#pragma once
#include <cstdint>

#include "engine/sound/sound_effect_parameters.h"
#include "engine/sound/sound_system.h"

class rSoundReverb;

// Moves one reverb slot's parameters and level linearly from their live
// values to a reverb preset's over a fade length, one step per game frame.
// Owned by sSound, one per reverb slot; stepped by its frame step.
class cSoundReverbFade {
public:
    enum State : int32_t { Idle = 0, StartRequested = 1, Fading = 2 };

    explicit cSoundReverbFade(uint32_t slot = 0) : mSlot(slot) { reset(); }

    void reset();
    // Asks for a fade to the preset over lengthMs; a request during a fade
    // restarts from the values reached.
    void start(uint32_t presetId, float lengthMs);
    // With no table nothing happens; native may be null (nothing is read
    // or applied then).
    void step(const rSoundReverb* table, float frameMs, sSound::NativeSystemXAudio2* native);

    State getState() const { return mState; }
    const SoundEffectBlock& getBlock() const { return mBlock; }

private:
    static constexpr uint32_t kValueNum = SoundI3DL2Parameters::kValueNum + 1; // level last

    float getValue(uint32_t i) const;
    void setValue(uint32_t i, float value);
    void readLive(sSound::NativeSystemXAudio2* native);

    uint32_t mSlot;
    uint32_t mPresetId = 0;
    State mState = Idle;
    float mLengthMs = 0.0f;
    float mElapsedMs = 0.0f;
    SoundEffectBlock mBlock;
    float mStart[kValueNum] = {};
    float mRate[kValueNum] = {};
};
