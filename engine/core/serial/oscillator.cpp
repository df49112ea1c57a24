#include "engine/core/serial/oscillator.h"

#include <cmath>

#include "engine/core/base/runtime_random.h"
#include "engine/math/sin_table.h"

namespace {
constexpr float kTwoPi = 6.28318548f;
} // namespace

KxOscillator::KxOscillator()
    : mWaveform(SINE), mDefaultValue(0.0f), mValue(0.0f), mAmplitude(1.0f), mOffset(0.0f), mFramesPerSecond(60.0f),
      mFrequency(1.0f), mTime(0.0f), mCycleDone(0)
{
    resetFlags();
    restart();
}

void KxOscillator::set(int32_t waveform, float defaultValue, float amplitude, float frequency)
{
    mAmplitude = amplitude;
    mDefaultValue = defaultValue;
    mValue = defaultValue;
    mOffset = 0.0f;
    mFramesPerSecond = 60.0f;
    mFrequency = frequency;
    mTime = 0.0f;
    resetFlags();
    if (waveform != mWaveform) {
        mWaveform = waveform;
        restart();
    }
}

void KxOscillator::setTriggerMode(bool on)
{
    mTriggerMode = on ? 1 : 0;
    if (on) {
        restart();
        mCycleDone = 1;
    }
}

void KxOscillator::resetFlags()
{
    mEnable = 1;
    mEnvMode = 0;
    mTriggerMode = 0;
    mEnvTime = 1.0f;
    mEnvTimer = 0.0f;
}

void KxOscillator::restart()
{
    mValue = mDefaultValue;
    // A frequency of 0 has no period; time stays at 0 and the signal holds still.
    mTime = mFrequency != 0.0f ? mFramesPerSecond / mFrequency : 0.0f;
    mEnvTimer = 0.0f;
    step(0.0f);
}

float KxOscillator::randomOffset() const
{
    return mAmplitude * (2.0f * float(runtimeRand()) / 32767.0f - 1.0f);
}

void KxOscillator::step(float dt)
{
    float previous = mTime / mFramesPerSecond * mFrequency;
    mTime = mTime + dt;
    float p = mTime / mFramesPerSecond * mFrequency;
    bool wrapped = false;
    if (p >= 1.0f) {
        if (mTriggerMode) {
            mCycleDone = 1;
            mTime = 0.0f;
            switch (mWaveform) {
                case SAWTOOTH:
                    mOffset = -mAmplitude;
                    break;
                case SQUARE:
                case TRIANGLE:
                    mOffset = mAmplitude;
                    break;
                case RANDOM:
                    mOffset = randomOffset();
                    break;
                default:
                    mOffset = 0.0f;
                    break;
            }
            mValue = mDefaultValue + mOffset;
            return;
        }
        // Drop whole periods, so a step longer than a period still lands inside
        // the new cycle.
        p = p - std::floor(p);
        mTime = p * mFramesPerSecond / mFrequency;
        wrapped = true;
        previous = 0.0f;
    }
    const bool passedHalf = previous <= 0.5f && p > 0.5f;

    switch (mWaveform) {
        case SAWTOOTH:
            mOffset = mAmplitude * (1.0f - 2.0f * p);
            break;
        case SQUARE:
            if (wrapped)
                mOffset = mAmplitude;
            if (passedHalf)
                mOffset = -mAmplitude;
            break;
        case TRIANGLE:
            mOffset = p < 0.5f ? mAmplitude * (1.0f - 4.0f * p) : mAmplitude * (4.0f * (p - 0.5f) - 1.0f);
            break;
        case SINE:
            mOffset = mAmplitude * sinTableSin(kTwoPi * p);
            break;
        case RANDOM:
            if (wrapped)
                mOffset = randomOffset();
            if (passedHalf)
                mOffset = randomOffset();
            break;
        default:
            mOffset = 0.0f;
            break;
    }
    mValue = mDefaultValue + mOffset;
}
