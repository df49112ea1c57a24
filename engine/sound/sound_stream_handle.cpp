#include "engine/sound/sound_stream_handle.h"

#include <algorithm>

#include "engine/sound/sound_compressor.h"
#include "engine/sound/sound_counted_slot.h"

namespace {

using Request = rSoundStreamRequest::Request;

constexpr float kMaxGain = cSoundHandle::kMaxSend;

} // namespace

float* cSoundStreamHandle::gain(uint32_t i)
{
    return i == 0 ? &mVolume : i == 1 ? &mReverbSend : &mLfeLevel;
}

void cSoundStreamHandle::holdStreamResource(rSoundStreamRequest* table)
{
    holdCounted(mpStreamResourceRef, table);
}

void cSoundStreamHandle::reset()
{
    holdStreamResource(nullptr);
    clear();
    mFadeMode = FADE_NONE;
    std::fill(std::begin(mFadeTarget), std::end(mFadeTarget), 0.0f);
    std::fill(std::begin(mFadeRate), std::end(mFadeRate), 0.0f);
    mFadeLengthMs = 0;
    mLastUpdateMs = 0;
    mIsFadeInStart = false;
    mPlayedSamples = 0;
    mpStreamRequest = nullptr;
    mStartSample = 0;
    mPlayPosition = 0;
    mErrorFlags = 0;
    mEndState = END_NONE;
    mDecoderOpen = false;
    mVoiceFlushed = false;
}

uint32_t cSoundStreamHandle::getRequestFadeMs() const
{
    return mpStreamRequest ? uint32_t(std::max(mpStreamRequest->getS32(Request::FADE), 0)) : 0;
}

void cSoundStreamHandle::setupFade(uint32_t mode, uint32_t lengthMs, const float values[kGainNum])
{
    if (mFadeMode == FADE_OUT) {
        return;
    }
    const float length = float(lengthMs);
    mFadeLengthMs = lengthMs;
    switch (mode) {
        case REQUEST_FADE_IN:
            mFadeMode = FADE_IN;
            for (uint32_t i = 0; i < kGainNum; ++i) {
                mFadeTarget[i] = values[i];
                *gain(i) = 0.0f;
                mFadeRate[i] = lengthMs == 0 ? 1.0f : values[i] / length;
            }
            break;
        case REQUEST_FADE_OUT: {
            if (!mIsStarted) {
                command = STOP;
                return;
            }
            mFadeMode = FADE_OUT;
            const bool silent = *gain(0) == 0.0f && *gain(1) == 0.0f && *gain(2) == 0.0f;
            for (uint32_t i = 0; i < kGainNum; ++i) {
                mFadeTarget[i] = 0.0f;
                mFadeRate[i] = lengthMs == 0 || silent ? -1.0f : -*gain(i) / length;
            }
            break;
        }
        case REQUEST_TO:
        case REQUEST_SCALE:
        case REQUEST_OWN: {
            mFadeMode = FADE_TO;
            bool moving = false;
            for (uint32_t i = 0; i < kGainNum; ++i) {
                float target = values[i];
                if (mode == REQUEST_SCALE) {
                    target = *gain(i) * values[i];
                } else if (mode == REQUEST_OWN) {
                    // The request's own levels; without a request all three
                    // go to 0, unclamped.
                    static constexpr uint32_t kLevel[kGainNum] = {Request::VOLUME, Request::REVERB_SEND, Request::LFE};
                    target = mpStreamRequest && mpStreamResourceRef
                                 ? soundDbToLinear(mpStreamRequest->getF32(kLevel[i])) * values[i]
                                 : 0.0f;
                }
                if (mode != REQUEST_OWN || (mpStreamRequest && mpStreamResourceRef)) {
                    target = std::clamp(target, 0.0f, kMaxGain);
                }
                mFadeTarget[i] = target;
                mFadeRate[i] = lengthMs == 0 ? 0.0f : (target - *gain(i)) / length;
                moving = moving || mFadeRate[i] != 0.0f;
            }
            if (!moving) {
                std::fill(std::begin(mFadeRate), std::end(mFadeRate), 1.0f);
            }
            break;
        }
        default:
            break;
    }
}

void cSoundStreamHandle::stepFade(uint32_t elapsedMs)
{
    if (mFadeMode == FADE_NONE) {
        return;
    }
    bool ended = false;
    for (uint32_t i = 0; i < kGainNum; ++i) {
        float& g = *gain(i);
        g = std::clamp(g + mFadeRate[i] * float(elapsedMs), 0.0f, kMaxGain);
        if (mFadeMode == FADE_OUT) {
            ended = ended || (mFadeRate[i] < 0.0f && g <= 0.0f);
        } else {
            ended =
                ended || (mFadeRate[i] > 0.0f && g >= mFadeTarget[i]) || (mFadeRate[i] < 0.0f && g <= mFadeTarget[i]);
        }
    }
    mIsChanged = true;
    if (!ended) {
        return;
    }
    if (mFadeMode == FADE_OUT) {
        for (uint32_t i = 0; i < kGainNum; ++i) {
            *gain(i) = 0.0f;
        }
        command = STOP;
    } else {
        for (uint32_t i = 0; i < kGainNum; ++i) {
            *gain(i) = mFadeTarget[i];
        }
    }
    mFadeMode = FADE_NONE;
}
