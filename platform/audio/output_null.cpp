#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"

namespace platform::audio {

namespace {

// No device: passes are pumped by the caller (tests, tools) or paced in
// real time on a thread of its own (headless runs).
class NullAudioOutput : public AudioOutput {
public:
    NullAudioOutput(AudioEngine& engine, uint32_t channels, bool realTime) : mChannels(channels)
    {
        if (realTime) {
            mManual = false;
            mThread = std::jthread([this, &engine](std::stop_token stop) { run(engine, stop); });
        }
    }

    uint32_t getDeviceChannels() const override { return mChannels; }
    bool isManual() const override { return mManual; }

private:
    void run(AudioEngine& engine, std::stop_token stop)
    {
        std::vector<float> frames(kQuantumFrames * drivenDeviceChannels(mChannels));
        const auto period = std::chrono::microseconds(1000000ull * kQuantumFrames / kSampleRate);
        auto next = std::chrono::steady_clock::now();
        while (!stop.stop_requested()) {
            engine.renderQuantum(frames.data());
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    uint32_t mChannels;
    bool mManual = true;
    std::jthread mThread;
};

} // namespace

std::unique_ptr<AudioOutput> createNullAudioOutput(AudioEngine& engine, uint32_t deviceChannels, bool realTime)
{
    return std::make_unique<NullAudioOutput>(engine, deviceChannels, realTime);
}

} // namespace platform::audio
