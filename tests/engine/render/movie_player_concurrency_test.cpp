#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/movie_player.h"
#include "engine/render/movie_resource.h"
#include "platform/film/film_reader_av.h"
#include "platform/film/film_reader_fake.h"
#include "platform/thread.h"
#include "tests/fixtures/film_clip_writer.h"

namespace {

using platform::film::FakeReader;
using platform::film::MediaKind;
using platform::film::MediaSubtype;
using platform::film::MediaType;

// A looping 8×8 film of 30 pictures.
std::unique_ptr<FakeReader> racingFilmScript()
{
    auto reader = std::make_unique<FakeReader>();
    MediaType video;
    video.kind = MediaKind::Video;
    video.subtype = MediaSubtype::YV12;
    video.width = video.height = 8;
    video.timePerFrame = 10000;
    reader->outputs.push_back({video, {video}, 1});
    for (uint64_t i = 0; i < 30; ++i)
        reader->samples.push_back({1, i * 10000, 10000, 0, std::vector<uint8_t>(96, uint8_t(i))});
    return reader;
}

// Requests at random times against the decoding thread of films made by
// makeReader over movie, each player destroyed at any point, even mid-open;
// answers how many pictures were fetched.
template <class MakeReader>
int raceRequests(rMovie* movie, MakeReader makeReader, uint32_t width, uint32_t height, int rounds)
{
    int fetched = 0;
    std::mt19937 random(63);
    std::vector<uint8_t> y(width * height), u(width * height / 4), v(width * height / 4);
    cMoviePlayer::FrameOut out{0, y.data(), u.data(), v.data()};
    for (int round = 0; round < rounds; ++round) {
        auto player = std::make_unique<cMoviePlayer>(makeReader(), movie, nullptr, round % 2 == 0, true);
        EXPECT_TRUE(player->startDecoding());
        // Every third round lets the open finish first, so requests also
        // race the decoding of pictures.
        for (int wait = 0; round % 3 == 2 && wait < 3000 && player->getState() < cMoviePlayer::STATE_READY; ++wait)
            platform::Thread::sleep(1);
        const int requests = int(random() % 40);
        for (int i = 0; i < requests; ++i) {
            switch (random() % 6) {
                case 0:
                    player->pause();
                    break;
                case 1:
                    player->seek(float(random() % 300) / 1000.0f);
                    break;
                case 2:
                    player->stop();
                    break;
                case 3:
                    player->discardStaleFrames();
                    break;
                default:
                    fetched += player->fetchFrame(out) ? 1 : 0;
                    break;
            }
            if (random() % 3 == 0)
                platform::Thread::sleep(1);
        }
        player.reset();
    }
    return fetched;
}

// The decoding thread against the main thread's requests at random times,
// ending with the player's destruction at any point, even mid-open.
TEST(MoviePlayerConcurrency, RequestsRaceTheDecodingThread)
{
    std::string bytes = "film";
    rMovieOnMemory* movie = new rMovieOnMemory;
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    movie->load(&stream);
    raceRequests(movie, racingFilmScript, 8, 8, 24);
    EXPECT_EQ(movie->getRefCount(), 1);
    movie->release();
}

// The same races over a generated film decoded by libav.
TEST(MoviePlayerConcurrency, RequestsRaceTheLibavDecodingThread)
{
    kx::test::FilmClipDesc desc;
    desc.frames = 30;
    desc.framesPerSecond = 30;
    std::vector<uint8_t> clip = kx::test::writeFilmClip(desc);
    ASSERT_FALSE(clip.empty());
    rMovieOnMemory* movie = new rMovieOnMemory;
    KxMemoryStream stream(clip.data(), uint32_t(clip.size()), KxMemoryStream::FLAG_READ);
    ASSERT_TRUE(movie->load(&stream));
    EXPECT_GT(raceRequests(movie, platform::film::createAvReader, desc.width, desc.height, 16), 0)
        << "pictures were decoded during the races";
    EXPECT_EQ(movie->getRefCount(), 1);
    movie->release();
}

} // namespace
