#pragma once
#include <cstdint>

#include "engine/render/movie_audio.h"

class sSound;

// The film audio stream on the sound system's external PCM stream, with
// the player as the stream's producer id.
class cSoundMovieAudio : public cMovieAudio {
public:
    explicit cSoundMovieAudio(sSound& sound) : mSound(sound) {}

    bool open(const void* owner, uint32_t bitsPerSample) override;
    void setChannels(const void* owner, uint32_t channels) override;
    void setVolume(const void* owner, float gain) override;
    void start(const void* owner) override;
    // Frees the stream; the player opens it again to go on.
    void stop(const void* owner) override;
    bool push(const void* owner, const void* data, uint32_t bytes) override;
    bool canPush(const void* owner, uint32_t n) override;
    void padSilence(const void* owner) override;

private:
    sSound& mSound;
};
