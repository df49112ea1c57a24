#include "engine/sound/sound_voice_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

cSoundVoiceFilter::cSoundVoiceFilter(uint32_t sampleRate, uint32_t channels)
    : mSampleRate(sampleRate), mChannels(channels)
{}

void cSoundVoiceFilter::reset(uint32_t channels)
{
    std::lock_guard guard(mParameterLock);
    mPending = mSent = mCurrent = SoundFilterParameters{};
    mChanged = false;
    mChannels = channels;
    mCoef = SoundBiquad{};
    mPole = 0.0f;
    std::fill(std::begin(mHistory), std::end(mHistory), SoundBiquadHistory{});
}

bool cSoundVoiceFilter::setParameters(const SoundFilterParameters& block)
{
    std::lock_guard guard(mParameterLock);
    const bool same = block.on == mSent.on && block.type == mSent.type && block.gain == mSent.gain &&
                      block.q == mSent.q && int32_t(block.frequency) == int32_t(mSent.frequency);
    if (same) {
        return false;
    }
    mSent = block;
    mPending = block;
    mChanged = true;
    return true;
}

void cSoundVoiceFilter::update(const SoundFilterParameters& block)
{
    if ((block.on != 0 && mCurrent.on == 0) || block.type != mCurrent.type) {
        std::fill(std::begin(mHistory), std::end(mHistory), SoundBiquadHistory{});
    }
    mCurrent = block;
    if (block.on == 0) {
        return;
    }
    const float rate = float(mSampleRate);
    const float w = 2.0f * std::numbers::pi_v<float> * std::min(block.frequency, rate * 0.5f - 100.0f) / rate;
    switch (block.type) {
        case OnePoleLowPass: {
            const float b = 2.0f - std::cos(w);
            mPole = b - std::sqrt(b * b - 1.0f);
            mCoef = {1.0f - mPole, 0.0f, 0.0f, mPole, 0.0f};
            break;
        }
        case Peaking:
            mCoef = SoundBiquad::peaking(w, block.gain, block.q);
            break;
        case LowShelf:
            mCoef = SoundBiquad::lowShelf(w, block.gain);
            break;
        case HighPass:
            mCoef = SoundBiquad::highPass(w);
            break;
        case HighShelf:
            mCoef = SoundBiquad::highShelf(w, block.gain);
            break;
        case LowPass:
            mCoef = SoundBiquad::lowPass(w);
            break;
        default:
            break;
    }
}

void cSoundVoiceFilter::process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid)
{
    {
        std::lock_guard guard(mParameterLock);
        if (mChanged) {
            update(mPending);
            mChanged = false;
        }
    }
    if (mCurrent.on == 0 || channels != mChannels || !valid) {
        return;
    }
    for (uint32_t f = 0; f < frameCount; ++f) {
        for (uint32_t c = 0; c < channels; ++c) {
            float& s = frames[f * channels + c];
            SoundBiquadHistory& h = mHistory[c];
            if (mCurrent.type == OnePoleLowPass) {
                // y = x + c (y1 - x)
                float y = s + mPole * (h.y1 - s);
                if (y < 1e-6f && y > -1e-6f) {
                    y = 0.0f;
                }
                h.y1 = y;
                s = y;
            } else {
                s = h.step(mCoef, s);
            }
        }
    }
}
