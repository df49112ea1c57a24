#include "engine/sound/channel_level_meter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

float toDb(float v)
{
    return v == 0.0f ? cChannelLevelMeter::kFloorDb : 20.0f * std::log10(v);
}

} // namespace

cChannelLevelMeter::cChannelLevelMeter() = default;
cChannelLevelMeter::~cChannelLevelMeter() = default;

void cChannelLevelMeter::reset(uint32_t channels)
{
    std::lock_guard lock(mLock);
    mInputChannels = channels;
    mChannelNum = std::min(channels, kMaxChannels);
    mBlockIndex = 0;
    mBlockRemain = 0;
    std::fill(std::begin(mBlockSum), std::end(mBlockSum), 0.0f);
    std::fill(std::begin(mWindowSum), std::end(mWindowSum), 0.0f);
    std::fill(std::begin(mRms), std::end(mRms), 0.0f);
    mLevelMono = kFloorDb;
    std::fill(std::begin(mLevelStereo), std::end(mLevelStereo), kFloorDb);
    std::fill(std::begin(mLevel51), std::end(mLevel51), kFloorDb);
}

void cChannelLevelMeter::addFrames(const float* samples, uint32_t frames)
{
    float* slot = mBlockSum + mBlockIndex * mChannelNum;
    for (uint32_t f = 0; f < frames; ++f) {
        const float* frame = samples + f * mInputChannels;
        for (uint32_t c = 0; c < mChannelNum; ++c) {
            const float s = std::isfinite(frame[c]) ? frame[c] : 0.0f;
            slot[c] += s * s;
        }
    }
}

void cChannelLevelMeter::advanceBlock()
{
    for (uint32_t c = 0; c < mChannelNum; ++c) {
        mWindowSum[c] += mBlockSum[mBlockIndex * mChannelNum + c];
    }
    mBlockIndex = (mBlockIndex + 1) % kRingSlots;
    for (uint32_t c = 0; c < mChannelNum; ++c) {
        float& entry = mBlockSum[mBlockIndex * mChannelNum + c];
        mWindowSum[c] -= entry;
        entry = 0.0f;
    }
}

void cChannelLevelMeter::addSamples(const float* samples, uint32_t frames, uint32_t channels)
{
    std::lock_guard lock(mLock);
    if ((channels & 0xFF) != mInputChannels) {
        reset(channels & 0xFF);
    }
    if (mInputChannels == 0) {
        return;
    }
    if (mBlockRemain > 0) {
        if (frames < mBlockRemain) {
            addFrames(samples, frames);
            mBlockRemain -= frames;
            return;
        }
        addFrames(samples, mBlockRemain);
        samples += mBlockRemain * mInputChannels;
        frames -= mBlockRemain;
        mBlockRemain = 0;
        advanceBlock();
    }
    while (frames >= kBlockFrames) {
        addFrames(samples, kBlockFrames);
        samples += kBlockFrames * mInputChannels;
        frames -= kBlockFrames;
        advanceBlock();
    }
    if (frames > 0) {
        addFrames(samples, frames);
        mBlockRemain = kBlockFrames - frames;
    }
}

void cChannelLevelMeter::update()
{
    std::lock_guard lock(mLock);
    for (uint32_t c = 0; c < mChannelNum; ++c) {
        const float m = mWindowSum[c] * 6.9444446e-05f;
        mRms[c] = m > 0.0f ? std::sqrt(m) : 0.0f;
    }
    if (mChannelNum == 1) {
        mLevelMono = toDb(mRms[0]);
    } else if (mChannelNum == 2) {
        for (uint32_t i = 0; i < 2; ++i) {
            mLevelStereo[i] = toDb(mRms[i]);
        }
    } else if (mChannelNum == 6) {
        for (uint32_t i = 0; i < 6; ++i) {
            mLevel51[i] = toDb(mRms[i]);
        }
    }
}
