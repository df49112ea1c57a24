#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/movie_player.h"
#include "engine/render/movie_resource.h"
#include "platform/film/film_reader_fake.h"
#include "platform/thread.h"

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

// The decoding thread against the main thread's requests at random times,
// ending with the player's destruction at any point, even mid-open.
TEST(MoviePlayerConcurrency, RequestsRaceTheDecodingThread)
{
    std::string bytes = "film";
    rMovieOnMemory* movie = new rMovieOnMemory;
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    movie->load(&stream);
    std::mt19937 random(63);
    std::vector<uint8_t> y(64), u(16), v(16);
    cMoviePlayer::FrameOut out{0, y.data(), u.data(), v.data()};
    for (int round = 0; round < 24; ++round) {
        auto player = std::make_unique<cMoviePlayer>(racingFilmScript(), movie, nullptr, round % 2 == 0, true);
        ASSERT_TRUE(player->startDecoding());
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
                    player->fetchFrame(out);
                    break;
            }
            if (random() % 3 == 0)
                platform::Thread::sleep(1);
        }
        player.reset();
    }
    EXPECT_EQ(movie->getRefCount(), 1);
    movie->release();
}

} // namespace
