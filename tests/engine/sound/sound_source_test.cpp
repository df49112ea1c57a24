#include "engine/sound/sound_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/core/io/memory_stream.h"
#include "engine/sound/sound_source_ms_adpcm.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_test_sources.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace {

// Loads a source from a borrowed memory block that lives with the holder.
template <class Source>
struct MemorySource {
    explicit MemorySource(std::vector<uint8_t> bytes)
        : mBytes(std::move(bytes)),
          mStream(mBytes.data(), static_cast<uint32_t>(mBytes.size()), KxMemoryStream::FLAG_READ)
    {
        mbLoaded = mSource.load(&mStream);
    }
    std::vector<uint8_t> mBytes;
    KxMemoryStream mStream;
    Source mSource;
    bool mbLoaded = false;
};

// --- MS-ADPCM ----------------------------------------------------------------

TEST(SoundMsAdpcmEncoder, DecodesBackCloseToTheTone)
{
    const std::vector<int16_t> tone = toPcm16(makeTone(2000, 2, 22050));
    const std::vector<uint8_t> data = msadpcm::encode(tone, 2, kAdpcmBlockAlign);
    const std::vector<int16_t> back = msadpcm::decode(data, 2, kAdpcmBlockAlign);
    ASSERT_GE(back.size(), tone.size());
    int maxError = 0;
    for (size_t i = 0; i < tone.size(); ++i)
        maxError = std::max(maxError, std::abs(tone[i] - back[i]));
    EXPECT_LT(maxError, 1200);
    EXPECT_EQ(data.size() % kAdpcmBlockAlign, 0u);
}

TEST(SoundSourceMSADPCM, ReadsBothFormatBlockSizes)
{
    for (uint32_t bodySize : {52u, 50u}) {
        XsewOptions o;
        o.channels = 2;
        o.formatBodySize = bodySize;
        o.data = msadpcm::encode(toPcm16(makeTone(1000, 2, 22050)), 2, kAdpcmBlockAlign);
        o.loopStart = 100;
        o.loopEnd = 899;
        MemorySource<rSoundSourceMSADPCM> s(buildXsew(o).bytes());
        ASSERT_TRUE(s.mbLoaded) << bodySize;
        const rSoundSourceMSADPCM& src = s.mSource;
        EXPECT_EQ(src.getChannels(), 2u);
        EXPECT_EQ(src.getDataOffset(), bodySize + 28);
        EXPECT_EQ(src.getDataSize(), o.data.size());
        EXPECT_EQ(src.getLoopStart(), 100);
        EXPECT_EQ(src.getLoopEnd(), 900);
        EXPECT_EQ(src.getFormat(), rSoundSource::FORMAT_MSADPCM);
        EXPECT_EQ(src.getBitPerSample(), 16u);
        EXPECT_EQ(src.getFormatVersion(), 1u);
        EXPECT_EQ(src.getTimeStamp().mYear, 2009);
        EXPECT_EQ(src.getTimeStamp().mSecond, 26);
        EXPECT_EQ(src.getWaveFormat()[2], 2); // channels of the kept record
        const uint8_t* data = nullptr;
        uint32_t samples = 1;
        EXPECT_TRUE(src.getData(&data, &samples));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(data, data + o.data.size()), o.data);
        EXPECT_EQ(samples, 0u);
    }
}

TEST(SoundSourceMSADPCM, PositionsClampBelowTheFileSize)
{
    XsewOptions o;
    o.channels = 2;
    o.data.assign(256, 0);
    o.loopStart = 10;
    o.loopEnd = 99;
    MemorySource<rSoundSourceMSADPCM> s(buildXsew(o).bytes());
    ASSERT_TRUE(s.mbLoaded);
    rSoundSourceMSADPCM& src = s.mSource;
    uint32_t position = 77;
    EXPECT_EQ(src.seekToData(&position), 80u);
    EXPECT_EQ(position, 80u);
    // The loop's data offset is 0 in every kind.
    EXPECT_EQ(src.seekToLoop(&position), 0u);
    EXPECT_EQ(position, 0u);
    src.resetPosition(&position);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(src.getBytesForSamples(100), 400u);
    EXPECT_EQ(src.getBytesForSamples(0x40000001), 4u);
}

TEST(SoundSourceMSADPCM, LoopEndOfZeroStaysZero)
{
    XsewOptions o;
    o.data.assign(256, 0);
    MemorySource<rSoundSourceMSADPCM> s(buildXsew(o).bytes());
    ASSERT_TRUE(s.mbLoaded);
    EXPECT_EQ(s.mSource.getLoopStart(), 0);
    EXPECT_EQ(s.mSource.getLoopEnd(), 0);
}

TEST(SoundSourceMSADPCM, RefusesBrokenFiles)
{
    XsewOptions o;
    o.data.assign(512, 0x11);
    const SoundFileBuilder good = buildXsew(o);
    const size_t dataSizeAt = 20 + 52 + 4;
    struct Case {
        const char* name;
        std::function<void(SoundFileBuilder&)> corrupt;
    };
    const Case cases[] = {
        {"format version 2", [](SoundFileBuilder& b) { b.put32(b.size() - 4, 2); }},
        {"data past the end", [&](SoundFileBuilder& b) { b.put32(dataSizeAt, 0x10000); }},
        {"data size wraps", [&](SoundFileBuilder& b) { b.put32(dataSizeAt, 0xFFFFFFF0); }},
        {"format size past the end", [](SoundFileBuilder& b) { b.put32(16, 0xFFFFFF00); }},
        {"version block cut", [](SoundFileBuilder& b) { b.mBytes.resize(b.size() - 2); }},
        {"time block missing", [](SoundFileBuilder& b) { b.mBytes.resize(b.size() - 28); }},
        {"sampler cut", [&](SoundFileBuilder& b) { b.mBytes.resize(20 + 52 + 8 + 512 + 30); }},
        {"format body cut", [](SoundFileBuilder& b) { b.mBytes.resize(40); }},
        {"empty", [](SoundFileBuilder& b) { b.mBytes.clear(); }},
    };
    for (const Case& c : cases) {
        SoundFileBuilder bad = good;
        c.corrupt(bad);
        MemorySource<rSoundSourceMSADPCM> s(bad.bytes());
        EXPECT_FALSE(s.mbLoaded) << c.name;
    }
}

// --- Ogg Vorbis ----------------------------------------------------------------

TEST(SoundSourceOggVorbis, ReadsTheStreamInformationAndComments)
{
    OggOptions o;
    o.comments = {"LoopStart=1000", "LoopEnd=20000", "Ver=0001", "Time=20091231235958"};
    MemorySource<rSoundSourceOggVorbis> s(encodeOggVorbis(o));
    ASSERT_TRUE(s.mbLoaded);
    const rSoundSourceOggVorbis& src = s.mSource;
    EXPECT_EQ(src.getChannels(), 2u);
    EXPECT_EQ(src.getSampleRate(), 22050u);
    EXPECT_EQ(src.getSamples(), 22050u);
    EXPECT_NEAR(src.getDuration(), 1.0f, 1e-4f);
    EXPECT_GT(src.getBitRate(), 0u);
    EXPECT_GT(src.getDataSize(), 0u);
    EXPECT_EQ(src.getLoopStart(), 1000);
    EXPECT_EQ(src.getLoopEnd(), 20000);
    EXPECT_EQ(src.getFormat(), rSoundSource::FORMAT_OGG_VORBIS);
    EXPECT_FALSE(src.isScrambled());
    const rSoundSource::TimeStamp& t = src.getTimeStamp();
    EXPECT_EQ(t.mYear, 2009);
    EXPECT_EQ(t.mMonth, 12);
    EXPECT_EQ(t.mDay, 31);
    EXPECT_EQ(t.mHour, 23);
    EXPECT_EQ(t.mMinute, 59);
    EXPECT_EQ(t.mSecond, 58);
}

TEST(SoundSourceOggVorbis, CommentEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        bool loads;
        int32_t loopStart, loopEnd;
        uint32_t markers, periods;
    };
    const Case cases[] = {
        {"no version", {"LoopStart=5"}, false, 0, 0, 0, 0},
        {"version 2", {"Ver=0002"}, false, 0, 0, 0, 0},
        {"version 2 stops the walk", {"Ver=0002", "Ver=0001"}, false, 0, 0, 0, 0},
        {"no loop", {"Ver=0001"}, true, -1, -1, 0, 0},
        {"one character before the key", {"Ver=0001", "xLoopStart=123"}, true, 0, -1, 0, 0},
        {"digits beyond the comment", {"Ver=0001", "LoopStart=", "LoopEnd="}, true, 0, 0, 0, 0},
        {"marker count is hexadecimal", {"Ver=0001", "MarkerNum=10"}, true, -1, -1, 16, 0},
        {"period count is decimal", {"Ver=0001", "PeriodNum=10", "P=1,2"}, true, -1, -1, 0, 10},
        {"periods without pairs are dropped", {"Ver=0001", "PeriodNum=3", "P=12"}, true, -1, -1, 0, 0},
        {"pairs beyond the count are ignored", {"Ver=0001", "PeriodNum=1", "P=1,2", "P=3,4"}, true, -1, -1, 0, 1},
        {"pair before the count is ignored", {"Ver=0001", "P=1,2"}, true, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        OggOptions o;
        o.channels = 1;
        o.frames = 2000;
        o.comments = c.comments;
        MemorySource<rSoundSourceOggVorbis> s(encodeOggVorbis(o));
        ASSERT_EQ(s.mbLoaded, c.loads) << c.name;
        if (!c.loads)
            continue;
        EXPECT_EQ(s.mSource.getLoopStart(), c.loopStart) << c.name;
        EXPECT_EQ(s.mSource.getLoopEnd(), c.loopEnd) << c.name;
        EXPECT_EQ(s.mSource.getMarkerNum(), c.markers) << c.name;
        EXPECT_EQ(s.mSource.getPeriodNum(), c.periods) << c.name;
    }
}

TEST(SoundSourceOggVorbis, ReadsMarkersAndPeriods)
{
    OggOptions o;
    o.channels = 1;
    o.frames = 2000;
    o.comments = {"Ver=0001",     "MarkerNum=0003", "M=0500000010", "M=7F00000020", "M=0200000030",
                  "M=0900000040", "PeriodNum=2",    "P=-5,77",      "P=100,200"};
    MemorySource<rSoundSourceOggVorbis> s(encodeOggVorbis(o));
    ASSERT_TRUE(s.mbLoaded);
    const rSoundSourceOggVorbis& src = s.mSource;
    ASSERT_EQ(src.getMarkerNum(), 3u);
    EXPECT_EQ(src.getMarker(0)->mId, 5);
    EXPECT_EQ(src.getMarker(0)->mPosition, 0x10u);
    EXPECT_EQ(src.getMarker(2)->mPosition, 0x30u);
    EXPECT_EQ(src.findMarkerById(5), 0);
    EXPECT_EQ(src.findMarkerById(2), 2);
    // Ids of 127 and above are kept but not indexed.
    EXPECT_EQ(src.getMarker(1)->mId, 127);
    EXPECT_EQ(src.findMarkerById(127), rSoundSource::kNoMarker);
    EXPECT_EQ(src.findMarkerById(3), rSoundSource::kNoMarker);
    EXPECT_EQ(src.findMarkerById(6), rSoundSource::kNoMarker);
    ASSERT_EQ(src.getPeriodNum(), 2u);
    EXPECT_EQ(src.getPeriod(0)->mFirst, -5);
    EXPECT_EQ(src.getPeriod(0)->mSecond, 77);
    EXPECT_EQ(src.getPeriod(1)->mFirst, 100);
}

// Exposes the members that the comments fill, to set up marker searches.
class MarkerProbe : public rSoundSourceOggVorbis {
public:
    void set(const std::vector<std::pair<uint8_t, uint32_t>>& markers, int32_t loopStart, int32_t loopEnd,
             uint32_t samples)
    {
        allocateMarkers(static_cast<uint32_t>(markers.size()));
        for (size_t i = 0; i < markers.size(); ++i)
            mpMarkers[i] = {markers[i].first, markers[i].second};
        buildMarkerIndex();
        mLoopStart = loopStart;
        mLoopEnd = loopEnd;
        mSamples = samples;
    }
    void setFormat(uint32_t channels, uint32_t bitRate)
    {
        mChannels = channels;
        mBitRate = bitRate;
    }
};

TEST(SoundSourceMarkers, FindsTheNextMarkerAndWrapsThroughTheLoop)
{
    MarkerProbe looped;
    looped.set({{1, 100}, {2, 200}, {3, 300}, {4, 900}}, 150, 800, 1000);
    MarkerProbe plain;
    plain.set({{1, 100}, {2, 200}, {3, 300}}, -1, -1, 1000);
    MarkerProbe atLoopStart;
    atLoopStart.set({{1, 100}, {2, 400}}, 400, 800, 1000);
    struct Case {
        const char* name;
        const MarkerProbe& source;
        uint32_t position;
        uint16_t expected;
    };
    const uint16_t none = rSoundSource::kNoMarker;
    const Case cases[] = {
        {"before the first", looped, 50, 0},
        {"at the first", looped, 100, 0},
        {"between", looped, 150, 1},
        {"at a middle marker", looped, 200, 1},
        {"next lies past the loop end: wrap from the one before", looped, 500, 1},
        {"past the loop end", looped, 800, none},
        {"at the last marker wraps", plain, 300, none},
        {"no loop: between", plain, 250, 2},
        {"no loop: past the samples", plain, 1000, none},
        // A marker at the loop start wraps once, not forever.
        {"wrap that would wrap again", atLoopStart, 500, none},
        {"at the loop start marker", atLoopStart, 400, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.source.findNextMarker(c.position), c.expected) << c.name;
    EXPECT_EQ(looped.wrapMarker(0), none); // before the loop start
    EXPECT_EQ(looped.wrapMarker(2), 1);
    EXPECT_EQ(plain.wrapMarker(2), none);
    EXPECT_EQ(looped.getMarkerPosition(2), 300u);
    EXPECT_EQ(looped.getMarkerPosition(3), 0u); // after the loop end
    EXPECT_EQ(looped.getMarkerPosition(4), 0u);
    EXPECT_EQ(looped.findMarkerById(3), 2);
}

TEST(SoundSourceOggVorbis, QualityByChannelsAndBitRate)
{
    struct Case {
        uint32_t channels, bitRate, n;
        bool expected;
    };
    const Case cases[] = {
        {1, 60000, 1, true},    {1, 60000, 2, false},   {1, 239920, 10, true}, {3, 86000, 4, true},
        {2, 128000, 4, true},   {2, 128000, 3, false},  {2, 499821, 10, true}, {6, 516000, 4, true},
        {6, 1439525, 10, true}, {6, 128000, 4, false},  {2, 12345, 0, true},   {2, 12345, 1, false},
        {2, 128000, 0, false},  {2, 128000, 11, false},
    };
    for (const Case& c : cases) {
        MarkerProbe probe;
        probe.setFormat(c.channels, c.bitRate);
        EXPECT_EQ(probe.isQuality(c.n), c.expected) << c.channels << " " << c.bitRate << " " << c.n;
    }
}

// Frames decoded by the source in steps of the buffer size until nothing
// more comes, as 16-bit samples.
std::vector<int16_t> decodeAll(rSoundSourceOggVorbis& source, uint32_t bufferBytes, uint32_t maxFrames)
{
    rSoundSourceOggVorbis::Decoder decoder;
    std::vector<int16_t> out;
    if (!source.openDecoder(&decoder))
        return out;
    std::vector<float> buffer(bufferBytes / 4);
    rSoundSourceOggVorbis::DecodeBlock block;
    block.mpBuffer = buffer.data();
    block.mBufferBytes = bufferBytes;
    block.mpDecoder = &decoder;
    while (out.size() < size_t(maxFrames) * source.getChannels()) {
        source.lock();
        source.decode(&block);
        source.unlock();
        if (block.mDecoded == 0)
            break;
        const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
        out.insert(out.end(), samples, samples + block.mDecoded * source.getChannels());
    }
    source.closeDecoder(&decoder);
    return out;
}

// Plain vorbisfile's float decode of a file, converted as the source does.
std::vector<int16_t> referenceDecode(const std::string& path)
{
    OggVorbis_File file;
    std::vector<int16_t> out;
    if (ov_fopen(path.c_str(), &file) != 0)
        return out;
    const int channels = ov_info(&file, -1)->channels;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&file, &pcm, 1024, &section);
        if (got <= 0)
            break;
        for (long f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c)
                out.push_back(static_cast<int16_t>(std::clamp(pcm[c][f], -1.0f, 1.0f) * 32767.0f));
    }
    ov_clear(&file);
    return out;
}

class SoundSourceFile : public ResourceFixture {
protected:
    rSoundSourceOggVorbis* getOgg(const char* path)
    {
        return static_cast<rSoundSourceOggVorbis*>(get(rSoundSourceOggVorbis::DTI(), path, sResource::FLAG_LOAD_NOW));
    }
};

TEST_F(SoundSourceFile, ScrambledStreamDecodesToThePlainVorbisDecode)
{
    OggOptions o;
    o.frames = 30000;
    const std::vector<uint8_t> plain = encodeOggVorbis(o);
    writeNative("snd/plain.sngw", {plain.begin(), plain.end()});
    const std::vector<uint8_t> scrambled = scrambleOgg(plain, 0xA5C3E1F7);
    writeNative("snd/mixed.sngw", {scrambled.begin(), scrambled.end()});
    const std::vector<int16_t> reference = referenceDecode(mFolder / "nativePCVosk/snd/plain.sngw");
    ASSERT_EQ(reference.size(), size_t(o.frames) * o.channels);

    rSoundSourceOggVorbis* a = getOgg("snd\\plain");
    rSoundSourceOggVorbis* b = getOgg("snd\\mixed");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->isFileBacked());
    EXPECT_TRUE(b->isScrambled());
    EXPECT_EQ(b->getScrambleKey(), 0xA5C3E1F7u);
    EXPECT_EQ(a->getSamples(), o.frames);
    EXPECT_EQ(b->getSamples(), o.frames);
    EXPECT_EQ(decodeAll(*a, 4096, o.frames * 2), reference);
    EXPECT_EQ(decodeAll(*b, 3000, o.frames * 2), reference);
    a->release();
    b->release();
}

TEST_F(SoundSourceFile, DecodeStopsAtTheEndAndLoopsBackAtTheLoopEnd)
{
    OggOptions o;
    o.channels = 1;
    o.frames = 12000;
    const std::vector<uint8_t> plain = encodeOggVorbis(o);
    o.comments = {"Ver=0001", "LoopStart=3000", "LoopEnd=7001"};
    const std::vector<uint8_t> looped = encodeOggVorbis(o);
    writeNative("snd/plain.sngw", {plain.begin(), plain.end()});
    writeNative("snd/loop.sngw", {looped.begin(), looped.end()});
    const std::vector<int16_t> reference = referenceDecode(mFolder / "nativePCVosk/snd/loop.sngw");
    ASSERT_EQ(reference.size(), 12000u);

    rSoundSourceOggVorbis* a = getOgg("snd\\plain");
    ASSERT_NE(a, nullptr);
    // No loop: everything once, then nothing.
    EXPECT_EQ(decodeAll(*a, 4000, 100000).size(), 12000u);
    a->release();

    rSoundSourceOggVorbis* b = getOgg("snd\\loop");
    ASSERT_NE(b, nullptr);
    const std::vector<int16_t> got = decodeAll(*b, 4000, 7001 + 4001 + 500);
    ASSERT_GE(got.size(), 7001u + 4001u + 500u);
    // Steps are cut at the loop end, and decoding goes on from the loop start.
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 7001),
              std::vector<int16_t>(reference.begin(), reference.begin() + 7001));
    EXPECT_EQ(std::vector<int16_t>(got.begin() + 7001, got.begin() + 7001 + 4001),
              std::vector<int16_t>(reference.begin() + 3000, reference.begin() + 7001));
    b->release();
}

TEST_F(SoundSourceFile, AccessesOpenTheFileOnceAndCloseItAtTheLast)
{
    OggOptions o;
    o.channels = 1;
    o.frames = 2000;
    const std::vector<uint8_t> bytes = encodeOggVorbis(o);
    writeNative("snd/access.sngw", {bytes.begin(), bytes.end()});
    rSoundSourceOggVorbis* s = getOgg("snd\\access");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getAccessCount(), 0);
    uint8_t head[4] = {};
    EXPECT_EQ(s->read(head, 4), 0u); // no access open
    ASSERT_TRUE(s->openAccess());
    // The file is open from here on: it may go away on disk.
    std::filesystem::rename(mFolder / "nativePCVosk/snd/access.sngw", mFolder / "nativePCVosk/snd/moved.sngw");
    ASSERT_TRUE(s->openAccess());
    EXPECT_EQ(s->getAccessCount(), 2);
    uint32_t position = 0;
    EXPECT_EQ(s->read(head, 4, &position), 4u);
    EXPECT_EQ(std::memcmp(head, "OggS", 4), 0);
    EXPECT_EQ(position, 4u);
    // A load is refused while an access is open.
    KxMemoryStream other(const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                         KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(s->load(&other));
    EXPECT_TRUE(s->isFileBacked());
    EXPECT_TRUE(s->closeAccess());
    EXPECT_EQ(s->read(head, 4, &position), 4u);
    EXPECT_TRUE(s->closeAccess());
    EXPECT_EQ(s->read(head, 4, &position), 0u);
    EXPECT_FALSE(s->closeAccess());
    // Closed at the last: opening again fails now that the file is gone.
    EXPECT_FALSE(s->openAccess());
    EXPECT_EQ(s->getAccessCount(), 0);
    s->release();
}

TEST_F(SoundSourceFile, MakeResidentKeepsTheFileForAnOpenAccess)
{
    XsewOptions o;
    o.data.assign(600, 0x42);
    const SoundFileBuilder file = buildXsew(o);
    writeNative("snd/wave.xsew", file.text());
    auto* s = static_cast<rSoundSourceMSADPCM*>(get(rSoundSourceMSADPCM::DTI(), "snd\\wave", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getDataPointer(), nullptr);
    ASSERT_TRUE(s->openAccess());
    ASSERT_TRUE(s->makeResident());
    ASSERT_NE(s->getDataPointer(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(s->getDataPointer(), s->getDataPointer() + s->getFileSize()), file.bytes());
    EXPECT_TRUE(s->isFileBacked());
    uint32_t position = s->getDataOffset();
    uint8_t byte = 0;
    EXPECT_EQ(s->read(&byte, 1, &position), 1u);
    EXPECT_EQ(byte, 0x42);
    EXPECT_TRUE(s->closeAccess());
    EXPECT_FALSE(s->isFileBacked());
    // Resident: accesses no longer need the file.
    std::filesystem::remove(mFolder / "nativePCVosk/snd/wave.xsew");
    EXPECT_TRUE(s->openAccess());
    EXPECT_TRUE(s->closeAccess());
    s->release();
}

TEST_F(SoundSourceFile, EmptyOrMissingFileFailsToLoad)
{
    writeNative("snd/empty.sngw", "");
    EXPECT_EQ(getOgg("snd\\empty"), nullptr);
    EXPECT_EQ(getOgg("snd\\missing"), nullptr);
    writeNative("snd/noise.sngw", std::string(300, '\x5A'));
    EXPECT_EQ(getOgg("snd\\noise"), nullptr);
}

} // namespace
