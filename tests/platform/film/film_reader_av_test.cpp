#include "platform/film/film_reader_av.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/fixtures/film_clip_writer.h"
#include "tests/fixtures/memory_film_source.h"

using namespace platform::film;
using kx::test::FilmClipDesc;
using kx::test::MemoryFilmSource;

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
// Flat colours through WMV2 at a fine quantiser.
constexpr int kPlaneTolerance = 6;

struct Played {
    std::vector<Sample> video;
    std::vector<std::vector<uint8_t>> pictures;
    uint64_t audioBytes = 0;
    uint32_t audioSamples = 0;
    uint64_t lastAudioTime = 0;
    uint32_t end = 0;
};

// Pulls every sample up to the end, keeping copies of the pictures.
Played playAll(Reader& reader, uint16_t videoStream)
{
    Played out;
    Sample s;
    while ((out.end = reader.getNextSample(&s)) == nFilmResult::S_OK) {
        if (s.stream == videoStream) {
            out.video.push_back(s);
            out.pictures.emplace_back(s.data, s.data + s.length);
        } else {
            EXPECT_GE(s.time, out.lastAudioTime);
            out.lastAudioTime = s.time;
            out.audioBytes += s.length;
            ++out.audioSamples;
        }
    }
    return out;
}

// The picture's plane means must be picture i's colour. YV12: Y, V, U.
void expectColour(const std::vector<uint8_t>& picture, uint32_t width, uint32_t height, uint32_t i)
{
    const size_t area = size_t(width) * height;
    ASSERT_EQ(picture.size(), area + area / 2);
    const kx::test::FilmColour c = kx::test::filmClipColour(i);
    const uint8_t expected[3] = {c.y, c.v, c.u};
    const size_t begin[3] = {0, area, area + area / 4};
    const size_t size[3] = {area, area / 4, area / 4};
    for (int p = 0; p < 3; ++p) {
        for (size_t k = 0; k < size[p]; ++k) {
            ASSERT_LE(std::abs(int(picture[begin[p] + k]) - int(expected[p])), kPlaneTolerance)
                << "picture " << i << " plane " << p << " byte " << k;
        }
    }
}

} // namespace

TEST(AvFilmReader, OffersYv12AndPcmAndDecodesEveryPicture)
{
    struct Case {
        FilmClipDesc desc;
        uint32_t outputs;
    };
    FilmClipDesc mono44;
    mono44.sampleRate = 44100;
    mono44.channels = 1;
    mono44.width = 48;
    mono44.height = 16;
    FilmClipDesc silent;
    silent.audio = false;
    const Case cases[] = {{FilmClipDesc(), 2}, {mono44, 2}, {silent, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc.width * 1000 + c.desc.sampleRate * c.desc.audio);
        const std::vector<uint8_t> clip = kx::test::writeFilmClip(c.desc);
        ASSERT_FALSE(clip.empty());
        MemoryFilmSource source(clip);
        std::unique_ptr<Reader> reader = createAvReader();
        ASSERT_EQ(reader->open(&source), nFilmResult::S_OK);
        uint32_t outputs = 0;
        ASSERT_EQ(reader->getOutputCount(&outputs), nFilmResult::S_OK);
        ASSERT_EQ(outputs, c.outputs);

        MediaType video;
        ASSERT_EQ(reader->getOutputFormat(0, 0, &video), nFilmResult::S_OK);
        EXPECT_EQ(video.kind, MediaKind::Video);
        EXPECT_EQ(video.subtype, MediaSubtype::YV12);
        EXPECT_FALSE(video.temporalCompression);
        EXPECT_EQ(video.width, c.desc.width);
        EXPECT_EQ(video.height, c.desc.height);
        EXPECT_EQ(video.timePerFrame, kTicksPerSecond / c.desc.framesPerSecond);
        EXPECT_EQ(reader->setOutputProps(0, video), nFilmResult::S_OK);
        uint16_t videoStream = 0;
        ASSERT_EQ(reader->getStreamNumberForOutput(0, &videoStream), nFilmResult::S_OK);
        if (c.outputs == 2) {
            MediaType audio;
            ASSERT_EQ(reader->getOutputFormat(1, 0, &audio), nFilmResult::S_OK);
            EXPECT_EQ(audio.kind, MediaKind::Audio);
            EXPECT_EQ(audio.subtype, MediaSubtype::PCM);
            EXPECT_EQ(audio.samplesPerSecond, c.desc.sampleRate);
            EXPECT_EQ(audio.bitsPerSample, 16u);
            EXPECT_EQ(audio.channels, c.desc.channels);
            uint16_t audioStream = 0;
            ASSERT_EQ(reader->getStreamNumberForOutput(1, &audioStream), nFilmResult::S_OK);
            EXPECT_NE(audioStream, videoStream);
        }
        uint64_t duration = 0;
        ASSERT_EQ(reader->getDuration(&duration), nFilmResult::S_OK);
        const uint64_t length = kTicksPerSecond * c.desc.frames / c.desc.framesPerSecond;
        EXPECT_GE(duration, length - kTicksPerSecond / c.desc.framesPerSecond);
        EXPECT_LE(duration, length + kTicksPerSecond / 5);

        const Played played = playAll(*reader, videoStream);
        EXPECT_EQ(played.end, nFilmResult::NS_E_NO_MORE_SAMPLES);
        ASSERT_EQ(played.video.size(), c.desc.frames);
        for (uint32_t i = 0; i < c.desc.frames; ++i) {
            // Times one picture apart from the first, which the audio's
            // encoder delay may move off 0.
            EXPECT_EQ(played.video[i].time - played.video[0].time, i * video.timePerFrame) << i;
            EXPECT_EQ(played.video[i].duration, video.timePerFrame) << i;
            if (i % c.desc.keyInterval == 0) {
                EXPECT_NE(played.video[i].flags & kSampleCleanPoint, 0u) << i;
            }
            expectColour(played.pictures[i], c.desc.width, c.desc.height, i);
        }
        EXPECT_LT(played.video[0].time, video.timePerFrame);
        if (c.outputs == 2) {
            // The tone covers the pictures, in whole 16-bit frames, give or
            // take the encoder's delay and last frame (2048 samples each).
            const uint64_t frameBytes = 2 * c.desc.channels;
            const int64_t written = int64_t(c.desc.sampleRate) * c.desc.frames / c.desc.framesPerSecond;
            EXPECT_EQ(played.audioBytes % frameBytes, 0u);
            EXPECT_LE(std::abs(int64_t(played.audioBytes / frameBytes) - written), 2 * 2048);
        } else {
            EXPECT_EQ(played.audioSamples, 0u);
        }
    }
}

TEST(AvFilmReader, RangeStartsAtThePictureShowingThatTime)
{
    const std::vector<uint8_t> clip = kx::test::writeFilmClip(FilmClipDesc());
    MemoryFilmSource source(clip);
    std::unique_ptr<Reader> reader = createAvReader();
    ASSERT_EQ(reader->open(&source), nFilmResult::S_OK);
    uint16_t videoStream = 0;
    reader->getStreamNumberForOutput(0, &videoStream);
    const Played first = playAll(*reader, videoStream);
    ASSERT_EQ(first.video.size(), 8u);
    // Half way into picture 5, then back to the start after the end.
    const uint64_t starts[] = {first.video[5].time + 500000, 0};
    const uint32_t firstPicture[] = {5, 0};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(reader->setRange(starts[k], 0), nFilmResult::S_OK);
        const Played again = playAll(*reader, videoStream);
        ASSERT_EQ(again.video.size(), 8u - firstPicture[k]) << k;
        EXPECT_EQ(again.video[0].time, first.video[firstPicture[k]].time) << k;
        expectColour(again.pictures[0], 32, 32, firstPicture[k]);
    }
}

TEST(AvFilmReader, RefusesWhatIsNotAWholeFilm)
{
    const std::vector<uint8_t> clip = kx::test::writeFilmClip(FilmClipDesc());
    ASSERT_FALSE(clip.empty());
    std::unique_ptr<Reader> unopened = createAvReader();
    Sample s;
    uint32_t count = 0;
    EXPECT_EQ(unopened->getNextSample(&s), nFilmResult::E_UNEXPECTED);
    EXPECT_EQ(unopened->getOutputCount(&count), nFilmResult::E_UNEXPECTED);
    EXPECT_EQ(unopened->open(nullptr), nFilmResult::E_POINTER);

    // Garbage and a header cut short fail the open; every other cut opens
    // or fails cleanly and reads to an end.
    const std::vector<uint8_t> garbage(4096, 0x5A);
    const std::vector<uint8_t> header(clip.begin(), clip.begin() + 64);
    for (const std::vector<uint8_t>* bytes : {&garbage, &header}) {
        MemoryFilmSource source(*bytes);
        EXPECT_EQ(createAvReader()->open(&source), nFilmResult::E_FAIL);
    }
    for (size_t cut = 0; cut < clip.size(); cut += 97) {
        const std::vector<uint8_t> part(clip.begin(), clip.begin() + cut);
        MemoryFilmSource source(part);
        std::unique_ptr<Reader> reader = createAvReader();
        if (reader->open(&source) != nFilmResult::S_OK)
            continue;
        uint32_t samples = 0;
        while (reader->getNextSample(&s) == nFilmResult::S_OK)
            ASSERT_LT(++samples, 1000u) << cut;
        EXPECT_EQ(reader->getNextSample(&s), nFilmResult::NS_E_NO_MORE_SAMPLES) << cut;
    }
}

TEST(AvFilmReader, OutputCallsCheckTheirArguments)
{
    const std::vector<uint8_t> clip = kx::test::writeFilmClip(FilmClipDesc());
    MemoryFilmSource source(clip);
    std::unique_ptr<Reader> reader = createAvReader();
    ASSERT_EQ(reader->open(&source), nFilmResult::S_OK);
    EXPECT_EQ(reader->open(&source), nFilmResult::E_UNEXPECTED);
    MediaType type;
    uint32_t count = 0;
    EXPECT_EQ(reader->getOutputFormat(2, 0, &type), nFilmResult::E_INVALIDARG);
    EXPECT_EQ(reader->getOutputFormat(0, 1, &type), nFilmResult::E_INVALIDARG);
    EXPECT_EQ(reader->getOutputFormatCount(0, &count), nFilmResult::S_OK);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(reader->getOutputFormat(0, 0, &type), nFilmResult::S_OK);
    MediaType other = type;
    other.width += 2;
    EXPECT_EQ(reader->setOutputProps(0, other), nFilmResult::E_INVALIDARG);
    EXPECT_EQ(reader->setOutputSetting(0, "VideoSampleDurations", 1), nFilmResult::S_OK);
    EXPECT_EQ(reader->setOutputSetting(1, "SpeakerConfig", 6), nFilmResult::S_OK);
    EXPECT_EQ(reader->setOutputSetting(0, "Sharpness", 1), nFilmResult::E_INVALIDARG);
    uint16_t stream = 0;
    reader->getStreamNumberForOutput(0, &stream);
    EXPECT_EQ(reader->setReadStreamSamples(stream, false), nFilmResult::S_OK);
    EXPECT_EQ(reader->setReadStreamSamples(stream, true), nFilmResult::E_NOTIMPL);
    EXPECT_EQ(reader->setReadStreamSamples(99, false), nFilmResult::E_INVALIDARG);
}
