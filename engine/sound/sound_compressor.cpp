#include "engine/sound/sound_compressor.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr float kMsToFrames = 48000.0f * 0.001f;

} // namespace

float soundDbToLinear(float db)
{
    return db <= -96.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
}

cSoundCompressor::cSoundCompressor()
{
    recompute();
}

cSoundCompressor::~cSoundCompressor() = default;

void cSoundCompressor::recompute()
{
    mThresholdLinear = soundDbToLinear(mThreshold);
    mMakeUpLinear = soundDbToLinear(mMakeUpGain);
    // Never below 0: a 0-1 blend factor.
    mAttackCoef = mAttack > 0.01f ? std::max(0.0f, 1.0f - 5.0f / (mAttack * kMsToFrames)) : 0.0f;
    mReleaseCoef = mRelease > 0.01f ? 1.0f - (1.0f - mThresholdLinear) / (mRelease * kMsToFrames) : 0.0f;
    mEnvelope = mThresholdLinear;
}

void cSoundCompressor::resetState()
{
    mPosition = 0;
    mLevel = 0.0f;
    if (mpDelay) {
        std::fill_n(mpDelay.get(), kDelayFrames * kMaxChannels, 0.0f);
    }
    mCounter = 0;
    mCurrentGain = 1.0f;
    std::fill(std::begin(mGainBlock), std::end(mGainBlock), 0.0f);
}

void cSoundCompressor::setEnable(bool enable)
{
    std::lock_guard lock(mLock);
    if (enable) {
        if (!mpDelay) {
            mpDelay = std::make_unique<float[]>(kDelayFrames * kMaxChannels);
        }
    } else {
        resetState();
    }
    mEnabled = enable;
}

void cSoundCompressor::setThreshold(float db)
{
    std::lock_guard lock(mLock);
    mThreshold = std::clamp(db, -60.0f, 0.0f);
    recompute();
}

void cSoundCompressor::setRatio(float ratio)
{
    std::lock_guard lock(mLock);
    mRatio = std::clamp(ratio, 1.0f, 100.0f);
    recompute();
}

void cSoundCompressor::setAttack(float ms)
{
    std::lock_guard lock(mLock);
    mAttack = std::clamp(ms, 0.01f, 500.0f);
    recompute();
}

void cSoundCompressor::setRelease(float ms)
{
    std::lock_guard lock(mLock);
    mRelease = std::clamp(ms, 5.0f, 5000.0f);
    recompute();
}

void cSoundCompressor::setMakeUpGain(float db)
{
    std::lock_guard lock(mLock);
    mMakeUpGain = std::clamp(db, 0.0f, 40.0f);
    recompute();
}

void cSoundCompressor::process(float* frames, uint32_t frameCount, uint32_t channels)
{
    std::lock_guard lock(mLock);
    if (!mEnabled || !mpDelay || frameCount < 4 || channels == 0 || channels > kMaxChannels) {
        return;
    }
    float* delay = mpDelay.get();
    for (uint32_t group = 0; group + 4 <= frameCount; group += 4) {
        if (mPosition == 0) {
            mLevel = 0.0f;
            for (uint32_t i = 0; i < kDelayFrames * channels; ++i) {
                mLevel = std::max(mLevel, std::fabs(delay[i]));
            }
        }
        for (uint32_t f = 0; f < 4; ++f) {
            const float k = mLevel > mEnvelope ? mAttackCoef : mReleaseCoef;
            mEnvelope = (1.0f - k) * mLevel + k * mEnvelope;
            if (mCounter == 0) {
                if (mEnvelope > mThresholdLinear) {
                    const float g = 20.0f * std::log10(mThresholdLinear / mEnvelope);
                    mCurrentGain = soundDbToLinear((1.0f - 1.0f / mRatio) * g);
                } else {
                    mCurrentGain = 1.0f;
                }
            }
            mCounter = (mCounter + 1) & 7;
            std::fill_n(mGainBlock + f * channels, channels, mCurrentGain);
        }
        float* samples = frames + group * channels;
        float* line = delay + mPosition * channels;
        for (uint32_t i = 0; i < 4 * channels; ++i) {
            const float out = line[i] * mGainBlock[i] * mMakeUpLinear;
            line[i] = samples[i];
            samples[i] = out;
        }
        mPosition = (mPosition + 4) % kDelayFrames;
    }
}

cSoundLimiter::cSoundLimiter()
{
    recompute();
}

cSoundLimiter::~cSoundLimiter() = default;

void cSoundLimiter::recompute()
{
    mThresholdLinear = soundDbToLinear(mThreshold);
    mGain = soundDbToLinear(mCeiling - mThreshold);
}

void cSoundLimiter::setEnable(bool enable)
{
    std::lock_guard lock(mLock);
    mEnabled = enable;
    recompute();
}

void cSoundLimiter::setThreshold(float db)
{
    std::lock_guard lock(mLock);
    mThreshold = std::clamp(db, -60.0f, 0.0f);
    recompute();
}

void cSoundLimiter::setCeiling(float db)
{
    std::lock_guard lock(mLock);
    mCeiling = std::clamp(db, -30.0f, 0.0f);
    recompute();
}

void cSoundLimiter::process(float* frames, uint32_t frameCount, uint32_t channels)
{
    std::lock_guard lock(mLock);
    if (!mEnabled) {
        return;
    }
    const uint32_t count = frameCount * channels / 4 * 4;
    for (uint32_t i = 0; i < count; ++i) {
        frames[i] = std::clamp(frames[i], -mThresholdLinear, mThresholdLinear) * mGain;
    }
}
