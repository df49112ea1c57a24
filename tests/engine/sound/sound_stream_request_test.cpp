#include "engine/sound/sound_stream_request.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/sound/sound_source_ms_adpcm.h"
#include "engine/sound/sound_source_ogg_vorbis.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_table_writers.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

bool loadTable(cResource& table, const SoundFileBuilder& file)
{
    SoundTestStream stream(file.bytes());
    return table.load(stream.get());
}

uint32_t adpcmType()
{
    return rSoundSourceMSADPCM::DTI().getID();
}

TestStreamSource source(const char* path)
{
    return {path, 1000, 44100, 2, 48000, 100, 40000, adpcmType(), 2};
}

TEST(SoundStreamRequest, ReadsEveryFieldAtItsOffset)
{
    TestStreamRequest r = streamRequest(9, 2, 0, 3);
    r.u32(4, 1).u32(8, 10).u8(16, 2).u16(18, 0xFFFF).u16(20, 11).u16(22, 12).u8(24, 5).u8(25, 1).u8(28, 3);
    r.u16(32, 10).u16(34, 64).f32(36, -3.0f).f32(40, -40.0f).u32(44, 50).u32(48, 200).u16(52, 100);
    r.u32(56, 0).u32(60, 1).u32(64, 2).u32(72, 1500).u32(76, 0xFEDCBA98).u8(80, 1).u8(81, 2).u8(82, 3).u8(83, 4);
    r.u16(84, 0xFFF0).u16(86, 2).u16(88, 3).u16(90, 4).f32(100, -6.0f).u32(104, 50).u32(108, 0xFFFFFFFF);
    r.u16(112, 0xFFFF).u16(114, 3).u16(116, 5).f32(120, 20.0f).f32(124, 1.5f);
    rSoundStreamRequest table;
    ASSERT_TRUE(loadTable(table, buildStreamTable({source("snd\\music")}, {r})));
    const rSoundStreamRequest::Request* q = table.getRequest(9);
    ASSERT_NE(q, nullptr);
    using R = rSoundStreamRequest::Request;
    struct Field {
        uint32_t offset;
        int64_t value;
        int kind; // 8, -16, -32
    };
    const Field fields[] = {
        {R::NUMBER, 9, -16},        {R::CATEGORY, 1, -32},
        {R::TYPE, 10, -32},         {R::RESIDENCY, 2, -32},
        {R::MATCH_MODE, 2, 8},      {R::GROUP_KEY1, -1, -16},
        {R::GROUP_KEY2, 11, -16},   {R::GROUP_KEY3, 12, -16},
        {R::PRIORITY, 5, 8},        {R::EQUAL_PRIORITY, 1, 8},
        {R::INSTANCE_LIMIT, 3, 8},  {R::LINK, 10, -16},
        {R::PAN, 64, -16},          {R::PITCH, 50, -32},
        {R::START_DELAY, 200, -32}, {R::RETRIGGER_GUARD, 100, -16},
        {R::CURVES + 8, 2, -32},    {R::FADE, 1500, -32},
        {R::SOURCE, 0, -32},        {R::LOAD_KIND, 3, -32},
        {R::PAN_DEPTH, 50, -32},    {R::THIRD_CURVE, -1, -32},
        {R::OUTPUT_BUS, -1, -16},   {R::REVERB_BUS, 3, -16},
        {R::REVERB_GROUP, 5, -16},  {R::SPEAKER_SET, -1, -32},
    };
    for (const Field& f : fields) {
        const int64_t got = f.kind == 8     ? q->getU8(f.offset)
                            : f.kind == -16 ? q->getS16(f.offset)
                                            : q->getS32(f.offset);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_EQ(q->getF32(R::VOLUME), -3.0f);
    EXPECT_EQ(q->getF32(R::REVERB_SEND), -40.0f);
    EXPECT_EQ(q->getF32(R::LFE), -6.0f);
    EXPECT_EQ(q->getF32(R::NEAR_DISTANCE), 20.0f);
    EXPECT_EQ(q->getF32(R::DOPPLER), 1.5f);
    EXPECT_EQ(q->getUserField(0), 8);
    EXPECT_EQ(q->getUserField(7), 0xF);
    EXPECT_EQ(q->getUserField(11), 4);
    EXPECT_EQ(q->getUserField(12), -16);
    EXPECT_EQ(q->getUserField(16), 0);
    EXPECT_EQ(table.getRequestAt(0), q);
    EXPECT_EQ(table.getRequestAt(1), nullptr);

    const rSoundStreamRequest::SourceEntry* e = table.getSourceEntry(q);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->mpPath, "snd\\music");
    EXPECT_EQ(e->mFileSize, 1000u);
    EXPECT_EQ(e->mSamples, 44100u);
    EXPECT_EQ(e->mChannels, 2u);
    EXPECT_EQ(e->mSampleRate, 48000u);
    EXPECT_EQ(e->mLoopStart, 100);
    EXPECT_EQ(e->mLoopEnd, 40000);
    EXPECT_EQ(e->mTypeId, adpcmType());
    EXPECT_EQ(e->mFormat, 2u);
    EXPECT_EQ(e->mIndex, 0);
    EXPECT_EQ(e->mResidency, 2);
    EXPECT_EQ(e->mLoadFlags, 1u);
    EXPECT_EQ(e->mpSource, nullptr);
}

TEST(SoundStreamRequest, SavesALoadedTableByteForByte)
{
    TestSpeakerTables tables;
    tables.sets = {{3, 1, 0}};
    tables.speakers = {{{0, 0, 1}, {0, 0, 0}, 0}};
    tables.curves = {{0, -1.0f, -9.0f, -1}};
    tables.present[0] = tables.present[1] = tables.present[2] = true;
    TestStreamRequest withSet = streamRequest(1, 2, 1);
    withSet.u32(128, 0);
    const SoundFileBuilder file =
        buildStreamTable({source("snd\\a"), source("snd\\long_name")}, {streamRequest(3, 1, 0), withSet}, tables);
    rSoundStreamRequest table;
    ASSERT_TRUE(loadTable(table, file));
    ASSERT_NE(table.getRequest(1)->getSpeakerSet(), nullptr);
    EXPECT_EQ(table.getRequest(1)->getSpeakerSet()->mCoordinate, 3u);
    bool ok = false;
    EXPECT_EQ(firstDifference(saveToBytes(table, &ok), file.bytes()), -1);
    EXPECT_TRUE(ok);

    rSoundStreamRequest empty;
    ASSERT_TRUE(loadTable(empty, buildStreamTable({}, {})));
    EXPECT_TRUE(saveToBytes(empty, &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(SoundStreamRequest, FreshSourceEntryNamesNothingAndDefaultsToOggVorbis)
{
    const rSoundStreamRequest::SourceEntry entry;
    EXPECT_EQ(entry.mIndex, -1);
    EXPECT_EQ(entry.mpPath, nullptr);
    EXPECT_EQ(entry.mpSource, nullptr);
    EXPECT_EQ(entry.mTypeId, rSoundSourceOggVorbis::DTI().getID());
    EXPECT_EQ(entry.mResidency, 0);
    EXPECT_EQ(entry.mLoadFlags, 0u);
}

TEST(SoundStreamRequest, RefusesBrokenTables)
{
    const SoundFileBuilder good =
        buildStreamTable({source("snd\\a"), source("snd\\b")}, {streamRequest(1, 2, 0), streamRequest(2, 2, 1)});
    const size_t requests = 56 + 2 * 36;
    struct Case {
        const char* name;
        std::function<void(SoundFileBuilder&)> corrupt;
    };
    const Case cases[] = {
        {"magic", [](SoundFileBuilder& b) { b.put8(2, 'X'); }},
        {"version", [](SoundFileBuilder& b) { b.put32(4, 3); }},
        {"sources past the end", [](SoundFileBuilder& b) { b.put32(8, 1000); }},
        {"requests past the end", [](SoundFileBuilder& b) { b.put32(36, 0xFFFFFF00); }},
        {"source no request uses", [&](SoundFileBuilder& b) { b.put32(requests + 140 + 92, 0); }},
        {"request source past the sources", [&](SoundFileBuilder& b) { b.put32(requests + 92, 2); }},
        {"request source below -1", [&](SoundFileBuilder& b) { b.put32(requests + 92, 0xFFFFFFFE); }},
        {"path past the end", [](SoundFileBuilder& b) { b.put32(56, 0x7FFFFFFF); }},
        {"speaker set without sets", [&](SoundFileBuilder& b) { b.put32(requests + 128, 0); }},
    };
    for (const Case& c : cases) {
        SoundFileBuilder bad = good;
        c.corrupt(bad);
        rSoundStreamRequest table;
        EXPECT_FALSE(loadTable(table, bad)) << c.name;
    }
    const std::string longest(258, 'p');
    rSoundStreamRequest table;
    EXPECT_TRUE(loadTable(table, buildStreamTable({source(longest.c_str())}, {streamRequest(1, 2, 0)})));
    const std::string tooLong(259, 'p');
    EXPECT_FALSE(loadTable(table, buildStreamTable({source(tooLong.c_str())}, {streamRequest(1, 2, 0)})));
    // A request without a source is kept; it cannot play.
    EXPECT_TRUE(loadTable(table, buildStreamTable({}, {streamRequest(1, 2, -1)})));
    EXPECT_EQ(table.getSourceEntry(table.getRequest(1)), nullptr);
}

class SoundStreamRequestResources : public ResourceFixture {
protected:
    void SetUp() override
    {
        ResourceFixture::SetUp();
        XsewOptions o;
        o.data.assign(400, 0x33);
        for (const char* name : {"a", "b", "c", "d", "e"})
            writeNative(std::string("snd/") + name + ".xsew", buildXsew(o).text());
    }
};

TEST_F(SoundStreamRequestResources, ResidentSourcesLoadWithTheTableStreamedOnesOnDemand)
{
    const SoundFileBuilder file =
        buildStreamTable({source("snd\\a"), source("snd\\b"), source("snd\\c"), source("snd\\d"), source("snd\\e")},
                         {streamRequest(1, 1, 0, 2), streamRequest(2, 0, 0), streamRequest(3, 0, 1),
                          streamRequest(4, 1, 2, 3), streamRequest(5, 7, 3), streamRequest(6, 1, 4)});
    writeNative("snd/table.stqr", file.text());
    auto* table =
        static_cast<rSoundStreamRequest*>(get(rSoundStreamRequest::DTI(), "snd\\table", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(table, nullptr);
    struct Expect {
        int32_t residency;
        uint32_t flags;
        bool loaded;
    };
    // The first request of a source decides its residency and load flags.
    const Expect expected[] = {{1, 0x105, false}, {0, 1, true}, {1, 0x109, false}, {7, 1, false}, {1, 0x101, false}};
    for (uint32_t i = 0; i < 5; ++i) {
        const rSoundStreamRequest::SourceEntry* e = table->getSourceEntryAt(i);
        EXPECT_EQ(e->mResidency, expected[i].residency) << i;
        EXPECT_EQ(e->mLoadFlags, expected[i].flags) << i;
        EXPECT_EQ(e->mpSource != nullptr, expected[i].loaded) << i;
    }
    rSoundSource* resident = table->getSourceEntryAt(1)->mpSource;
    EXPECT_NE(resident->getDataPointer(), nullptr);

    rSoundStreamRequest::SourceEntry* streamed = table->getSourceEntry(table->getRequest(4));
    rSoundSource* got = table->getSource(streamed);
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->isLoaded());
    EXPECT_TRUE(got->isFileBacked());
    EXPECT_EQ(table->getSource(streamed), got);
    // Nothing plays: the streamed source goes, the resident one stays.
    table->releaseUnusedSources();
    EXPECT_EQ(streamed->mpSource, nullptr);
    EXPECT_EQ(table->getSourceEntryAt(1)->mpSource, resident);
    EXPECT_NE(table->getSource(streamed), nullptr);
    table->release();
}

TEST_F(SoundStreamRequestResources, ResidentSourceThatCannotBeGotFailsTheLoad)
{
    struct Case {
        const char* name;
        TestStreamSource source;
    };
    TestStreamSource wrongType = source("snd\\a");
    wrongType.typeId = rSoundStreamRequest::DTI().getID();
    const Case cases[] = {{"missing file", source("snd\\missing")}, {"not a source class", wrongType}};
    for (const Case& c : cases) {
        writeNative("snd/bad.stqr", buildStreamTable({c.source}, {streamRequest(1, 0, 0)}).text());
        EXPECT_EQ(get(rSoundStreamRequest::DTI(), "snd\\bad", sResource::FLAG_LOAD_NOW), nullptr) << c.name;
    }
}

} // namespace
