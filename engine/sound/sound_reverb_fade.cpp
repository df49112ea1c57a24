#include "engine/sound/sound_reverb_fade.h"

#include "engine/sound/sound_native_system.h"
#include "engine/sound/sound_reverb_table.h"
#include "engine/sound/sound_speaker_set.h"

void cSoundReverbFade::reset()
{
    mState = Idle;
    mLengthMs = 0.0f;
    mElapsedMs = 0.0f;
    mBlock = SoundEffectBlock{};
    mBlock.kind = SoundEffectBlock::Reverb;
    mBlock.index = int32_t(mSlot);
    for (uint32_t i = 0; i < kValueNum; ++i) {
        mStart[i] = getValue(i);
        mRate[i] = 0.0f;
    }
}

void cSoundReverbFade::start(uint32_t presetId, float lengthMs)
{
    mPresetId = presetId;
    mState = StartRequested;
    mLengthMs = lengthMs;
}

float cSoundReverbFade::getValue(uint32_t i) const
{
    return i < SoundI3DL2Parameters::kValueNum ? mBlock.reverb.get(i) : mBlock.outputLevel;
}

void cSoundReverbFade::setValue(uint32_t i, float value)
{
    if (i < SoundI3DL2Parameters::kValueNum)
        mBlock.reverb.set(i, value);
    else
        mBlock.outputLevel = value;
}

void cSoundReverbFade::readLive(sSound::NativeSystemXAudio2* native)
{
    sSound::NativeSystemXAudio2::ParameterRecord live;
    if (!native || !native->getReverbParameters(SoundEffectBlock::Reverb, mSlot, live))
        return;
    const SoundReverbParameters& r = live.reverb;
    SoundI3DL2Parameters& p = mBlock.reverb;
    const float values[SoundI3DL2Parameters::kValueNum] = {r.room,
                                                           r.roomHF,
                                                           r.decayTime,
                                                           r.decayHFRatio,
                                                           r.reflections,
                                                           r.reflectionsDelay,
                                                           r.reverb,
                                                           r.reverbDelay,
                                                           r.diffusion,
                                                           r.density,
                                                           r.hfReference,
                                                           live.fixedWords[0],
                                                           live.fixedWords[1],
                                                           live.fixedWords[2]};
    for (uint32_t i = 0; i < SoundI3DL2Parameters::kValueNum; ++i)
        p.set(i, values[i]);
    mBlock.outputLevel = r.level;
}

void cSoundReverbFade::step(const rSoundReverb* table, float frameMs, sSound::NativeSystemXAudio2* native)
{
    if (!table)
        return;
    if (mState == StartRequested) {
        mState = Fading;
        mElapsedMs = 0.0f;
        if (mLengthMs > 0.0f) {
            const rSoundReverb::cSoundReverbData* preset = table->findPreset(mPresetId);
            if (!preset) {
                reset();
                return;
            }
            readLive(native);
            SoundEffectBlock target;
            target.reverb = preset->mParameters;
            target.outputLevel = soundLevelToGain(preset->mOutputLevel);
            for (uint32_t i = 0; i < kValueNum; ++i) {
                mStart[i] = getValue(i);
                const float end = i < SoundI3DL2Parameters::kValueNum ? target.reverb.get(i) : target.outputLevel;
                mRate[i] = (end - mStart[i]) / mLengthMs;
            }
            return;
        }
        // A zero-length fade completes in the frame of its start.
        readLive(native);
    }
    if (mState != Fading)
        return;
    mElapsedMs += frameMs;
    if (mLengthMs - mElapsedMs > 0.0f) {
        for (uint32_t i = 0; i < kValueNum; ++i)
            setValue(i, mStart[i] + mRate[i] * mElapsedMs);
        if (native)
            native->applyEffectParameters(mBlock);
        return;
    }
    const rSoundReverb::cSoundReverbData* preset = table->findPreset(mPresetId);
    if (!preset) {
        reset();
        return;
    }
    mBlock.kind = SoundEffectBlock::Reverb;
    mBlock.index = int32_t(mSlot);
    mBlock.reverb = preset->mParameters;
    mBlock.outputLevel = soundLevelToGain(preset->mOutputLevel);
    if (native)
        native->applyEffectParameters(mBlock);
    mState = Idle;
    mLengthMs = 0.0f;
    mElapsedMs = 0.0f;
}
