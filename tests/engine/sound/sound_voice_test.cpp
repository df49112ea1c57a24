#include "engine/sound/sound_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace platform::audio;
using Native = sSound::NativeSystemXAudio2;

namespace {

Native::Config nullConfig()
{
    Native::Config config;
    config.backend = AudioBackend::NullManual;
    config.nullDeviceChannels = 2;
    return config;
}

std::vector<uint8_t> pcm16(uint32_t frames, uint32_t channels, int16_t value)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        bytes.push_back(uint8_t(uint16_t(value)));
        bytes.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return bytes;
}

} // namespace

TEST(SoundVoice, SeWaveLoopsOrEndsAndRoutesToBusAndReverbSlot)
{
    Native native(nullConfig());
    ASSERT_TRUE(native.initialise());
    const std::vector<uint8_t> wave = pcm16(6000, 1, 3000);

    cSoundSeVoice looped(&native);
    looped.outputBus = 2;
    looped.reverbBus = -1;
    looped.reverbGroup = 0;
    ASSERT_TRUE(looped.playWave(wave.data(), uint32_t(wave.size()), {SampleFormat::Pcm, 1, 16}, 1000, 5000));
    EXPECT_EQ(looped.getSubmitted().loopBegin, 1000u);
    EXPECT_EQ(looped.getSubmitted().loopLength, 4000u);
    EXPECT_EQ(looped.getSubmitted().loopCount, kLoopInfinite);
    EXPECT_FALSE(looped.getSubmitted().endOfStream);
    EXPECT_EQ(looped.getOutputDestination(), native.getZoneMix(2));
    EXPECT_EQ(looped.getReverbDestination(), native.getReverbMix(0));

    cSoundSeVoice once(&native);
    once.reverbBus = 3;
    ASSERT_TRUE(once.playWave(wave.data(), uint32_t(wave.size()), {SampleFormat::Pcm, 1, 16}, 0, 0));
    EXPECT_TRUE(once.getSubmitted().endOfStream);
    EXPECT_EQ(once.getSubmitted().loopCount, 0u);
    EXPECT_EQ(once.getOutputDestination(), native.getEqMix());
    EXPECT_EQ(once.getReverbDestination(), native.getReverbInput(0, 3));

    // Playing: the one-shot finishes, the loop does not.
    looped.matrix[0] = looped.matrix[1] = 0.5f;
    looped.applyOutputMatrix();
    looped.start();
    once.start();
    native.getEngine()->pump(14);
    const std::vector<float> out = native.getEngine()->takeCapture();
    EXPECT_TRUE(once.isFinished());
    EXPECT_FALSE(looped.isFinished());
    EXPECT_NE(out.back(), 0.0f) << "the loop still sounds";

    // A channel count without a voice kind plays nothing.
    cSoundSeVoice odd(&native);
    EXPECT_FALSE(odd.playWave(wave.data(), uint32_t(wave.size()), {SampleFormat::Pcm, 3, 16}, 0, 0));
    // Without a source voice the parameter operations do nothing.
    odd.frequencyRatio = 1.5f;
    odd.filter = {1, 5, 500.0f, 0.0f, 1.0f};
    odd.applyFrequencyRatio();
    odd.updateFilter();
    odd.applyOutputMatrix();
    EXPECT_TRUE(odd.isFinished());
}

TEST(SoundVoice, StreamSlotsStartOnceAndCountTheirEnds)
{
    Native native(nullConfig());
    ASSERT_TRUE(native.initialise());
    cSoundStreamVoice voice(&native);
    EXPECT_FALSE(voice.submitNextBuffer()) << "no source voice yet";
    ASSERT_TRUE(voice.prepare(2));
    for (uint32_t i = 0; i < cSoundStreamVoice::kSlotNum; ++i) {
        const std::vector<uint8_t> data = pcm16(300 + 10 * i, 2, int16_t(1000 * (i + 1)));
        std::memcpy(voice.getSlot(i), data.data(), data.size());
        voice.setSlotSamples(i, 300 + 10 * i);
    }
    for (uint32_t i = 0; i < cSoundStreamVoice::kSlotNum; ++i) {
        ASSERT_TRUE(voice.submitNextBuffer());
    }
    EXPECT_EQ(voice.getStartCount(), 1u) << "queued to a running voice: no second start";
    native.getEngine()->pump(4);
    EXPECT_EQ(voice.getCompletedBuffers(), 4u);
    EXPECT_EQ(voice.getSamplesCompleted(), 300u + 310u + 320u + 330u);
    EXPECT_TRUE(voice.isFinished());
    // Run dry, the next buffer starts the voice again.
    ASSERT_TRUE(voice.submitNextBuffer());
    EXPECT_EQ(voice.getStartCount(), 2u);
}

TEST(SoundVoice, StreamAudibilityFollowsTheMeterAndThreshold)
{
    Native native(nullConfig());
    ASSERT_TRUE(native.initialise());
    cSoundStreamVoice voice(&native);
    ASSERT_TRUE(voice.prepare(2));
    EXPECT_EQ(voice.isAudible(100000), -1) << "meter off";
    voice.setMetering(true);
    const uint32_t samples = cSoundStreamVoice::kSlotBytes / 4;
    const std::vector<uint8_t> data = pcm16(samples, 2, 8000); // about -12 dB
    for (uint32_t i = 0; i < 2; ++i) {
        std::memcpy(voice.getSlot(i), data.data(), data.size());
        voice.setSlotSamples(i, samples);
        voice.submitNextBuffer();
    }
    native.getEngine()->pump(40);
    EXPECT_EQ(voice.isAudible(479), -1) << "less than the window played";
    EXPECT_EQ(voice.isAudible(480), 1);
    native.setSilentDetectThreshold(-6.0f);
    EXPECT_EQ(voice.isAudible(480), 0);
}

TEST(SoundVoice, PcmRingFillsSilenceAheadAcrossItsEnd)
{
    cSoundPcmVoice voice(nullptr);
    const uint32_t size = cSoundPcmVoice::kRingBytes;
    voice.setPositions(size - 1000, 200000);
    voice.fillSilenceAhead();
    EXPECT_EQ(voice.getWritePosition(), 1880u);
    const std::vector<uint8_t>& ring = voice.getRing();
    EXPECT_EQ(ring[size - 1001], 0xAA);
    for (uint32_t i = size - 1000; i < size; ++i) {
        ASSERT_EQ(ring[i], 0) << i;
    }
    for (uint32_t i = 0; i < 1880; ++i) {
        ASSERT_EQ(ring[i], 0) << i;
    }
    EXPECT_EQ(ring[1880], 0xAA);
    // Less than the threshold free: nothing is written.
    voice.setPositions(5000, 5000 + cSoundPcmVoice::kFreeThreshold);
    voice.fillSilenceAhead();
    EXPECT_EQ(voice.getWritePosition(), 5000u);
}
