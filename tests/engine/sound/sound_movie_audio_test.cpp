#include "engine/sound/sound_movie_audio.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/movie_player.h"
#include "engine/render/movie_resource.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"
#include "platform/film/film_reader_fake.h"
#include "tests/engine/sound/parking_clock.h"

namespace {

using platform::audio::AudioBackend;
using platform::film::FakeReader;
using platform::film::MediaKind;
using platform::film::MediaSubtype;
using platform::film::MediaType;

constexpr intptr_t kOtherProducer = 33;

uint32_t gFilmAudioNow = 0;
uint32_t filmAudioClock()
{
    return gFilmAudioNow;
}

// Two 2×2 pictures, each with 960 stereo 16-bit frames of audio when asked.
std::unique_ptr<FakeReader> filmAudioScript(bool audio)
{
    auto reader = std::make_unique<FakeReader>();
    MediaType video;
    video.kind = MediaKind::Video;
    video.subtype = MediaSubtype::YV12;
    video.width = video.height = 2;
    video.timePerFrame = 200000;
    reader->outputs.push_back({video, {video}, 1});
    if (audio) {
        MediaType pcm;
        pcm.kind = MediaKind::Audio;
        pcm.subtype = MediaSubtype::PCM;
        pcm.samplesPerSecond = 48000;
        pcm.bitsPerSample = 16;
        pcm.channels = 2;
        reader->outputs.push_back({pcm, {pcm}, 2});
    }
    for (uint64_t i = 0; i < 2; ++i) {
        if (audio)
            reader->samples.push_back({2, i * 200000, 200000, 0, std::vector<uint8_t>(960 * 4, 0x40)});
        reader->samples.push_back({1, i * 200000, 200000, 0, std::vector<uint8_t>(6, uint8_t(i))});
    }
    return reader;
}

struct FilmAudioFixture : ::testing::Test {
    ParkedSound parked{AudioBackend::NullManual};
    sSound& sound = parked.sound;
    cSoundMovieAudio audio{sound};
    std::string bytes = "film";
    rMovieOnMemory* movie = new rMovieOnMemory;
    uint8_t y[4] = {}, u[1] = {}, v[1] = {};
    cMoviePlayer::FrameOut out{0, y, u, v};

    FilmAudioFixture()
    {
        gFilmAudioNow = 100;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        movie->load(&stream);
    }
    ~FilmAudioFixture() override { movie->release(); }
    std::unique_ptr<cMoviePlayer> play(bool withAudio)
    {
        auto player =
            std::make_unique<cMoviePlayer>(filmAudioScript(withAudio), movie, &audio, false, true, filmAudioClock);
        player->requestOpen();
        for (int i = 0; i < 10 && player->getState() != cMoviePlayer::STATE_READY; ++i)
            player->step();
        return player;
    }
};

TEST_F(FilmAudioFixture, PlayerFeedsAndHoldsTheExternalStream)
{
    std::unique_ptr<cMoviePlayer> player = play(true);
    ASSERT_EQ(player->getState(), cMoviePlayer::STATE_READY);
    const intptr_t id = reinterpret_cast<intptr_t>(player.get());
    cSoundPcmVoice& voice = *sound.getPcmVoice();
    EXPECT_EQ(voice.getWritePosition(), 2u * 960 * 4 + cSoundPcmVoice::kSilenceBytes)
        << "both audio samples pushed before the start, then silence at the end of the data";
    EXPECT_FALSE(sound.isPcmStreamPlaying(id));

    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_FALSE(sound.isPcmStreamPlaying(id)) << "the first audio is due at 0, not yet past";
    gFilmAudioNow = 101;
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_TRUE(sound.isPcmStreamPlaying(id));
    EXPECT_FALSE(sound.openPcmStream(kOtherProducer, 16)) << "a playing film keeps the stream";

    player->stop();
    EXPECT_FALSE(sound.isPcmStreamPlaying(id));
    const uint8_t frame[4] = {};
    EXPECT_TRUE(sound.pushPcmStream(id, frame, 4)) << "stopped and opened again for the next play";

    player->shutDown();
    player->step();
    EXPECT_EQ(player->getState(), cMoviePlayer::STATE_CLOSED);
    EXPECT_FALSE(sound.pushPcmStream(id, frame, 4)) << "the closed player let go of the stream";
}

TEST_F(FilmAudioFixture, VideoOnlyFilmNeverClaimsTheStream)
{
    ASSERT_TRUE(sound.openPcmStream(kOtherProducer, 16));
    sound.setPcmStreamChannels(kOtherProducer, 2);
    sound.startPcmStream(kOtherProducer);
    std::unique_ptr<cMoviePlayer> player = play(false);
    ASSERT_EQ(player->getState(), cMoviePlayer::STATE_READY);
    EXPECT_EQ(player->getQueued(), 2u) << "pacing passes: the stream is another producer's";
    gFilmAudioNow = 500;
    ASSERT_TRUE(player->fetchFrame(out));
    player.reset();
    EXPECT_EQ(sound.getPcmStreamState(), cSoundHandle::PLAYING) << "closing the film left the stream alone";
}

} // namespace
