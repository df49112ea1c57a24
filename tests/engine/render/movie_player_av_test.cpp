#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "engine/core/io/memory_stream.h"
#include "engine/render/movie_player.h"
#include "engine/render/movie_resource.h"
#include "platform/film/film_reader_av.h"
#include "tests/engine/render/movie_audio_recorder.h"
#include "tests/fixtures/film_clip_writer.h"
#include "tests/platform/temp_folder.h"

namespace {

using State = cMoviePlayer::State;

uint32_t gAvFilmNow = 0;
uint32_t avFilmClock()
{
    return gAvFilmNow;
}

struct MovieReleaser {
    void operator()(rMovie* movie) const { movie->release(); }
};
using MovieRef = std::unique_ptr<rMovie, MovieReleaser>;

} // namespace

// The generated clip played by the player through libav, from memory and
// from a loose file: size, picture count, times and plane values.
TEST(MoviePlayerAv, PlaysAGeneratedFilmFromMemoryAndFromDisk)
{
    const kx::test::FilmClipDesc desc;
    const std::vector<uint8_t> clip = kx::test::writeFilmClip(desc);
    ASSERT_FALSE(clip.empty());
    TempFolder folder;
    {
        std::ofstream file(folder / "clip.wmv", std::ios::binary);
        file.write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
    }
    MovieRef memory(new rMovieOnMemory);
    {
        KxMemoryStream stream(const_cast<uint8_t*>(clip.data()), uint32_t(clip.size()), KxMemoryStream::FLAG_READ);
        ASSERT_TRUE(memory->load(&stream));
    }
    MovieRef disk(new rMovieOnDisk);
    const std::string path = folder.engine("clip.wmv");
    KxFile file(path.c_str(), KxFile::MODE_READ);
    KxFileStream fileStream(&file);
    ASSERT_TRUE(disk->load(&fileStream));

    for (rMovie* movie : {memory.get(), disk.get()}) {
        SCOPED_TRACE(movie->isOnDisk() ? "disk" : "memory");
        RecordingMovieAudio audio;
        gAvFilmNow = 1000;
        cMoviePlayer player(platform::film::createAvReader(), movie, &audio, false, true, avFilmClock);
        player.requestOpen();
        for (int n = 0; n < 1000 && player.getState() != State::STATE_READY && player.getState() != State::STATE_CLOSED;
             ++n)
            player.step();
        ASSERT_EQ(player.getState(), State::STATE_READY);
        EXPECT_EQ(player.getWidth(), desc.width);
        EXPECT_EQ(player.getHeight(), desc.height);
        EXPECT_FLOAT_EQ(player.getFrameRate(), float(desc.framesPerSecond));
        EXPECT_NEAR(player.getDuration(), float(desc.frames) / float(desc.framesPerSecond), 0.1f);
        EXPECT_NE(player.getAudioStream(), cMoviePlayer::kAbsent);
        EXPECT_EQ(player.getChannels(), desc.channels);
        EXPECT_EQ(player.getBitsPerSample(), 16u);
        EXPECT_TRUE(player.isEndOfData());
        ASSERT_EQ(player.getQueued(), desc.frames);
        EXPECT_GT(audio.pushedBytes, 0u);
        EXPECT_EQ(audio.count("pad"), 1u);

        const uint32_t area = desc.width * desc.height;
        std::vector<uint8_t> y(area), u(area / 4), v(area / 4);
        cMoviePlayer::FrameOut out{0, y.data(), u.data(), v.data()};
        int32_t firstDelay = 0;
        for (uint32_t i = 0; i < desc.frames; ++i) {
            ASSERT_TRUE(player.fetchFrame(out)) << i;
            if (i == 0)
                firstDelay = out.delay;
            EXPECT_EQ(out.delay - firstDelay, int32_t(i * 1000 / desc.framesPerSecond)) << i;
            const kx::test::FilmColour c = kx::test::filmClipColour(i);
            EXPECT_NEAR(y[area / 2], c.y, 6) << i;
            EXPECT_NEAR(u[area / 8], c.u, 6) << i;
            EXPECT_NEAR(v[area / 8], c.v, 6) << i;
        }
        EXPECT_FALSE(player.fetchFrame(out)) << "the ring is empty";
    }
}
