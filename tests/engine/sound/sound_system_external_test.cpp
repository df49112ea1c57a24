#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"
#include "tests/engine/sound/parking_clock.h"

using platform::audio::AudioBackend;

namespace {

constexpr intptr_t kFilm = 11;
constexpr intptr_t kChat = 22;
constexpr uint32_t kRing = cSoundPcmVoice::kRingBytes;

// Stereo 16-bit frames of a constant value.
std::vector<uint8_t> stereoFrames(uint32_t frames, int16_t value)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < frames * 2; ++i) {
        bytes.push_back(uint8_t(uint16_t(value)));
        bytes.push_back(uint8_t(uint16_t(value) >> 8));
    }
    return bytes;
}

struct ExternalFixture : ::testing::Test {
    ParkedSound parked{AudioBackend::NullManual};
    sSound& sound = parked.sound;
    cSoundPcmVoice& voice = *sound.getPcmVoice();
    uint32_t queued() const { return voice.getQueuedBuffers(); }
    void pump(uint32_t quanta) { sound.getNativeSystem()->getEngine()->pump(quanta); }
};

} // namespace

// One producer at a time: an open before the holder's start takes over, an
// open while a started stream plays is refused, a foreign id changes nothing.
TEST_F(ExternalFixture, OneHolderAtATime)
{
    const auto bytes = stereoFrames(16, 100);
    ASSERT_TRUE(sound.openPcmStream(kFilm, 16));
    ASSERT_TRUE(sound.openPcmStream(kChat, 16)) << "not started yet: taken over";
    EXPECT_FALSE(sound.pushPcmStream(kFilm, bytes.data(), uint32_t(bytes.size())));
    sound.setPcmStreamChannels(kFilm, 6);
    EXPECT_EQ(voice.channelCount, 0);
    sound.setPcmStreamChannels(kChat, 2);
    sound.startPcmStream(kChat);
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::PLAYING);
    EXPECT_FALSE(sound.openPcmStream(kFilm, 16));
    sound.closePcmStream(kFilm);
    sound.pausePcmStream(kFilm);
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::PLAYING);
    EXPECT_TRUE(sound.pushPcmStream(kChat, bytes.data(), uint32_t(bytes.size())));

    // Pause and resume move the state only; queued audio plays on.
    sound.pausePcmStream(kChat);
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::PAUSED);
    EXPECT_TRUE(voice.getSourceVoice()->isRunning());
    sound.resumePcmStream(kChat);
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::PLAYING);

    sound.closePcmStream(kChat);
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::FREE);
    EXPECT_EQ(voice.getSourceVoice(), nullptr);
    EXPECT_FALSE(sound.pushPcmStream(kChat, bytes.data(), uint32_t(bytes.size()))) << "closed: no voice bound";
    EXPECT_TRUE(sound.openPcmStream(kFilm, 16));
}

// PCM pushed before the start plays from the ring's start; once it has
// played, padding queues silence so the voice does not run dry.
TEST_F(ExternalFixture, PushedBeforeTheStartPlaysFromItsBeginning)
{
    ASSERT_TRUE(sound.openPcmStream(kFilm, 16));
    sound.setPcmStreamChannels(kFilm, 2);
    const auto bytes = stereoFrames(960, 8192);
    ASSERT_TRUE(sound.pushPcmStream(kFilm, bytes.data(), uint32_t(bytes.size())));
    EXPECT_FALSE(sound.isPcmStreamPlaying(kFilm)) << "nothing queued before the start";
    sound.startPcmStream(kFilm);
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(voice.getSubmittedPosition(), 960u * 4);
    EXPECT_TRUE(sound.isPcmStreamPlaying(kFilm));
    EXPECT_FALSE(sound.isPcmStreamPlaying(kChat));

    pump(3);
    EXPECT_EQ(voice.getSourceVoice()->getState().samplesPlayed, 960u);
    EXPECT_FALSE(sound.isPcmStreamPlaying(kFilm));
    const std::vector<float> out = sound.getNativeSystem()->getEngine()->takeCapture();
    float peak = 0.0f;
    for (float v : out) {
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(peak, 0.05f);

    sound.padExternalStream(kChat);
    EXPECT_EQ(queued(), 0u) << "another id pads nothing";
    sound.padExternalStream(kFilm);
    EXPECT_EQ(queued(), 1u);
    EXPECT_EQ(voice.getWritePosition(), 960u * 4 + cSoundPcmVoice::kSilenceBytes);
}

// A push across the ring's end is copied in two parts and queued as two
// buffers; a push larger than the ring or without data is refused.
TEST_F(ExternalFixture, WrapSplitAndRefusedPushes)
{
    ASSERT_TRUE(sound.openPcmStream(kFilm, 16));
    sound.setPcmStreamChannels(kFilm, 2);
    sound.startPcmStream(kFilm);
    std::vector<uint8_t> fill(0x5F800, 1);
    ASSERT_TRUE(sound.pushPcmStream(kFilm, fill.data(), uint32_t(fill.size())));
    ASSERT_EQ(voice.getWritePosition(), 0x5F800u);
    std::vector<uint8_t> wrap(0x1000);
    for (uint32_t i = 0; i < wrap.size(); ++i) {
        wrap[i] = uint8_t(i < 0x800 ? 2 : 3);
    }
    ASSERT_TRUE(sound.pushPcmStream(kFilm, wrap.data(), uint32_t(wrap.size())));
    EXPECT_EQ(voice.getWritePosition(), 0x800u);
    EXPECT_EQ(voice.getSubmittedPosition(), 0x800u);
    EXPECT_EQ(queued(), 3u);
    const auto& ring = voice.getRing();
    EXPECT_EQ(ring[0x5F7FF], 1);
    EXPECT_EQ(ring[0x5F800], 2);
    EXPECT_EQ(ring[kRing - 1], 2);
    EXPECT_EQ(ring[0], 3);
    EXPECT_EQ(ring[0x7FF], 3);

    std::vector<uint8_t> oversize(kRing + 1, 9);
    EXPECT_FALSE(sound.pushPcmStream(kFilm, oversize.data(), uint32_t(oversize.size())));
    EXPECT_FALSE(sound.pushPcmStream(kFilm, nullptr, 16));
    EXPECT_EQ(voice.getWritePosition(), 0x800u);
    EXPECT_EQ(queued(), 3u);
    EXPECT_EQ(ring[0x800], 1) << "the refused push wrote nothing";
}

// Producers pace themselves: true for any other id and before the start,
// then fewer than n buffers queued.
TEST_F(ExternalFixture, CanPushPacesTheHolder)
{
    EXPECT_FALSE(sound.canPushPcmStream(-1, 1)) << "nothing open";
    ASSERT_TRUE(sound.openPcmStream(kFilm, 16));
    EXPECT_TRUE(sound.canPushPcmStream(kChat, 0));
    EXPECT_TRUE(sound.canPushPcmStream(kFilm, 1));
    sound.setPcmStreamChannels(kFilm, 2);
    sound.startPcmStream(kFilm);
    const auto bytes = stereoFrames(16, 1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sound.pushPcmStream(kFilm, bytes.data(), uint32_t(bytes.size())));
    }
    EXPECT_FALSE(sound.canPushPcmStream(kFilm, 3));
    EXPECT_TRUE(sound.canPushPcmStream(kFilm, 4));
}

TEST(SoundExternalStream, NoDeviceRefusesPushPacingAndStaysUnstarted)
{
    ParkedSound parked(AudioBackend::NoDevice);
    sSound& sound = parked.sound;
    ASSERT_TRUE(sound.openPcmStream(kFilm, 16));
    EXPECT_FALSE(sound.canPushPcmStream(kFilm, 8));
    sound.startPcmStream(kFilm);
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::FREE);
}

// Bits of 16, 24 or 32 reach the source voice; other values keep 16.
TEST_F(ExternalFixture, BitsPerSampleReachTheSourceVoice)
{
    const std::pair<int32_t, uint32_t> cases[] = {{16, 16}, {24, 24}, {32, 32}, {8, 16}, {20, 16}};
    for (const auto& [asked, used] : cases) {
        ASSERT_TRUE(sound.openPcmStream(kFilm, asked));
        sound.setPcmStreamChannels(kFilm, 1);
        sound.startPcmStream(kFilm);
        ASSERT_NE(voice.getSourceVoice(), nullptr) << asked;
        EXPECT_EQ(voice.getSourceVoice()->getFormat().bitsPerSample, used) << asked;
        sound.closePcmStream(kFilm);
    }
}

// The output matrix from the volume by channel count, refreshed by the
// tick; an eight-speaker mix with "Is51SourceDiffuse" also feeds a
// six-channel source's rear pair to outputs 6 and 7.
TEST(SoundExternalStream, OutputMatrixByChannelCount)
{
    const float v = 0.5f, x = sSound::kExtraSpeakerGain[0] * v;
    struct Case {
        uint32_t outputs;
        bool diffuse;
        int32_t channels;
        std::vector<std::tuple<uint32_t, uint32_t, float>> entries; // output, channel, gain
    };
    const Case cases[] = {
        {6, true, 1, {{2, 0, v}}},
        {6, true, 2, {{0, 0, v}, {1, 1, v}}},
        {6, true, 6, {{0, 0, v}, {1, 1, v}, {2, 2, v}, {3, 3, v}, {4, 4, v}, {5, 5, v}}},
        {8, false, 6, {{0, 0, v}, {1, 1, v}, {2, 2, v}, {3, 3, v}, {4, 4, v}, {5, 5, v}}},
        {8, true, 6, {{0, 0, v}, {1, 1, v}, {2, 2, v}, {3, 3, v}, {4, 4, x}, {5, 5, x}, {6, 4, x}, {7, 5, x}}},
        {6, true, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outputs << " outputs, " << c.channels << " channels");
        const uint32_t config[2] = {0, c.outputs};
        ParkedSound parked(AudioBackend::NullManual, config);
        sSound* sound = &parked.sound;
        ASSERT_EQ(sound->getOutputChannelNum(), c.outputs);
        sound->setIs51SourceDiffuse(c.diffuse);
        ASSERT_TRUE(sound->openPcmStream(kFilm, 16));
        sound->setPcmStreamChannels(kFilm, c.channels);
        sound->setPcmStreamVolume(kFilm, 1.0f, false);
        sound->startPcmStream(kFilm);
        sound->setPcmStreamVolume(kFilm, -6.0206f, true);
        sound->tick();
        const cSoundPcmVoice& pcm = *sound->getPcmVoice();
        const uint32_t n = uint32_t(c.channels);
        for (uint32_t out = 0; out < 8; ++out) {
            for (uint32_t ch = 0; ch < n; ++ch) {
                float want = 0.0f;
                for (const auto& [o, k, g] : c.entries) {
                    if (o == out && k == ch) {
                        want = g;
                    }
                }
                EXPECT_NEAR(pcm.matrix[out * n + ch], want, 1e-5f) << out << " " << ch;
            }
        }
    }
}
