#include "engine/sound/sound_native_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/sound/sound_compressor.h"
#include "engine/sound/sound_pitch_shifter.h"

using namespace platform::audio;
using Native = sSound::NativeSystemXAudio2;

namespace {

Native::Config nullConfig(uint32_t internal, uint32_t device, uint32_t reverbChannels = 1)
{
    Native::Config config;
    config.outputChannels = internal;
    config.reverbChannels = reverbChannels;
    config.backend = AudioBackend::NullManual;
    config.nullDeviceChannels = device;
    return config;
}

std::vector<uint8_t> floatFrameAsPcm32(const std::vector<float>& frame)
{
    std::vector<uint8_t> bytes;
    for (float v : frame) {
        const int32_t s = int32_t(std::lround(double(v) * 2147483648.0));
        for (int b = 0; b < 4; ++b) {
            bytes.push_back(uint8_t(uint32_t(s) >> (8 * b)));
        }
    }
    return bytes;
}

} // namespace

// One impulse per internal channel straight into the final mix; what
// reaches each device channel is one column of the output matrix.
TEST(SoundNativeSystem, OutputMatrixTablePerInternalAndDeviceChannels)
{
    const float gains[6] = {0.11f, 0.13f, 0.17f, 0.19f, 0.23f, 0.29f};
    const float c = gains[0], l = gains[1], sL = gains[2], sR = gains[3], eL = gains[4], eR = gains[5];
    using Entry = std::tuple<uint32_t, uint32_t, float>; // destination, source, level
    struct Case {
        uint32_t internal, device;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {6, 2, {{0, 0, 1}, {0, 2, c}, {0, 3, l}, {0, 4, sL}, {1, 1, 1}, {1, 2, c}, {1, 3, l}, {1, 5, sR}}},
        {6, 6, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}}},
        {6, 8, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, eL}, {5, 5, eR}, {6, 4, sL}, {7, 5, sR}}},
        {8,
         2,
         {{0, 0, 1},
          {0, 2, c},
          {0, 3, l},
          {0, 6, sL},
          {0, 4, eL},
          {1, 1, 1},
          {1, 2, c},
          {1, 3, l},
          {1, 7, sR},
          {1, 5, eR}}},
        {8, 6, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 6, sL}, {4, 4, eL}, {5, 7, sR}, {5, 5, eR}}},
        {8, 8, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 6, 1}, {5, 7, 1}, {6, 4, 1}, {7, 5, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.internal << " -> " << k.device);
        Native native(nullConfig(k.internal, k.device));
        ASSERT_TRUE(native.initialise());
        ASSERT_EQ(native.getDeviceChannelNum(), k.device);
        native.rebuildOutputMatrix(gains);
        AudioEngine& engine = *native.getEngine();
        for (uint32_t s = 0; s < k.internal; ++s) {
            AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, k.internal, 32});
            AudioVoice* target = native.getFinalMix();
            ASSERT_TRUE(voice->setOutputVoices(&target, 1));
            std::vector<float> frame(k.internal, 0.0f);
            frame[s] = 0.5f;
            const std::vector<uint8_t> bytes = floatFrameAsPcm32(frame);
            ASSERT_TRUE(voice->submitBuffer({bytes.data(), uint32_t(bytes.size())}));
            voice->start();
            engine.pump(1);
            const std::vector<float> out = engine.takeCapture();
            for (uint32_t d = 0; d < k.device; ++d) {
                float want = 0.0f;
                for (const auto& [ed, es, level] : k.entries) {
                    if (ed == d && es == s) {
                        want = level;
                    }
                }
                EXPECT_NEAR(out[d], 0.5f * want, 1e-7) << "destination " << d << " source " << s;
            }
            engine.destroyVoice(voice);
        }
    }
}

TEST(SoundNativeSystem, GraphStagesChannelsAndReverbSlotsOnDemand)
{
    for (const auto& [internal, reverb, device] : {std::tuple{6u, 1u, 2u}, {8u, 2u, 7u}, {6u, 2u, 8u}}) {
        SCOPED_TRACE(testing::Message() << internal << " internal, " << reverb << " reverb, device " << device);
        Native native(nullConfig(internal, device, reverb));
        ASSERT_TRUE(native.initialise());
        EXPECT_EQ(native.getDeviceChannelNum(), device == 7 ? 6u : device);
        EXPECT_EQ(native.getMasteringVoice()->getChannels(), native.getDeviceChannelNum());
        EXPECT_EQ(native.getFinalMix()->getChannels(), internal);
        EXPECT_EQ(native.getFinalMix()->getStage(), 4);
        EXPECT_EQ(native.getEqMix()->getStage(), 3);
        for (uint32_t z = 0; z < 4; ++z) {
            EXPECT_EQ(native.getZoneMix(z)->getStage(), 2);
            EXPECT_EQ(native.getZoneMix(z)->getChannels(), internal);
        }
        EXPECT_EQ(native.getReverbMix(0)->getChannels(), reverb);
        EXPECT_EQ(native.getReverbMix(0)->getStage(), 2);
        EXPECT_EQ(native.getReverbInput(0, 3)->getStage(), 1);
        EXPECT_EQ(native.getReverbState(0), 0);
        for (uint32_t s = 1; s < 4; ++s) {
            EXPECT_EQ(native.getReverbState(s), -1);
            EXPECT_EQ(native.getReverbMix(s), nullptr);
        }
        EXPECT_EQ(native.getReverbState(4), -1);
        Native::ParameterRecord record;
        EXPECT_FALSE(native.getReverbParameters(0, 2, record));
        ASSERT_TRUE(native.createReverbSlot(2));
        EXPECT_EQ(native.getReverbState(2), 0);
        ASSERT_TRUE(native.getReverbParameters(0, 2, record));
        EXPECT_EQ(record.reverb.room, -10000.0f);
        EXPECT_EQ(record.fixedWords[2], -400.0f);
        EXPECT_TRUE(native.getReverbParameters(1, 8, record));
        EXPECT_FALSE(native.getReverbParameters(1, 9, record));
        EXPECT_FALSE(native.getReverbParameters(2, 0, record));

        // Reverb routing: bus -1 the slot's submix, bus b its input b.
        EXPECT_EQ(native.getReverbTarget(2, -1), native.getReverbMix(2));
        EXPECT_EQ(native.getReverbTarget(2, 1), native.getReverbInput(2, 1));
        EXPECT_EQ(native.getReverbTarget(1, -1), nullptr);
        EXPECT_EQ(native.getReverbTarget(0, 4), nullptr);

        // Slot matrix: output c fed by reverb channel c mod R.
        float matrix[16];
        ASSERT_TRUE(native.getReverbMix(2)->getOutputMatrix(native.getEqMix(), matrix));
        const float g = internal == 6 ? 1.0f : 0.8164966f;
        const float defaults[8] = {1, 1, 0, 0, 1, 1, 1, 1};
        for (uint32_t out = 0; out < internal; ++out) {
            for (uint32_t r = 0; r < reverb; ++r) {
                EXPECT_FLOAT_EQ(matrix[out * reverb + r], r == out % reverb ? defaults[out] * g : 0.0f);
            }
        }
        native.setReverbChannel(2, 2, true); // centre is never switched
        native.setReverbChannel(2, 4, false);
        EXPECT_FALSE(native.isChannelEnabled(2, 2));
        EXPECT_FALSE(native.isChannelEnabled(2, 4));
        EXPECT_TRUE(native.isChannelEnabled(2, 5));
        EXPECT_FALSE(native.isChannelEnabled(4, 0));
        ASSERT_TRUE(native.getReverbMix(2)->getOutputMatrix(native.getEqMix(), matrix));
        EXPECT_EQ(matrix[4 * reverb + 4 % reverb], 0.0f);
        EXPECT_EQ(matrix[2 * reverb + 2 % reverb], 0.0f);
    }
}

TEST(SoundNativeSystem, NoDeviceRunsSilentAndThresholdReadsInDecibels)
{
    Native::Config config = nullConfig(6, 2);
    config.backend = AudioBackend::NoDevice;
    Native native(config);
    EXPECT_FALSE(native.initialise());
    EXPECT_FALSE(native.isReady());
    EXPECT_EQ(native.getFinalMix(), nullptr);
    EXPECT_FALSE(native.createReverbSlot(1));
    EXPECT_EQ(native.getReverbState(0), -1);
    const float gains[6] = {};
    native.rebuildOutputMatrix(gains); // nothing to rebuild, nothing breaks

    EXPECT_EQ(native.getSilentDetectThreshold(), -96.0f);
    native.setSilentDetectThreshold(-40.0f);
    EXPECT_NEAR(native.getSilentDetectThreshold(), -40.0f, 1e-4);
    native.setSilentDetectThreshold(-96.0f);
    EXPECT_EQ(native.getSilentDetectThreshold(), -96.0f);
    native.setSilentDetectThreshold(-120.0f);
    EXPECT_EQ(native.getSilentDetectThreshold(), -96.0f);
    native.shutdownEngine();
    native.shutdownEngine();
}

// Reverb slots are independent: sound fed to a silent slot stays silent,
// the same sound fed to a loud slot rings.
TEST(SoundNativeSystem, ReverbSlotsAreIndependent)
{
    Native native(nullConfig(6, 6));
    ASSERT_TRUE(native.initialise());
    ASSERT_TRUE(native.createReverbSlot(1));
    SoundReverbParameters loud;
    loud.room = 0.0f;
    loud.reverb = 0.0f;
    native.setReverbParameters(1, loud);
    AudioEngine& engine = *native.getEngine();
    const std::vector<uint8_t> click = floatFrameAsPcm32({0.5f});
    for (uint32_t slot : {0u, 1u}) {
        AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 1, 32});
        AudioVoice* target = native.getReverbTarget(slot, 0);
        ASSERT_TRUE(voice->setOutputVoices(&target, 1));
        voice->submitBuffer({click.data(), uint32_t(click.size())});
        voice->start();
        engine.pump(20);
        const std::vector<float> out = engine.takeCapture();
        double energy = 0.0;
        for (float v : out) {
            energy += double(v) * v;
        }
        if (slot == 0) {
            EXPECT_EQ(energy, 0.0);
        } else {
            EXPECT_GT(energy, 1e-6);
        }
        engine.destroyVoice(voice);
    }
}

TEST(SoundNativeSystem, AuxiliaryUnitsAreMadeAssignedAndShiftTheirSubmix)
{
    Native native(nullConfig(6, 2));
    ASSERT_TRUE(native.initialise());
    EXPECT_EQ(native.getAuxUnit(0), nullptr);
    auto shiftBy = [](int32_t cents) {
        auto stream = std::make_unique<cSoundStreamHandle>();
        stream->mAuxValue = uint32_t(cents);
        return stream;
    };
    EXPECT_EQ(native.assignAuxUnit(*shiftBy(300)), -1) << "not enabled";
    EXPECT_TRUE(native.enableAuxUnits(true));
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_NE(native.getAuxUnit(i), nullptr);
        EXPECT_EQ(native.getAuxUnit(i)->getVoiceNumber(), i);
        EXPECT_EQ(native.getAuxMix(i)->getChannels(), 1u);
        EXPECT_EQ(native.getAuxMix(i)->getStage(), 0);
    }
    EXPECT_EQ(native.getAuxUnit(4), nullptr);
    EXPECT_EQ(native.assignAuxUnit(*shiftBy(0)), -1) << "no auxiliary value";
    EXPECT_EQ(native.assignAuxUnit(*shiftBy(300)), 0);
    EXPECT_EQ(native.getAuxUnit(0)->getPitch(), 300);
    EXPECT_EQ(native.assignAuxUnit(*shiftBy(-200)), 1);
    EXPECT_EQ(native.getAuxUnit(1)->getPitch(), -200);
    native.freeAuxUnit(0);
    EXPECT_EQ(native.assignAuxUnit(*shiftBy(100)), 0);
    native.getAuxUnit(0)->setPitch(0);
    EXPECT_FALSE(native.attachAuxSource(0, nullptr, 0, 0, 0, 0)) << "no period data";
    const rSoundSource::Period periods[] = {{0, 480}, {100000, 480}};
    EXPECT_TRUE(native.attachAuxSource(0, periods, 2, 0, 0, 0));

    // A mono voice through unit 0 at unison comes out four passes late
    // while the unit is kept running past the end of its input.
    native.getAuxUnit(0)->setKeepRunning(true);
    AudioEngine& engine = *native.getEngine();
    AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 1, 32});
    AudioVoice* aux = native.getAuxMix(0);
    ASSERT_TRUE(voice->setOutputVoices(&aux, 1));
    AudioVoice* finalMix = native.getFinalMix();
    ASSERT_TRUE(native.getAuxMix(0)->setOutputVoices(&finalMix, 1));
    const float toFront[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    native.getAuxMix(0)->setOutputMatrix(finalMix, toFront);
    const std::vector<uint8_t> click = floatFrameAsPcm32({0.5f});
    voice->submitBuffer({click.data(), uint32_t(click.size())});
    voice->start();
    engine.pump(6);
    const std::vector<float> out = engine.takeCapture();
    for (uint32_t f = 0; f < 4 * kQuantumFrames; ++f) {
        ASSERT_EQ(out[f * 2], 0.0f) << f;
    }
    EXPECT_NEAR(out[4 * kQuantumFrames * 2], 0.5f, 1e-6);
    // Not kept running, a silent pass clears what the unit still held.
    native.getAuxUnit(0)->setKeepRunning(false);
    engine.pump(1);
    EXPECT_EQ(native.getAuxUnit(0)->getFrameCount(), 0u);
    EXPECT_FALSE(native.getAuxUnit(0)->isStarted());

    native.releaseAuxUnits();
    EXPECT_EQ(native.getAuxUnit(0), nullptr);
    EXPECT_EQ(native.getAuxMix(0), nullptr);
    EXPECT_EQ(native.getAuxRequestField(), -1);
}

namespace {

// A source with a channel count and a period table of its own.
class PeriodSource : public rSoundSource {
public:
    PeriodSource(uint32_t channels, uint32_t periods)
    {
        mChannels = channels;
        allocatePeriods(periods);
    }
};

} // namespace

TEST(SoundNativeSystem, PeriodicMonoSourcesCanUseAuxiliaryUnits)
{
    struct Case {
        uint32_t channels, periods;
        bool periodic;
    };
    for (const Case& c : {Case{1, 2, true}, Case{1, 1, true}, Case{1, 0, false}, Case{2, 2, false}}) {
        PeriodSource source(c.channels, c.periods);
        EXPECT_EQ(Native::isPeriodicMonoSource(&source), c.periodic) << c.channels << " " << c.periods;
    }
    EXPECT_TRUE(Native::isPeriodicMonoSource(nullptr));
}

// The master voice runs every pass through the sound system's compressor,
// then its limiter.
TEST(SoundNativeSystem, MasterPassesThroughCompressorThenLimiter)
{
    cSoundCompressor compressor;
    cSoundLimiter limiter;
    Native::Config config = nullConfig(6, 2);
    config.compressor = &compressor;
    config.limiter = &limiter;
    Native native(config);
    ASSERT_TRUE(native.initialise());
    compressor.setEnable(true);
    limiter.setEnable(true);
    limiter.setThreshold(-6.0f);
    limiter.setCeiling(-12.0f);
    AudioEngine& engine = *native.getEngine();
    AudioSourceVoice* voice = engine.createSourceVoice({SampleFormat::Pcm, 6, 32});
    AudioVoice* finalMix = native.getFinalMix();
    ASSERT_TRUE(voice->setOutputVoices(&finalMix, 1));
    const std::vector<uint8_t> click = floatFrameAsPcm32({0.9f, 0, 0, 0, 0, 0});
    voice->submitBuffer({click.data(), uint32_t(click.size())});
    voice->start();
    engine.pump(1);
    const std::vector<float> out = engine.takeCapture();
    // Delayed by the look-ahead, clipped at -6 dB, mapped onto -12 dB.
    for (uint32_t f = 0; f < kQuantumFrames; ++f) {
        ASSERT_NEAR(out[f * 2], f == 256 ? 0.2512f : 0.0f, 1e-4) << f;
    }
}
