#pragma once
#include <cstdint>
#include <mutex>

#include "engine/sound/sound_handle.h"

// The handle of the external PCM stream (film playback, voice chat): a
// handle record whose owner is the producer's id, bound to the driver's
// single PCM voice. Owned by sSound; every operation holds mLock.
class cSoundExternalHandle : public cSoundHandle {
public:
    static constexpr int32_t kSampleRate = 48000;

    cSoundExternalHandle() { reset(); }

    // Free: no owner, 16 bits, 48 kHz, category 1, no voice.
    void reset();

    int32_t bitsPerSample = 16;
    int32_t sampleRate = kSampleRate;
    // Serialises the producers against the driver tick.
    std::mutex mLock;
};
