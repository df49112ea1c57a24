#pragma once
#include <cstdint>

#include <mutex>

// Measures how loud a stream of interleaved f32 frames is: sums of squares
// per channel in blocks of 480 frames, a sliding window of the 30 blocks
// completed last, and on request RMS and dB levels for mono, stereo and 5.1.
// Created and owned by cSoundLevelMeter. Buffers wider than six channels are
// measured on their first six; non-finite samples count as 0.
class cChannelLevelMeter {
public:
    static constexpr uint32_t kMaxChannels = 6;
    static constexpr uint32_t kBlockFrames = 480;
    static constexpr uint32_t kRingSlots = 31;
    static constexpr float kFloorDb = -96.0f;

    cChannelLevelMeter();
    virtual ~cChannelLevelMeter();

    void reset(uint32_t channels);
    // Adds a buffer; another channel count than the last one resets first.
    void addSamples(const float* samples, uint32_t frames, uint32_t channels);
    // Recomputes the RMS values and the levels of the current layout.
    void update();

    const float* getLevelMono() const { return &mLevelMono; }
    const float* getLevelStereo() const { return mLevelStereo; }
    const float* getLevel51() const { return mLevel51; }
    uint32_t getBlockRemain() const { return mBlockRemain; }
    float getRms(uint32_t channel) const { return mRms[channel]; }

private:
    void addFrames(const float* samples, uint32_t frames);
    void advanceBlock();

    uint32_t mInputChannels = 6;
    uint32_t mChannelNum = 6;
    uint32_t mBlockIndex = 0;
    uint32_t mBlockRemain = 0;
    float mBlockSum[kRingSlots * kMaxChannels] = {};
    float mWindowSum[kMaxChannels] = {};
    float mRms[kMaxChannels] = {};
    float mLevelMono = kFloorDb;
    float mLevelStereo[2] = {kFloorDb, kFloorDb};
    float mLevel51[6] = {kFloorDb, kFloorDb, kFloorDb, kFloorDb, kFloorDb, kFloorDb};
    // Serialises reset, addSamples (audio thread) and update (querying thread).
    std::recursive_mutex mLock;
};
