#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio/audio_engine.h"

using namespace platform::audio;

namespace {

// Puts the same data back in the queue each time a buffer ends.
struct Requeue : AudioVoiceCallback {
    AudioSourceVoice* voice = nullptr;
    const std::vector<uint8_t>* bytes = nullptr;
    std::atomic<int> ends = 0;
    void onBufferEnd(void*) override
    {
        ++ends;
        voice->submitBuffer({bytes->data(), uint32_t(bytes->size())});
    }
};

} // namespace

// The real-time null output mixes on its own thread while two threads
// change volumes, ratios, routes and matrices.
TEST(AudioEngineConcurrency, RealTimeOutputWhileTwoThreadsChangeTheGraph)
{
    // The data and callbacks outlive the engine, whose thread reads them.
    std::vector<uint8_t> bytes(2 * 2000, 0);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i + 1] = uint8_t(i);
    }
    std::vector<Requeue> requeue(4);
    AudioEngine engine(AudioBackend::NullRealTime, 6);
    ASSERT_TRUE(engine.isReady());
    AudioMasterVoice* master = engine.createMasterVoice(6);
    AudioSubmixVoice* a = engine.createSubmixVoice(6, 0);
    AudioSubmixVoice* b = engine.createSubmixVoice(2, 1);
    std::vector<AudioSourceVoice*> voices;
    for (int i = 0; i < 4; ++i) {
        AudioSourceVoice* v = engine.createSourceVoice({SampleFormat::Pcm, 1, 16});
        requeue[i].voice = v;
        requeue[i].bytes = &bytes;
        v->setCallback(&requeue[i]);
        v->submitBuffer({bytes.data(), uint32_t(bytes.size())});
        v->start();
        voices.push_back(v);
    }
    engine.startEngine();
    std::atomic<bool> stop = false;
    std::thread routes([&] {
        for (int n = 0; !stop; ++n) {
            AudioVoice* targets[] = {n % 2 ? static_cast<AudioVoice*>(a) : b, master};
            voices[n % 4]->setOutputVoices(targets, 2);
            AudioVoice* busTarget[] = {n % 3 ? static_cast<AudioVoice*>(master) : b};
            a->setOutputVoices(busTarget, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread parameters([&] {
        for (int n = 0; !stop; ++n) {
            float matrix[8 * 8];
            for (float& m : matrix) {
                m = float(n % 7) * 0.1f;
            }
            voices[n % 4]->setVolume(float(n % 5) * 0.2f);
            voices[(n + 1) % 4]->setFrequencyRatio(0.5f + float(n % 10) * 0.15f);
            voices[(n + 2) % 4]->setOutputMatrix(master, matrix);
            b->setOutputMatrix(master, matrix);
            std::this_thread::sleep_for(std::chrono::microseconds(150));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    routes.join();
    parameters.join();
    int ends = 0;
    for (const Requeue& r : requeue) {
        ends += r.ends;
    }
    EXPECT_GT(ends, 0) << "the output thread mixed the voices";
    EXPECT_FALSE(engine.hadCriticalError());
}

// SDL's dummy audio driver stands for a device: the engine opens it, SDL's
// thread pulls passes, and closing joins it.
TEST(AudioEngineConcurrency, SdlOutputOnTheDummyDriver)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The data and callback outlive the engine, whose thread reads them.
    std::vector<uint8_t> bytes(4800, 0x10);
    Requeue requeue;
    AudioEngine engine(AudioBackend::Sdl);
    ASSERT_TRUE(engine.isReady());
    const uint32_t channels = engine.getDeviceChannels();
    EXPECT_TRUE(channels == 2 || channels == 6 || channels == 8) << channels;
    AudioMasterVoice* master = engine.createMasterVoice(channels);
    ASSERT_NE(master, nullptr);
    AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 1, 16});
    requeue.voice = voice;
    requeue.bytes = &bytes;
    voice->setCallback(&requeue);
    voice->submitBuffer({bytes.data(), uint32_t(bytes.size())});
    engine.startEngine();
    voice->start();
    for (int i = 0; i < 400 && requeue.ends < 2; ++i) {
        voice->setVolume(float(i % 3) * 0.5f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(requeue.ends, 2);
    EXPECT_FALSE(engine.hadCriticalError());
}
