#include "engine/render/movie_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/movie_audio.h"
#include "engine/render/movie_resource.h"
#include "platform/film/film_reader_fake.h"
#include "tests/engine/render/movie_audio_recorder.h"

namespace {

using platform::film::FakeReader;
using platform::film::MediaKind;
using platform::film::MediaSubtype;
using platform::film::MediaType;
using State = cMoviePlayer::State;

constexpr uint32_t kFilmW = 4;
constexpr uint32_t kFilmH = 2;
constexpr uint32_t kFilmArea = kFilmW * kFilmH;
constexpr uint16_t kVideoStream = 1;
constexpr uint16_t kAudioStream = 2;
constexpr uint64_t kMs = 10000; // 100-nanosecond units per millisecond

uint32_t gMovieNow = 0;
uint32_t movieTestClock()
{
    return gMovieNow;
}

MediaType yv12(uint32_t w, uint32_t h)
{
    MediaType t;
    t.kind = MediaKind::Video;
    t.subtype = MediaSubtype::YV12;
    t.width = w;
    t.height = h;
    t.timePerFrame = 400000; // 25 frames per second
    return t;
}

MediaType pcm(uint32_t rate, uint32_t bits, uint32_t channels)
{
    MediaType t;
    t.kind = MediaKind::Audio;
    t.subtype = MediaSubtype::PCM;
    t.samplesPerSecond = rate;
    t.bitsPerSample = bits;
    t.channels = channels;
    return t;
}

// A whole YV12 picture: Y bytes of value, then V of value + 1, U of value + 2.
std::vector<uint8_t> picture(uint8_t value)
{
    std::vector<uint8_t> bytes(kFilmArea, value);
    bytes.insert(bytes.end(), kFilmArea / 4, uint8_t(value + 1));
    bytes.insert(bytes.end(), kFilmArea / 4, uint8_t(value + 2));
    return bytes;
}

// A reader with a video output (an RGB format offered before YV12) and,
// when asked, an audio output.
std::unique_ptr<FakeReader> filmReader(uint32_t pictures, bool audio = false, MediaType audioFormat = pcm(48000, 16, 2))
{
    auto reader = std::make_unique<FakeReader>();
    MediaType rgb = yv12(kFilmW, kFilmH);
    rgb.subtype = MediaSubtype::Other;
    reader->outputs.push_back({yv12(kFilmW, kFilmH), {rgb, yv12(kFilmW, kFilmH)}, kVideoStream});
    if (audio)
        reader->outputs.push_back(
            {pcm(48000, 16, 2), {pcm(48000, 16, 2), pcm(44100, 16, 2), audioFormat}, kAudioStream});
    reader->duration = uint64_t(pictures) * 40 * kMs;
    for (uint32_t i = 0; i < pictures; ++i) {
        if (audio)
            reader->samples.push_back({kAudioStream, i * 40 * kMs, 40 * kMs, 0, std::vector<uint8_t>(64, 1)});
        reader->samples.push_back({kVideoStream, i * 40 * kMs, 40 * kMs, 0, picture(uint8_t(10 + i))});
    }
    return reader;
}

struct MoviePlayerFixture : ::testing::Test {
    std::string bytes = "film";
    rMovieOnMemory* movie = new rMovieOnMemory;
    RecordingMovieAudio audio;
    FakeReader* reader = nullptr;
    std::unique_ptr<cMoviePlayer> player;
    std::vector<uint8_t> y = std::vector<uint8_t>(kFilmArea), u = std::vector<uint8_t>(kFilmArea / 4),
                         v = std::vector<uint8_t>(kFilmArea / 4);
    cMoviePlayer::FrameOut out{0, y.data(), u.data(), v.data()};

    MoviePlayerFixture()
    {
        gMovieNow = 1000;
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        movie->load(&stream);
    }
    ~MoviePlayerFixture() override
    {
        player.reset();
        movie->release();
    }
    void start(std::unique_ptr<FakeReader> script, bool loop = false)
    {
        reader = script.get();
        player = std::make_unique<cMoviePlayer>(std::move(script), movie, &audio, loop, true, movieTestClock);
        player->requestOpen();
        player->step();
    }
    // Steps until the state leaves `from` (at most n steps).
    void stepWhile(uint32_t from, int n = 100)
    {
        while (n-- > 0 && player->getState() == from)
            player->step();
    }
};

TEST_F(MoviePlayerFixture, PrerollsUntilTheRingIsFullThenPlaysOnTheClock)
{
    start(filmReader(20));
    ASSERT_EQ(player->getState(), State::STATE_PREROLLING);
    EXPECT_EQ(player->getWidth(), kFilmW);
    EXPECT_EQ(player->getHeight(), kFilmH);
    EXPECT_FLOAT_EQ(player->getFrameRate(), 25.0f);
    EXPECT_FLOAT_EQ(player->getDuration(), 0.8f);
    EXPECT_EQ(reader->chosenFormat[0], 1u) << "the first YV12 format is chosen";
    EXPECT_EQ(player->getAudioStream(), cMoviePlayer::kAbsent);
    EXPECT_EQ(movie->getRefCount(), 2) << "the player holds the film";

    stepWhile(State::STATE_PREROLLING);
    EXPECT_EQ(player->getState(), State::STATE_READY);
    EXPECT_EQ(player->getQueued(), cMoviePlayer::kRingSize);
    EXPECT_EQ(reader->sampleCalls.load(), cMoviePlayer::kRingSize);
    EXPECT_EQ(reader->ranges, std::vector<uint64_t>{0});

    gMovieNow = 5000;
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(player->getState(), State::STATE_PLAYING);
    EXPECT_EQ(player->getClockBase(), 5000u);
    EXPECT_EQ(out.delay, 0);
    EXPECT_EQ(y[0], 10);
    EXPECT_EQ(v[0], 11) << "V follows Y in the sample";
    EXPECT_EQ(u[1], 12);
    gMovieNow = 5050;
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(out.delay, -10) << "due at 40 ms, fetched at 50";
    EXPECT_EQ(y[7], 11);

    // Playing reads on into the freed slots.
    player->step();
    EXPECT_EQ(player->getQueued(), 15u);
    EXPECT_EQ(audio.calls.size(), 0u) << "a video-only film never touches the audio stream";
}

TEST_F(MoviePlayerFixture, EndOfDataReadiesAndPausesWithARingNotFull)
{
    start(filmReader(3, true));
    EXPECT_EQ(player->getAudioStream(), kAudioStream);
    EXPECT_EQ(player->getBitsPerSample(), 16u);
    EXPECT_EQ(player->getChannels(), 2u);
    EXPECT_EQ(audio.holder, player.get());
    stepWhile(State::STATE_PREROLLING);
    EXPECT_EQ(player->getState(), State::STATE_READY);
    EXPECT_EQ(player->getQueued(), 3u);
    EXPECT_TRUE(player->isEndOfData());
    EXPECT_EQ(audio.count("pad"), 1u);
    EXPECT_EQ(audio.pushedBytes, 3u * 64);

    // Audio starts once its first sample's time has passed.
    gMovieNow = 2000;
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(audio.count("start"), 0u);
    gMovieNow = 2001;
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(audio.count("start"), 1u);

    player->pause();
    EXPECT_EQ(player->getState(), State::STATE_PAUSING);
    EXPECT_EQ(audio.count("stop"), 1u);
    EXPECT_EQ(audio.count("open16"), 2u) << "the stream is prepared again";
    player->step();
    EXPECT_EQ(player->getState(), State::STATE_PAUSED);

    // Resuming moves the clock base on by the pause.
    gMovieNow = 2501;
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(player->getClockBase(), 2500u);
    EXPECT_EQ(out.delay, 80 + 2500 - 2501);
    EXPECT_FALSE(player->fetchFrame(out)) << "the ring is empty";
}

TEST_F(MoviePlayerFixture, AudioPacingStopsPrerollAndUnsupportedAudioPlaysSilent)
{
    start(filmReader(5, true));
    audio.canPushAnswer = false;
    player->step();
    EXPECT_EQ(player->getState(), State::STATE_READY) << "a saturated audio stream ends preroll";
    EXPECT_EQ(player->getQueued(), 0u);

    player.reset();
    audio.calls.clear();
    // 48000 Hz formats with 8 bits or another channel count are refused
    // like 44100 Hz ones.
    auto script = filmReader(5, true);
    script->outputs[1].formats = {pcm(48000, 8, 2), pcm(48000, 16, 6), pcm(44100, 16, 2)};
    start(std::move(script));
    EXPECT_EQ(player->getAudioStream(), cMoviePlayer::kAbsent);
    stepWhile(State::STATE_PREROLLING);
    EXPECT_EQ(player->getQueued(), 5u) << "audio samples are skipped, video plays";
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(audio.calls, std::vector<std::string>{"pad"});
}

TEST_F(MoviePlayerFixture, SeekSetsTheRangeAndTheClockBase)
{
    auto script = filmReader(400);
    start(std::move(script));
    stepWhile(State::STATE_PREROLLING);
    player->seek(12.5f);
    EXPECT_EQ(player->getState(), State::STATE_PREROLLING);
    EXPECT_EQ(player->getQueued(), 0u);
    stepWhile(State::STATE_PREROLLING);
    EXPECT_EQ(reader->ranges.back(), 125000000u);
    gMovieNow = 20000;
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(player->getClockBase(), 20000u - 12500u);
    EXPECT_EQ(out.delay, 20) << "the first picture at or after 12.5 s is at 12.52 s";

    player->stop();
    stepWhile(State::STATE_PREROLLING);
    EXPECT_EQ(reader->ranges.back(), 0u);
}

TEST_F(MoviePlayerFixture, LostAndShortPicturesComeOutBlankAndLate)
{
    auto script = filmReader(3);
    script->samples[0].flags = platform::film::kSampleDataLoss;
    script->samples[1].bytes.pop_back();
    start(std::move(script));
    stepWhile(State::STATE_PREROLLING);
    ASSERT_EQ(player->getQueued(), 3u);
    for (int i = 0; i < 2; ++i) {
        y.assign(y.size(), 7);
        u.assign(u.size(), 7);
        ASSERT_TRUE(player->fetchFrame(out));
        EXPECT_EQ(out.delay, -1);
        EXPECT_EQ(y[3], 0);
        EXPECT_EQ(u[1], 0);
    }
    ASSERT_TRUE(player->fetchFrame(out));
    EXPECT_EQ(y[0], 12);
}

TEST_F(MoviePlayerFixture, LoopKeepsQueuedTimesAndSchedulesTheNextPassAfterThem)
{
    // Three 40 ms pictures prerolled five times over: no gap between passes.
    gMovieNow = 0;
    start(filmReader(3), true);
    stepWhile(State::STATE_PREROLLING);
    ASSERT_EQ(player->getQueued(), cMoviePlayer::kRingSize);
    for (uint32_t i = 0; i < cMoviePlayer::kRingSize; ++i)
        EXPECT_EQ(player->getQueuedTime(i), 40 * i);

    gMovieNow = 1000;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(player->fetchFrame(out));
    player->step();
    player->step();
    EXPECT_EQ(player->getQueuedTime(13), 680u);
    // At 1100 the reader runs out: queued pictures move to the new base.
    gMovieNow = 1100;
    player->step();
    EXPECT_EQ(reader->ranges.back(), 0u);
    EXPECT_EQ(player->getClockBase(), 1100u);
    EXPECT_EQ(player->getQueuedTime(0), 60u);
    EXPECT_EQ(player->getQueuedTime(13), 580u);
    EXPECT_FALSE(player->isEndOfData());
    player->step();
    EXPECT_EQ(player->getQueuedTime(14), 620u) << "the next pass starts where the last picture ends";
}

TEST_F(MoviePlayerFixture, StalePicturesBeforeAJumpAreDropped)
{
    auto script = filmReader(3);
    script->samples[2].time = 0; // a picture from before a jump back
    start(std::move(script));
    stepWhile(State::STATE_PREROLLING);
    player->discardStaleFrames();
    EXPECT_FALSE(player->isQueuedValid(0));
    EXPECT_FALSE(player->isQueuedValid(1));
    EXPECT_TRUE(player->isQueuedValid(2));
}

struct MovieOpenFailDesc {
    const char* name;
    std::vector<std::string> failing;
    bool noVideo;
    uint32_t width = kFilmW;
    uint32_t height = kFilmH;
};

TEST_F(MoviePlayerFixture, FailedOpensAndReadsClose)
{
    const MovieOpenFailDesc cases[] = {
        {"ReaderOpen", {"open"}, false},
        {"VideoSampleDurations", {"VideoSampleDurations"}, false},
        {"NoYV12", {}, true},
        {"NoFormats", {"getOutputFormat"}, false},
        {"ZeroWidth", {}, false, 0, kFilmH},
        {"ZeroHeight", {}, false, kFilmW, 0},
    };
    for (const MovieOpenFailDesc& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = filmReader(3);
        script->failing = c.failing;
        if (c.noVideo)
            script->outputs[0].formats.pop_back();
        script->outputs[0].formats.back().width = c.width;
        script->outputs[0].formats.back().height = c.height;
        start(std::move(script));
        EXPECT_EQ(player->getState(), State::STATE_CLOSED);
        EXPECT_EQ(player->getWidth(), 0u);
        EXPECT_FALSE(player->fetchFrame(out));
    }
    EXPECT_EQ(movie->getRefCount(), 1) << "closed players let go of the film";

    auto script = filmReader(3);
    script->samples[1].result = nFilmResult::E_FAIL;
    start(std::move(script));
    stepWhile(State::STATE_PREROLLING);
    EXPECT_EQ(player->getState(), State::STATE_CLOSED);

    // A disk film whose file is gone.
    rMovieOnDisk* disk = new rMovieOnDisk;
    auto diskPlayer = std::make_unique<cMoviePlayer>(filmReader(1), disk, &audio, false, true, movieTestClock);
    diskPlayer->requestOpen();
    diskPlayer->step();
    EXPECT_EQ(diskPlayer->getState(), State::STATE_CLOSED);
    diskPlayer.reset();
    disk->release();
}

TEST_F(MoviePlayerFixture, ShutDownRequestsTheCloseAndFailsTheSource)
{
    start(filmReader(3, true));
    stepWhile(State::STATE_PREROLLING);
    ASSERT_TRUE(player->fetchFrame(out));
    player->shutDown();
    EXPECT_EQ(player->getState(), State::STATE_CLOSE_REQUESTED);
    EXPECT_EQ(audio.count("stop"), 1u);
    player->step();
    EXPECT_EQ(player->getState(), State::STATE_CLOSED);
    player->shutDown();
    EXPECT_EQ(player->getState(), State::STATE_CLOSED) << "a closed player stays closed";

    // Shut down before the open ran: the open's source fails at once.
    player.reset();
    reader = nullptr;
    auto script = filmReader(3);
    player = std::make_unique<cMoviePlayer>(std::move(script), movie, &audio, false, true, movieTestClock);
    player->shutDown();
    EXPECT_EQ(player->getState(), State::STATE_CLOSE_REQUESTED);
}

} // namespace
