#pragma once
#include <cstdint>
#include <memory>

#include "platform/audio/audio_engine.h"

namespace platform::audio {

// Where the master voice is heard. A back end pulls passes from the engine
// (AudioEngine::renderQuantum) on its own thread, or leaves the pump to
// the caller.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Device channels as reported (the engine drives drivenDeviceChannels).
    virtual uint32_t getDeviceChannels() const = 0;
    // True when the caller pumps (AudioEngine::pump).
    virtual bool isManual() const { return false; }
    // The device went away.
    virtual bool isLost() const { return false; }
};

// Null when the back end cannot open (or for "no device"); Automatic
// falls back from SDL to the real-time null output.
std::unique_ptr<AudioOutput> createAudioOutput(AudioBackend backend, AudioEngine& engine, uint32_t nullDeviceChannels);
std::unique_ptr<AudioOutput> createSdlAudioOutput(AudioEngine& engine);
std::unique_ptr<AudioOutput> createNullAudioOutput(AudioEngine& engine, uint32_t deviceChannels, bool realTime);

} // namespace platform::audio
