#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/movie_audio.h"

// The film audio stream as a list of the calls it got: the holder is the
// last opener; the bytes pushed are counted.
struct RecordingMovieAudio : cMovieAudio {
    const void* holder = nullptr;
    bool canPushAnswer = true;
    std::vector<std::string> calls;
    uint32_t pushedBytes = 0;
    bool open(const void* owner, uint32_t bits) override
    {
        calls.push_back("open" + std::to_string(bits));
        holder = owner;
        return true;
    }
    void setChannels(const void*, uint32_t channels) override
    {
        calls.push_back("channels" + std::to_string(channels));
    }
    void setVolume(const void*, float) override { calls.push_back("volume"); }
    void start(const void*) override { calls.push_back("start"); }
    void stop(const void*) override { calls.push_back("stop"); }
    bool push(const void*, const void*, uint32_t bytes) override
    {
        pushedBytes += bytes;
        return true;
    }
    bool canPush(const void* owner, uint32_t) override { return owner != holder || canPushAnswer; }
    void padSilence(const void*) override { calls.push_back("pad"); }
    size_t count(const std::string& name) const { return size_t(std::count(calls.begin(), calls.end(), name)); }
};
