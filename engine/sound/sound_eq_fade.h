#pragma once
#include <cstdint>

#include "engine/sound/sound_effect_parameters.h"
#include "engine/sound/sound_system.h"

class rSoundEQ;

// Moves one equaliser (one per EQ index, chosen by the preset's category)
// linearly from its live values to an EQ preset's over a fade length, one
// step per game frame. Owned by sSound; stepped by its frame step.
class cSoundEQFade {
public:
    enum State : int32_t { Idle = 0, StartRequested = 1, Fading = 2 };

    cSoundEQFade() { reset(); }

    void reset();
    // Asks for a fade to the preset over lengthMs; a request during a fade
    // restarts from the values reached.
    void start(uint32_t presetId, float lengthMs);
    // With no table nothing happens; native may be null (nothing is read
    // or applied then).
    void step(const rSoundEQ* table, float frameMs, sSound::NativeSystemXAudio2* native);

    State getState() const { return mState; }
    // The block last handed over (or being built).
    const SoundEffectBlock& getBlock() const { return mBlock; }

private:
    void finish(const rSoundEQ* table, sSound::NativeSystemXAudio2* native);

    uint32_t mPresetId = 0;
    State mState = Idle;
    float mLengthMs = 0.0f;
    float mElapsedMs = 0.0f;
    SoundEffectBlock mBlock;
    SoundEqValues mStart;
    float mRate[SoundEqValues::kBandValueNum] = {};
};
