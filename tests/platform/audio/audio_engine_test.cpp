#include "platform/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/ms_adpcm_decoder.h"
#include "tests/engine/sound/ms_adpcm_encoder.h"

using namespace platform::audio;

namespace {

std::vector<uint8_t> pcmBytes(const std::vector<double>& samples, uint32_t bits)
{
    std::vector<uint8_t> out;
    const double scale = std::ldexp(1.0, int(bits) - 1);
    for (double s : samples) {
        const int64_t v = std::llround(std::clamp(s, -1.0, 1.0 - 1.0 / scale) * scale);
        for (uint32_t b = 0; b < bits / 8; ++b) {
            out.push_back(uint8_t(uint64_t(v) >> (8 * b)));
        }
    }
    return out;
}

// The value a PCM sample of `bits` stores for s, as the mixer reads it.
double quantised(double s, uint32_t bits)
{
    const double scale = std::ldexp(1.0, int(bits) - 1);
    return double(std::llround(std::clamp(s, -1.0, 1.0 - 1.0 / scale) * scale)) / scale;
}

double noise(uint32_t i, uint32_t salt)
{
    uint32_t x = i * 2654435761u ^ salt * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return double(x % 20000) / 20000.0 - 0.5;
}

struct CountingCallback : AudioVoiceCallback {
    std::vector<void*> ended;
    int streamEnds = 0;
    void onBufferEnd(void* context) override { ended.push_back(context); }
    void onStreamEnd() override { ++streamEnds; }
};

} // namespace

TEST(AudioEngine, NoDeviceIsNotReadyAndMakesNoVoices)
{
    AudioEngine engine(AudioBackend::NoDevice);
    EXPECT_FALSE(engine.isReady());
    EXPECT_EQ(engine.createMasterVoice(2), nullptr);
    EXPECT_EQ(engine.createSubmixVoice(2, 0), nullptr);
    EXPECT_EQ(engine.createSourceVoice(WaveFormat{}), nullptr);
    engine.pump(3); // nothing to pump, nothing breaks
    EXPECT_TRUE(engine.takeCapture().empty());
}

TEST(AudioEngine, DeviceChannelsStagesAndVoiceShapes)
{
    const std::pair<uint32_t, uint32_t> devices[] = {{1, 2}, {2, 2}, {4, 2}, {6, 6}, {7, 6}, {8, 8}, {12, 8}};
    for (const auto& [reported, driven] : devices) {
        AudioEngine engine(AudioBackend::NullManual, reported);
        EXPECT_EQ(engine.getDeviceChannels(), driven) << reported;
        EXPECT_EQ(engine.createMasterVoice(reported == driven ? 99 : reported), nullptr);
        ASSERT_NE(engine.createMasterVoice(driven), nullptr);
        EXPECT_EQ(engine.createMasterVoice(driven), nullptr) << "only one master";
    }

    AudioEngine engine(AudioBackend::NullManual, 6);
    engine.createMasterVoice(6);
    for (uint32_t channels : {1u, 2u, 6u, 8u}) {
        EXPECT_NE(engine.createSubmixVoice(channels, 0), nullptr) << channels;
    }
    for (uint32_t channels : {0u, 3u, 4u, 5u, 7u, 9u}) {
        EXPECT_EQ(engine.createSubmixVoice(channels, 0), nullptr) << channels;
    }
    EXPECT_EQ(engine.createSubmixVoice(2, 5), nullptr);
    AudioSubmixVoice* stage1 = engine.createSubmixVoice(2, 1);
    AudioSubmixVoice* stage3 = engine.createSubmixVoice(2, 3);
    AudioSubmixVoice* other1 = engine.createSubmixVoice(2, 1);
    AudioVoice* later[] = {stage3};
    AudioVoice* same[] = {other1};
    AudioVoice* earlier[] = {stage1};
    AudioVoice* three[] = {stage3, stage3, stage3};
    EXPECT_TRUE(stage1->setOutputVoices(later, 1));
    EXPECT_FALSE(stage1->setOutputVoices(same, 1));
    EXPECT_FALSE(stage3->setOutputVoices(earlier, 1));
    EXPECT_FALSE(stage1->setOutputVoices(three, 3));

    const WaveFormat formats[] = {{SampleFormat::Pcm, 1, 16},
                                  {SampleFormat::Pcm, 8, 24},
                                  {SampleFormat::Pcm, 2, 32},
                                  {SampleFormat::MsAdpcm, 1, 4},
                                  {SampleFormat::MsAdpcm, 2, 4},
                                  {SampleFormat::Pcm, 2, 16, 1000},
                                  {SampleFormat::MsAdpcm, 1, 4, 22050, 256},
                                  {SampleFormat::MsAdpcm, 2, 4, 48000, 512}};
    for (const WaveFormat& f : formats) {
        EXPECT_NE(engine.createSourceVoice(f), nullptr);
    }
    const WaveFormat refused[] = {{SampleFormat::Pcm, 9, 16},
                                  {SampleFormat::Pcm, 2, 8},
                                  {SampleFormat::Pcm, 0, 16},
                                  {SampleFormat::MsAdpcm, 6, 4},
                                  {SampleFormat::Pcm, 1, 16, 96000}, // above the mix rate
                                  {SampleFormat::Pcm, 1, 16, 999},
                                  {SampleFormat::MsAdpcm, 1, 4, 48000, 7}, // no room past the header
                                  {SampleFormat::MsAdpcm, 2, 4, 48000, 257},
                                  {SampleFormat::MsAdpcm, 1, 4, 48000, 8192}};
    for (const WaveFormat& f : refused) {
        EXPECT_EQ(engine.createSourceVoice(f), nullptr);
    }
}

// Two sources through two submix stages with matrices, volume changes
// between passes (ramped), against a plain double-precision mix.
TEST(AudioEngine, MixMatchesDoubleReferenceThroughStagesAndRamps)
{
    constexpr uint32_t kPasses = 4;
    constexpr uint32_t kFrames = kPasses * kQuantumFrames;
    AudioEngine engine(AudioBackend::NullManual, 6);
    AudioMasterVoice* master = engine.createMasterVoice(6);
    AudioSubmixVoice* bus = engine.createSubmixVoice(2, 0);
    AudioSubmixVoice* wide = engine.createSubmixVoice(6, 2);
    AudioSourceVoice* mono = engine.createSourceVoice({SampleFormat::Pcm, 1, 16});
    AudioSourceVoice* stereo = engine.createSourceVoice({SampleFormat::Pcm, 2, 24});
    ASSERT_TRUE(master && bus && wide && mono && stereo);

    std::vector<double> monoIn(kFrames), stereoIn(kFrames * 2);
    for (uint32_t i = 0; i < kFrames; ++i) {
        monoIn[i] = noise(i, 1);
        stereoIn[i * 2] = noise(i, 2);
        stereoIn[i * 2 + 1] = noise(i, 3);
    }
    const std::vector<uint8_t> monoBytes = pcmBytes(monoIn, 16), stereoBytes = pcmBytes(stereoIn, 24);
    ASSERT_TRUE(mono->submitBuffer({monoBytes.data(), uint32_t(monoBytes.size())}));
    ASSERT_TRUE(stereo->submitBuffer({stereoBytes.data(), uint32_t(stereoBytes.size())}));

    // mono -> bus (2) and wide (6); stereo -> wide; bus -> wide; wide -> master.
    AudioVoice* monoTargets[] = {bus, wide};
    ASSERT_TRUE(mono->setOutputVoices(monoTargets, 2));
    AudioVoice* wideTarget[] = {wide};
    ASSERT_TRUE(stereo->setOutputVoices(wideTarget, 1));
    ASSERT_TRUE(bus->setOutputVoices(wideTarget, 1));
    const float monoToBus[2] = {0.8f, 0.3f};
    const float monoToWide[6] = {0.0f, 0.0f, 0.7f, 0.0f, 0.2f, 0.1f};
    float stereoToWide[12] = {};
    stereoToWide[0 * 2 + 0] = 0.5f, stereoToWide[1 * 2 + 1] = 0.6f, stereoToWide[4 * 2 + 0] = 0.25f,
                         stereoToWide[5 * 2 + 1] = 0.35f, stereoToWide[2 * 2 + 1] = 0.1f;
    float busToWide[12] = {};
    busToWide[0 * 2 + 0] = 1.0f, busToWide[1 * 2 + 1] = 0.9f, busToWide[3 * 2 + 0] = 0.4f;
    ASSERT_TRUE(mono->setOutputMatrix(bus, monoToBus));
    ASSERT_TRUE(mono->setOutputMatrix(wide, monoToWide));
    ASSERT_TRUE(stereo->setOutputMatrix(wide, stereoToWide));
    ASSERT_TRUE(bus->setOutputMatrix(wide, busToWide));
    EXPECT_FALSE(bus->setOutputMatrix(master, busToWide)); // not a target of bus

    const float monoVolume[kPasses] = {1.0f, 0.5f, 0.5f, 1.5f};
    const float busVolume[kPasses] = {0.7f, 0.7f, 0.2f, 0.2f};
    engine.startEngine();
    mono->start();
    stereo->start();
    for (uint32_t p = 0; p < kPasses; ++p) {
        mono->setVolume(monoVolume[p]);
        bus->setVolume(busVolume[p]);
        engine.pump(1);
    }
    const std::vector<float> out = engine.takeCapture();
    ASSERT_EQ(out.size(), size_t(kFrames) * 6);

    auto ramp = [](const float* volumes, uint32_t pass, uint32_t frame) {
        const double from = pass == 0 ? volumes[0] : volumes[pass - 1];
        return from + (double(volumes[pass]) - from) * double(frame + 1) / kQuantumFrames;
    };
    double worst = 0.0;
    for (uint32_t i = 0; i < kFrames; ++i) {
        const uint32_t pass = i / kQuantumFrames, f = i % kQuantumFrames;
        const double m = quantised(monoIn[i], 16) * ramp(monoVolume, pass, f);
        const double l = quantised(stereoIn[i * 2], 24), r = quantised(stereoIn[i * 2 + 1], 24);
        const double busOut[2] = {m * monoToBus[0] * ramp(busVolume, pass, f),
                                  m * monoToBus[1] * ramp(busVolume, pass, f)};
        for (uint32_t d = 0; d < 6; ++d) {
            const double want = m * monoToWide[d] + l * stereoToWide[d * 2] + r * stereoToWide[d * 2 + 1] +
                                busOut[0] * busToWide[d * 2] + busOut[1] * busToWide[d * 2 + 1];
            worst = std::max(worst, std::fabs(want - out[i * 6 + d]));
        }
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(AudioEngine, ResamplingMatchesLinearReferenceAndFollowsCents)
{
    constexpr uint32_t kSource = 4000;
    std::vector<double> tone(kSource);
    for (uint32_t i = 0; i < kSource; ++i) {
        tone[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kSampleRate);
    }
    const std::vector<uint8_t> bytes = pcmBytes(tone, 32);
    struct Case {
        double cents;
        uint32_t rate; // of the data; the step is the ratio times rate / 48000
    };
    const Case cases[] = {{-1200.0, kSampleRate}, {-350.0, kSampleRate}, {0.0, kSampleRate}, {700.0, kSampleRate},
                          {1200.0, kSampleRate},  {0.0, 24000},          {700.0, 22050},     {1200.0, 32000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        SCOPED_TRACE(c.rate);
        const double cents = c.cents;
        AudioEngine engine(AudioBackend::NullManual, 2);
        engine.createMasterVoice(2);
        AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 1, 32, c.rate});
        ASSERT_TRUE(voice->submitBuffer({bytes.data(), uint32_t(bytes.size())}));
        const float ratio = float(std::pow(2.0, cents / 1200.0));
        voice->setFrequencyRatio(ratio);
        engine.startEngine();
        voice->start();
        engine.pump(3);
        const std::vector<float> out = engine.takeCapture();
        std::vector<double> reference;
        double position = 0.0;
        for (uint32_t i = 0; i < 3 * kQuantumFrames; ++i) {
            const uint32_t k = uint32_t(position);
            const double t = position - k;
            const double a = k < kSource ? quantised(tone[k], 32) : 0.0;
            const double b = k + 1 < kSource ? quantised(tone[k + 1], 32) : 0.0;
            reference.push_back(a + (b - a) * t);
            position += double(ratio) * c.rate / kSampleRate;
        }
        int crossings = 0;
        for (uint32_t i = 0; i < reference.size(); ++i) {
            ASSERT_NEAR(out[i * 2], reference[i], 1e-5) << i;
            ASSERT_EQ(out[i * 2], out[i * 2 + 1]); // mono to both channels
            crossings += i > 0 && (out[(i - 1) * 2] < 0.0f) != (out[i * 2] < 0.0f);
        }
        // 1000 Hz over 30 ms is 30 periods, 60 crossings, times the step.
        EXPECT_NEAR(crossings, 60.0 * ratio * c.rate / kSampleRate, 2.0);
    }
}

TEST(AudioEngine, LoopingAdpcmPlaysGaplesslyAndOneShotFinishes)
{
    // Three blocks of a tone; the loop covers blocks 1-2.
    std::vector<int16_t> pcm(3 * 128);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = int16_t(12000.0 * std::sin(2.0 * std::numbers::pi * double(i) / 64.0));
    }
    const std::vector<uint8_t> blocks = msadpcm::encode(pcm, 1, 70);
    ASSERT_EQ(blocks.size(), 3u * 70u);
    std::vector<int16_t> decoded(3 * 128);
    for (uint32_t b = 0; b < 3; ++b) {
        ASSERT_TRUE(MsAdpcm::decodeBlock(blocks.data() + b * 70, 70, 1, decoded.data() + b * 128));
    }

    AudioEngine engine(AudioBackend::NullManual, 2);
    engine.createMasterVoice(2);
    AudioSourceVoice* looped = engine.createSourceVoice({SampleFormat::MsAdpcm, 1, 4});
    AudioBuffer buffer{blocks.data(), uint32_t(blocks.size())};
    buffer.loopBegin = 128;
    buffer.loopLength = 256;
    buffer.loopCount = kLoopInfinite;
    ASSERT_TRUE(looped->submitBuffer(buffer));
    engine.startEngine();
    looped->start();
    engine.pump(4);
    const std::vector<float> out = engine.takeCapture();
    for (uint32_t i = 0; i < 4 * kQuantumFrames; ++i) {
        const uint32_t source = i < 384 ? i : 128 + (i - 128) % 256;
        ASSERT_EQ(out[i * 2], float(decoded[source]) / 32768.0f) << i;
    }
    EXPECT_EQ(looped->getState().buffersQueued, 1u);

    AudioEngine oneShotEngine(AudioBackend::NullManual, 2);
    oneShotEngine.createMasterVoice(2);
    AudioSourceVoice* oneShot = oneShotEngine.createSourceVoice({SampleFormat::MsAdpcm, 1, 4});
    CountingCallback callback;
    oneShot->setCallback(&callback);
    AudioBuffer once{blocks.data(), uint32_t(blocks.size())};
    once.endOfStream = true;
    once.context = &callback;
    ASSERT_TRUE(oneShot->submitBuffer(once));
    oneShotEngine.startEngine();
    oneShot->start();
    oneShotEngine.pump(2);
    const std::vector<float> played = oneShotEngine.takeCapture();
    for (uint32_t i = 0; i < 2 * kQuantumFrames; ++i) {
        ASSERT_EQ(played[i * 2], i < 384 ? float(decoded[i]) / 32768.0f : 0.0f) << i;
    }
    EXPECT_EQ(callback.ended, std::vector<void*>{&callback});
    EXPECT_EQ(callback.streamEnds, 1);
    EXPECT_EQ(oneShot->getState().buffersQueued, 0u);
    EXPECT_EQ(oneShot->getState().samplesPlayed, 0u); // restarted by the end of stream

    // Blocks of another size play sample for sample as well.
    const std::vector<uint8_t> wide = msadpcm::encode(std::vector<int16_t>(pcm.begin(), pcm.end()), 1, 256);
    AudioEngine wideEngine(AudioBackend::NullManual, 2);
    wideEngine.createMasterVoice(2);
    AudioSourceVoice* wideVoice = wideEngine.createSourceVoice({SampleFormat::MsAdpcm, 1, 4, kSampleRate, 256});
    ASSERT_NE(wideVoice, nullptr);
    std::vector<int16_t> wideDecoded(500);
    ASSERT_TRUE(MsAdpcm::decodeBlock(wide.data(), 256, 1, wideDecoded.data()));
    ASSERT_TRUE(wideVoice->submitBuffer({wide.data(), 256}));
    wideEngine.startEngine();
    wideVoice->start();
    wideEngine.pump(2);
    const std::vector<float> widePlayed = wideEngine.takeCapture();
    for (uint32_t i = 0; i < 2 * kQuantumFrames; ++i) {
        ASSERT_EQ(widePlayed[i * 2], i < 500 ? float(wideDecoded[i]) / 32768.0f : 0.0f) << i;
    }
}

TEST(AudioEngine, BufferQueueRangesCountsAndRefusals)
{
    AudioEngine engine(AudioBackend::NullManual, 2);
    engine.createMasterVoice(2);
    AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 1, 16});
    std::vector<double> ramp(1000);
    for (uint32_t i = 0; i < 1000; ++i) {
        ramp[i] = double(i) / 2048.0;
    }
    const std::vector<uint8_t> bytes = pcmBytes(ramp, 16);
    const uint32_t size = uint32_t(bytes.size());
    struct Refused {
        AudioBuffer buffer;
        const char* why;
    };
    const Refused refused[] = {
        {{nullptr, size}, "no data"},
        {{bytes.data(), 1}, "less than a frame"},
        {{bytes.data(), size, 1000}, "play begin past the end"},
        {{bytes.data(), size, 900, 101}, "play range past the end"},
        {{bytes.data(), size, 0, 500, 400, 200, 1}, "loop past the play range"},
        {{bytes.data(), size, 0, 0, 300, 0, 0}, nullptr},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(voice->submitBuffer(r.buffer), r.why == nullptr) << (r.why ? r.why : "accepted");
    }
    voice->flush(); // nothing plays yet: everything goes
    EXPECT_EQ(voice->getState().buffersQueued, 0u);
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(voice->submitBuffer({bytes.data(), size, 0, 10}));
    }
    EXPECT_FALSE(voice->submitBuffer({bytes.data(), size})) << "queue full";
    voice->flush();

    // Play range 100-399, then a second buffer; samples played counts both
    // and restarts after the end-of-stream one.
    CountingCallback callback;
    voice->setCallback(&callback);
    int first = 1, second = 2;
    ASSERT_TRUE(voice->submitBuffer({bytes.data(), size, 100, 300, 0, 0, 0, false, &first}));
    ASSERT_TRUE(voice->submitBuffer({bytes.data(), size, 0, 50, 0, 0, 0, true, &second}));
    engine.startEngine();
    voice->start();
    engine.pump(1);
    const std::vector<float> out = engine.takeCapture();
    for (uint32_t i = 0; i < 300; ++i) {
        ASSERT_EQ(out[i * 2], float(100 + i) / 2048.0f) << i;
    }
    for (uint32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(out[(300 + i) * 2], float(i) / 2048.0f) << i;
    }
    EXPECT_EQ(out[350 * 2], 0.0f);
    EXPECT_EQ(callback.ended, (std::vector<void*>{&first, &second}));
    EXPECT_EQ(voice->getState().samplesPlayed, 0u);
}

namespace {

// A tail: produces a constant for a few passes after its input stops.
struct TailEffect : AudioEffect {
    int tail = 0;
    std::vector<bool> seen;
    void process(float* frames, uint32_t frameCount, uint32_t channels, bool& valid) override
    {
        seen.push_back(valid);
        if (valid) {
            tail = 2;
            return;
        }
        if (tail > 0) {
            --tail;
            std::fill_n(frames, frameCount * channels, 0.25f);
            valid = true;
        }
    }
};

} // namespace

TEST(AudioEngine, EffectsSeeValidityAndMayProduceATail)
{
    AudioEngine engine(AudioBackend::NullManual, 2);
    engine.createMasterVoice(2);
    AudioSubmixVoice* bus = engine.createSubmixVoice(2, 0);
    TailEffect effect;
    bus->setEffect(&effect);
    AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 2, 16});
    AudioVoice* target[] = {bus};
    voice->setOutputVoices(target, 1);
    const std::vector<uint8_t> bytes = pcmBytes(std::vector<double>(2 * 2 * kQuantumFrames, 0.5), 16);
    voice->submitBuffer({bytes.data(), uint32_t(bytes.size())});
    engine.startEngine();
    engine.pump(1); // not started: silent input
    voice->start();
    engine.pump(4);
    EXPECT_EQ(effect.seen, (std::vector<bool>{false, true, true, false, false}));
    const std::vector<float> out = engine.takeCapture();
    EXPECT_EQ(out[kQuantumFrames * 2], 0.5f);
    EXPECT_EQ(out[3 * kQuantumFrames * 2], 0.25f);
    EXPECT_EQ(out[4 * kQuantumFrames * 2], 0.25f);

    // A stopped engine renders silence and keeps voices where they are.
    engine.stopEngine();
    engine.pump(1);
    EXPECT_EQ(engine.takeCapture(), std::vector<float>(kQuantumFrames * 2, 0.0f));
    engine.destroyVoice(bus); // the source no longer sends anywhere
    engine.startEngine();
    engine.pump(1);
    EXPECT_EQ(engine.takeCapture(), std::vector<float>(kQuantumFrames * 2, 0.0f));
}
