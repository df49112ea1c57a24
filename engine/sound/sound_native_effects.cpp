#include "engine/sound/sound_native_effects.h"

#include "engine/sound/sound_compressor.h"
#include "engine/sound/sound_level_meter.h"
#include "engine/sound/sound_pitch_shifter.h"

cSoundMasterEffect::cSoundMasterEffect(cSoundCompressor* compressor, cSoundLimiter* limiter)
    : mpCompressor(compressor), mpLimiter(limiter)
{}

void cSoundMasterEffect::process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid)
{
    // The compressor's delay line still holds sound after the input stops.
    if (!valid && !(mpCompressor && mpCompressor->isEnabled())) {
        return;
    }
    if (mpCompressor) {
        mpCompressor->process(frames, frameCount, channels);
    }
    if (mpLimiter) {
        mpLimiter->process(frames, frameCount, channels);
    }
    valid = true;
}

void cSoundEqEffect::process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid)
{
    std::lock_guard guard(mLock);
    mEq.setChannelCount(channels);
    mEq.process(frames, frameCount, valid);
}

void cSoundLevelEffect::process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid)
{
    if (valid && mpMeter) {
        mpMeter->process(frames, frameCount, channels);
    }
}

void cSoundAuxEffect::process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid)
{
    if (valid || mpShifter->getKeepRunning()) {
        mpShifter->process(frames, frameCount, channels);
        valid = true;
        return;
    }
    // The shifter's latency holds sound for four more passes; the drain
    // looks at what it holds under its lock.
    mpShifter->drain(frames, frameCount);
}
