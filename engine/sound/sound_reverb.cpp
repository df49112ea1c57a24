#include "engine/sound/sound_reverb.h"

#include <algorithm>
#include <cmath>

namespace {

// Mutually prime line lengths, 30-60 ms at 48 kHz.
constexpr uint32_t kLineLength[cSoundReverb::kLineNum] = {1433, 1601, 1867, 2053, 2251, 2399, 2617, 2797};
constexpr uint32_t kMaxPreDelay = cSoundReverb::kMaxPreDelayFrames;
// A tail quieter than this in every line is silence.
constexpr float kSilence = 1e-9f;

float millibels(float mb)
{
    return mb <= -10000.0f ? 0.0f : std::pow(10.0f, mb / 2000.0f);
}

} // namespace

cSoundReverb::cSoundReverb()
{
    for (uint32_t i = 0; i < kLineNum; ++i) {
        mLine[i].assign(kLineLength[i], 0.0f);
    }
    mPreDelay.assign(kMaxPreDelay, 0.0f);
}

void cSoundReverb::setParameters(const SoundReverbParameters& parameters)
{
    std::lock_guard guard(mParameterLock);
    mPending = parameters;
    mChanged = true;
}

SoundReverbParameters cSoundReverb::getParameters() const
{
    std::lock_guard guard(mParameterLock);
    return mPending;
}

void cSoundReverb::apply(const SoundReverbParameters& p)
{
    mCurrent = p;
    const float decay = std::max(p.decayTime, 0.1f);
    for (uint32_t i = 0; i < kLineNum; ++i) {
        // -60 dB over the decay time: g^(T * 48000 / length) = 0.001.
        mFeedback[i] = std::pow(10.0f, -3.0f * float(kLineLength[i]) / (decay * 48000.0f));
    }
    // Lower HF ratios damp more; 1 leaves the loop flat.
    mDamp = std::clamp(1.0f - std::clamp(p.decayHFRatio, 0.1f, 1.0f), 0.0f, 0.9f) * 0.5f;
    mWet = millibels(p.room) * millibels(p.reverb) * p.level;
    mEarly = millibels(p.room) * millibels(p.reflections) * p.level;
    // Preset values come from files: a delay that is not a number counts as none.
    const float preDelay = p.reflectionsDelay * 48000.0f;
    mPreDelayLength = preDelay >= 1.0f ? uint32_t(std::min(preDelay, float(kMaxPreDelay))) : 1u;
}

void cSoundReverb::process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid)
{
    {
        std::lock_guard guard(mParameterLock);
        if (mChanged) {
            apply(mPending);
            mChanged = false;
        }
    }
    if (!valid && !mRinging) {
        return;
    }
    for (uint32_t f = 0; f < frameCount; ++f) {
        float* frame = frames + f * channels;
        float in = 0.0f;
        if (valid) {
            for (uint32_t c = 0; c < channels; ++c) {
                in += frame[c];
            }
            in /= float(channels);
        }
        mQuietFrames = in != 0.0f ? 0 : mQuietFrames + 1;
        float& delayed = mPreDelay[mPreDelayPosition];
        const float early = delayed;
        delayed = in;
        mPreDelayPosition = (mPreDelayPosition + 1) % mPreDelayLength;

        float out[kLineNum];
        float stored[kLineNum];
        float sum = 0.0f;
        for (uint32_t i = 0; i < kLineNum; ++i) {
            const float v = mLine[i][mPosition[i]];
            stored[i] = v;
            mDampState[i] = v + (mDampState[i] - v) * mDamp;
            out[i] = mDampState[i];
            sum += out[i];
        }
        // Householder feedback: x - 2/N * sum, energy preserving.
        const float mix = sum * (2.0f / float(kLineNum));
        for (uint32_t i = 0; i < kLineNum; ++i) {
            const float back = (out[i] - mix) * mFeedback[i] + early;
            mLine[i][mPosition[i]] = back;
            mPosition[i] = (mPosition[i] + 1) % kLineLength[i];
            mStoredEnergy += double(back) * back - double(stored[i]) * stored[i];
        }
        for (uint32_t c = 0; c < channels; ++c) {
            float wet = 0.0f;
            for (uint32_t i = c % 2; i < kLineNum; i += 2) {
                wet += out[i];
            }
            frame[c] = wet * mWet * 0.25f + early * mEarly;
        }
    }
    // Sound still waiting in the pre-delay keeps the reverb running.
    mRinging = mStoredEnergy > kSilence || mQuietFrames < mPreDelayLength;
    if (!mRinging) {
        mStoredEnergy = 0.0;
        for (auto& line : mLine) {
            std::fill(line.begin(), line.end(), 0.0f);
        }
        std::fill(std::begin(mDampState), std::end(mDampState), 0.0f);
        std::fill(mPreDelay.begin(), mPreDelay.end(), 0.0f);
    }
    valid = true;
}
