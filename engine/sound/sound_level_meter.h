#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

class cChannelLevelMeter;

// The level effect of a stream voice: feeds the voice's buffers to a channel
// meter and tells whether the mean channel level lies below a threshold, so
// the sound system can judge whether the voice is audible. Owned by the
// voice's effect.
class cSoundLevelMeter {
public:
    cSoundLevelMeter();
    virtual ~cSoundLevelMeter();

    // Enabling also stores the layout (1, 2 or 6) and resets the meter
    // before the next buffer.
    void setMode(bool enabled, uint32_t layout);
    // For valid buffers only.
    void process(const float* samples, uint32_t frames, uint32_t channels);
    // 480 when enabled, else 0.
    uint32_t getWindowLength() const;
    // threshold > the mean level of the layout's channels (> 0 dB for any
    // other layout).
    bool isBelow(float thresholdDb);

    cChannelLevelMeter* getMeter() const { return mpMeter.get(); }

private:
    // Set by the sound threads, read by the audio thread.
    std::atomic<bool> mEnabled = false;
    std::atomic<bool> mResetPending = false;
    std::atomic<uint32_t> mLayout = 0;
    std::unique_ptr<cChannelLevelMeter> mpMeter;
};
