#include "engine/sound/sound_eq_fade.h"

#include "engine/sound/sound_eq_table.h"
#include "engine/sound/sound_native_system.h"

namespace {

// What a controller starts from: the four bands at their usual
// frequencies, flat, Q 0.7071, everything off.
SoundEqValues resetValues()
{
    SoundEqValues values;
    for (uint32_t b = 0; b < 4; ++b)
        values.band[b * 3 + 2] = 0.7071f;
    return values;
}

} // namespace

void cSoundEQFade::reset()
{
    mState = Idle;
    mLengthMs = 0.0f;
    mElapsedMs = 0.0f;
    mBlock = SoundEffectBlock{};
    mBlock.kind = SoundEffectBlock::Eq;
    mBlock.eq = resetValues();
    mStart = mBlock.eq;
    for (float& rate : mRate)
        rate = 0.0f;
}

void cSoundEQFade::start(uint32_t presetId, float lengthMs)
{
    mPresetId = presetId;
    mState = StartRequested;
    mLengthMs = lengthMs;
}

void cSoundEQFade::step(const rSoundEQ* table, float frameMs, sSound::NativeSystemXAudio2* native)
{
    if (!table)
        return;
    if (mState == StartRequested) {
        mState = Fading;
        mElapsedMs = 0.0f;
        // A zero-length fade completes at the next step.
        if (!(mLengthMs > 0.0f))
            return;
        const rSoundEQ::cEQData* preset = table->findPreset(mPresetId);
        if (!preset) {
            reset();
            return;
        }
        mBlock.index = int32_t(preset->mCategory);
        sSound::NativeSystemXAudio2::ParameterRecord live;
        if (native && native->getReverbParameters(SoundEffectBlock::Eq, preset->mCategory, live)) {
            mBlock.eq.enable = live.bandMask;
            for (uint32_t b = 0; b < 4; ++b) {
                mBlock.eq.band[b * 3] = live.frequency[b];
                mBlock.eq.band[b * 3 + 1] = live.gain[b];
                mBlock.eq.band[b * 3 + 2] = live.q[b];
            }
        }
        mBlock.eq.enable = preset->mValues.enable;
        mBlock.eq.lowType = preset->mValues.lowType;
        mBlock.eq.highType = preset->mValues.highType;
        mStart = mBlock.eq;
        for (uint32_t i = 0; i < SoundEqValues::kBandValueNum; ++i)
            mRate[i] = (preset->mValues.band[i] - mStart.band[i]) / mLengthMs;
        return;
    }
    if (mState != Fading)
        return;
    mElapsedMs += frameMs;
    if (mLengthMs - mElapsedMs > 0.0f) {
        for (uint32_t i = 0; i < SoundEqValues::kBandValueNum; ++i)
            mBlock.eq.band[i] = mStart.band[i] + mRate[i] * mElapsedMs;
        if (native)
            native->applyEffectParameters(mBlock);
        return;
    }
    finish(table, native);
}

void cSoundEQFade::finish(const rSoundEQ* table, sSound::NativeSystemXAudio2* native)
{
    const rSoundEQ::cEQData* preset = table->findPreset(mPresetId);
    if (!preset) {
        reset();
        return;
    }
    mBlock.kind = SoundEffectBlock::Eq;
    mBlock.index = int32_t(preset->mCategory);
    mBlock.eq = preset->mValues;
    if (native)
        native->applyEffectParameters(mBlock);
    mState = Idle;
    mLengthMs = 0.0f;
    mElapsedMs = 0.0f;
}
