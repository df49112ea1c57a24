// 64 mono 16-bit voices mixed to stereo for 10 s of audio (1000 passes of
// 480 frames): our mixer through the null output against a plain scalar
// mix doing the same work (decode, linear interpolation at ratio 1, a gain
// per output channel, accumulate).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_engine.h"

using namespace platform::audio;

namespace {

constexpr uint32_t kVoices = 64;
constexpr uint32_t kPasses = 1000;
constexpr uint32_t kFrames = kPasses * kQuantumFrames;

std::vector<int16_t> makeSource(uint32_t voice)
{
    std::vector<int16_t> pcm(kFrames + 1);
    for (uint32_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = int16_t(8000.0 * std::sin(double(i) * (0.01 + 0.001 * voice)));
    }
    return pcm;
}

const std::vector<std::vector<int16_t>>& sources()
{
    static const std::vector<std::vector<int16_t>> all = [] {
        std::vector<std::vector<int16_t>> v;
        for (uint32_t i = 0; i < kVoices; ++i) {
            v.push_back(makeSource(i));
        }
        return v;
    }();
    return all;
}

float gain(uint32_t voice, uint32_t channel)
{
    return 0.01f * float(1 + (voice + channel) % 7);
}

void ourMixer(benchmark::State& state)
{
    for (auto _ : state) {
        AudioEngine engine(AudioBackend::NullManual, 2);
        AudioMasterVoice* master = engine.createMasterVoice(2);
        for (uint32_t v = 0; v < kVoices; ++v) {
            AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 1, 16});
            const float matrix[2] = {gain(v, 0), gain(v, 1)};
            voice->setOutputMatrix(master, matrix);
            const auto& pcm = sources()[v];
            voice->submitBuffer({reinterpret_cast<const uint8_t*>(pcm.data()), uint32_t(pcm.size() * 2)});
            voice->start();
        }
        engine.startEngine();
        float checksum = 0.0f;
        for (uint32_t p = 0; p < kPasses; p += 50) {
            engine.pump(50);
            const std::vector<float> out = engine.takeCapture();
            checksum += out[out.size() / 2];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVoices * kFrames);
}

void plainScalarMix(benchmark::State& state)
{
    std::vector<float> out(kQuantumFrames * 2);
    for (auto _ : state) {
        float checksum = 0.0f;
        for (uint32_t p = 0; p < kPasses; ++p) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (uint32_t v = 0; v < kVoices; ++v) {
                const int16_t* pcm = sources()[v].data() + p * kQuantumFrames;
                const float g0 = gain(v, 0), g1 = gain(v, 1);
                for (uint32_t f = 0; f < kQuantumFrames; ++f) {
                    const float a = pcm[f] * (1.0f / 32768.0f), b = pcm[f + 1] * (1.0f / 32768.0f);
                    const float s = a + (b - a) * 0.0f;
                    out[f * 2] += s * g0;
                    out[f * 2 + 1] += s * g1;
                }
            }
            checksum += out[kQuantumFrames];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVoices * kFrames);
}

} // namespace

BENCHMARK(ourMixer)->Unit(benchmark::kMillisecond);
BENCHMARK(plainScalarMix)->Unit(benchmark::kMillisecond);
