#include "engine/sound/sound_pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

uint32_t semitoneLength(int32_t cents)
{
    return uint32_t(std::lround(480.0 * std::pow(2.0, double(cents) / 1200.0)));
}

} // namespace

cSoundPitchResampler::cSoundPitchResampler(uint32_t inputLength, uint32_t outputLength)
    : mInputLength(inputLength), mOutputLength(outputLength), mStep(double(outputLength) / double(inputLength))
{
    // Windowed sinc with one window term (a window of 1), normalised to 1.
    double sum = 0.0;
    double kernel[kHalfLength + 1];
    for (uint32_t k = 0; k <= kHalfLength; ++k) {
        const int32_t j = std::abs(int32_t(k) - int32_t(kHalfLength / 2));
        const double x = double(j) * std::numbers::pi / mStep;
        kernel[k] = j == 0 ? 1.0 : std::sin(x) / x;
        sum += kernel[k];
    }
    for (uint32_t k = 0; k <= kHalfLength; ++k) {
        mKernel[k] = float(kernel[k] / sum);
    }
}

void cSoundPitchResampler::process(const float* history, uint32_t historyLength, float* outFrames) const
{
    const int64_t base = int64_t(historyLength) - int64_t(mInputLength);
    auto at = [&](int64_t i) { return history[std::clamp<int64_t>(base + i, 0, int64_t(historyLength) - 1)]; };
    for (uint32_t i = 0; i < mOutputLength; ++i) {
        float sum = 0.0f;
        for (uint32_t k = 0; k <= kHalfLength; ++k) {
            const double position = (double(i) + double(int32_t(k) - int32_t(kHalfLength / 2))) / mStep;
            const double whole = std::floor(position);
            const float t = float(position - whole);
            const float a = at(int64_t(whole)), b = at(int64_t(whole) + 1);
            sum += (a + (b - a) * t) * mKernel[k];
        }
        outFrames[i] = sum;
    }
}

cSoundPitchShifter::cSoundPitchShifter(uint32_t voiceNumber)
    : mInput(kInputHistory, 0.0f), mStretched(kStretchHistory, 0.0f), mVoiceNumber(voiceNumber)
{
    mResamplers.reserve(kSemitoneNum);
    for (int32_t k = kSemitoneMin; k < kSemitoneMin + kSemitoneNum; ++k) {
        mResamplers.emplace_back(semitoneLength(k * 100));
    }
    mpResampler = &mResamplers[-kSemitoneMin];
}

void cSoundPitchShifter::setPitch(int32_t cents)
{
    std::lock_guard guard(mLock);
    if (cents >= 1200) {
        cents = 1200;
    } else if (cents <= -1200) {
        cents = -1200;
    } else {
        const int32_t whole = cents / 100 * 100, rest = cents % 100;
        cents = rest >= 50 ? whole + 100 : rest <= -50 ? whole - 100 : whole;
    }
    mCents = cents;
    mTargetLength = semitoneLength(cents);
    mRatio = double(mTargetLength) / double(kFrameLength);
    mpResampler = nullptr;
    for (const cSoundPitchResampler& r : mResamplers) {
        if (r.getInputLength() == mTargetLength) {
            mpResampler = &r;
        }
    }
}

void cSoundPitchShifter::reset()
{
    std::lock_guard guard(mLock);
    std::fill(mInput.begin(), mInput.end(), 0.0f);
    std::fill(mStretched.begin(), mStretched.end(), 0.0f);
    mSpliceLength = 0;
    mInverseSplice = 0.0f;
    mInterval = 0;
    mIntervalCarry = 0.0;
    mReadPosition = kReadStart;
    mPlainCount = 0;
    mFadeCount = 0;
    mFading = false;
    mFrameCounter = 0;
}

bool cSoundPitchShifter::attachSource(const rSoundSource::Period* periods, uint32_t periodCount, uint32_t loopStart,
                                      uint32_t loopEnd, uint32_t startPosition)
{
    if (periods == nullptr || periodCount == 0) {
        return false;
    }
    {
        std::lock_guard guard(mLock);
        mpPeriods = periods;
        mPeriodCount = periodCount;
        mLoop = loopStart != 0 && loopEnd != 0;
        mLoopStart = mLoop ? loopStart : 0;
        mLoopEnd = mLoop ? loopEnd : 0;
        mSourcePosition = startPosition;
    }
    reset();
    return true;
}

void cSoundPitchShifter::computeSplice()
{
    if (mPeriodCount >= 2) {
        for (uint32_t i = 0; i + 1 < mPeriodCount; ++i) {
            if (uint32_t(mpPeriods[i].mFirst) <= mSourcePosition &&
                mSourcePosition <= uint32_t(mpPeriods[i + 1].mFirst)) {
                mSpliceLength = uint32_t(std::max(mpPeriods[i].mSecond, 0));
                break;
            }
        }
    }
    mSpliceLength = std::clamp(mSpliceLength, kMinSplice, kMaxSplice);
    mInverseSplice = 1.0f / float(mSpliceLength);
    if (mRatio == 1.0) {
        return; // unison copies straight through: no splices
    }
    // Output per cycle over source consumed is the ratio: above 1 a cycle
    // is I copied samples plus L repeated ones; below 1, I output samples
    // of which the last L skip L source samples.
    const double exact =
        (mRatio > 1.0 ? double(mSpliceLength) / (mRatio - 1.0) : double(mSpliceLength) * mRatio / (1.0 - mRatio)) +
        mIntervalCarry;
    mInterval = uint32_t(std::lround(exact));
    mIntervalCarry = exact - double(mInterval);
}

void cSoundPitchShifter::advanceSource(uint32_t samples)
{
    mSourcePosition += samples;
    if (mLoop && mSourcePosition >= mLoopEnd) {
        mSourcePosition = mLoopStart + (mSourcePosition - mLoopEnd);
    }
}

void cSoundPitchShifter::stretch()
{
    const uint32_t length = mTargetLength;
    std::copy(mStretched.begin() + length, mStretched.end(), mStretched.begin());
    float* out = mStretched.data() + kStretchHistory - length;
    const float* in = mInput.data();
    if (length == kFrameLength) {
        for (uint32_t j = 0; j < length; ++j) {
            out[j] = in[mReadPosition++];
            advanceSource(1);
        }
        return;
    }
    const bool up = mRatio > 1.0;
    // Plain samples of a cycle before its crossfade.
    const uint32_t plain = up ? mInterval : (mInterval > mSpliceLength ? mInterval - mSpliceLength : 0);
    const int32_t shift = up ? -int32_t(mSpliceLength) : int32_t(mSpliceLength);
    for (uint32_t j = 0; j < length; ++j) {
        if (!mFading && mPlainCount >= plain) {
            mFading = true;
            mFadeCount = 0;
        }
        if (!mFading) {
            out[j] = in[std::clamp<int32_t>(mReadPosition, 0, kInputHistory - 1)];
            ++mReadPosition;
            ++mPlainCount;
            advanceSource(1);
            continue;
        }
        const float w = float(mFadeCount) * mInverseSplice;
        const float a = in[std::clamp<int32_t>(mReadPosition, 0, kInputHistory - 1)];
        const float b = in[std::clamp<int32_t>(mReadPosition + shift, 0, kInputHistory - 1)];
        out[j] = a * (1.0f - w) + b * w;
        ++mReadPosition;
        advanceSource(up ? 0 : 2);
        if (++mFadeCount == mSpliceLength) {
            mReadPosition += shift;
            mFading = false;
            mPlainCount = 0;
            computeSplice();
        }
    }
}

void cSoundPitchShifter::process(float* samples, uint32_t frameCount, uint32_t channels)
{
    std::lock_guard guard(mLock);
    if (frameCount != kFrameLength || channels != 1) {
        return;
    }
    if (mFrameCounter == 0) {
        std::fill(mInput.begin(), mInput.end(), 0.0f);
        std::fill(mStretched.begin(), mStretched.end(), 0.0f);
        mStarted = true;
    }
    std::copy(mInput.begin() + kFrameLength, mInput.end(), mInput.begin());
    std::copy_n(samples, kFrameLength, mInput.begin() + kNewestFrame);
    std::fill_n(samples, kFrameLength, 0.0f);
    ++mFrameCounter;
    // The first stretch reads four frames back; after that the history's
    // shift moves the read position with it.
    if (mFrameCounter <= 4) {
        mReadPosition = kReadStart;
    } else {
        mReadPosition -= int32_t(kFrameLength);
    }
    if (mFrameCounter == 1) {
        computeSplice();
    }
    if (mFrameCounter >= 4) {
        stretch();
    }
    if (mFrameCounter >= 5 && mpResampler != nullptr) {
        mpResampler->process(mStretched.data(), kStretchHistory, samples);
    }
}

void cSoundPitchShifter::drain(float* samples, uint32_t frameCount)
{
    std::lock_guard guard(mLock);
    if (mFrameCounter != 0) {
        std::fill_n(samples, frameCount, 0.0f);
        mFrameCounter = 0;
        mStarted = false;
    }
}
