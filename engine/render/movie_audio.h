#pragma once
#include <cstdint>

// The sound system's single film audio stream as the film player uses it.
// Every call names the player as owner; calls from anyone but the stream's
// holder change nothing (canPush answers true for them).
class cMovieAudio {
public:
    virtual ~cMovieAudio() = default;
    virtual bool open(const void* owner, uint32_t bitsPerSample) = 0;
    virtual void setChannels(const void* owner, uint32_t channels) = 0;
    // Linear gain.
    virtual void setVolume(const void* owner, float gain) = 0;
    virtual void start(const void* owner) = 0;
    virtual void stop(const void* owner) = 0;
    virtual bool push(const void* owner, const void* data, uint32_t bytes) = 0;
    // Fewer than n buffers queued.
    virtual bool canPush(const void* owner, uint32_t n) = 0;
    virtual void padSilence(const void* owner) = 0;
};
