#include "engine/sound/sound_request.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/sound/sound_bank.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_table_writers.h"

namespace {

bool loadTable(cResource& table, const SoundFileBuilder& file)
{
    SoundTestStream stream(file.bytes());
    return table.load(stream.get());
}

// One set of two speakers; the first with a curve of two points.
TestSpeakerTables speakerTables()
{
    TestSpeakerTables t;
    t.sets = {{2, 2, 0}, {0, 0, 0xFFFFFFFF}};
    t.speakers = {{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, 0}, {{-1, 0, 4}, {0, 0, 0}, -1}};
    t.curves = {{2, 0.0f, -12.0f, 0}};
    t.points = {{0.25f, -3.0f}, {0.5f, -6.0f}};
    for (bool& present : t.present)
        present = true;
    return t;
}

TEST(SoundRequest, ReadsEveryFieldAtItsOffset)
{
    TestSeRequest r = seRequest(42, -1, 0);
    r.u8(2, 7).u8(3, 100).u32(4, 2).u32(8, 1).u8(12, 3).u16(14, 0xFFF6).u16(16, 20).u16(18, 0xFFFE).u8(20, 9);
    r.u8(21, 1).u8(24, 4).u16(28, 43).u16(30, 77).u16(32, 0xFFFF).f32(36, -6.0f).f32(40, -20.0f).u32(44, 0xFFFFFF9C);
    r.u32(48, 120).u16(52, 300).u32(56, 1).u32(60, 2).u32(64, 0xFFFFFFFF).u32(68, 0x87654321);
    r.u8(72, 200).u8(73, 1).u8(74, 2).u8(75, 255).u16(76, 0x8000).u16(78, 5).u16(80, 0xFFFF).u16(82, 7);
    r.f32(96, -3.0f).u32(100, 5).u32(104, 80).u16(108, 0xFFFF).u16(110, 2).u16(112, 0x0F).f32(116, 150.0f);
    r.f32(120, 0.5f);
    const SoundFileBuilder file = buildRequestTable({r}, {}, speakerTables());
    rSoundRequest table;
    ASSERT_TRUE(loadTable(table, file));
    const rSoundRequest::Request* q = table.getRequest(42);
    ASSERT_NE(q, nullptr);
    using R = rSoundRequest::Request;
    struct Field {
        uint32_t offset;
        int64_t value;
        int kind; // 8, 16, -16, 32, -32
    };
    const Field fields[] = {
        {R::NUMBER, 42, 16},       {R::SELECTOR, 7, 8},        {R::KEY, 100, 8},
        {R::CATEGORY, 2, -32},     {R::TYPE, 1, -32},          {R::MATCH_MODE, 3, 8},
        {R::GROUP_KEY1, -10, -16}, {R::GROUP_KEY2, 20, -16},   {R::GROUP_KEY3, 0xFFFE, 16},
        {R::PRIORITY, 9, 8},       {R::EQUAL_PRIORITY, 1, 8},  {R::INSTANCE_LIMIT, 4, 8},
        {R::LINK, 43, -16},        {R::BANK_REQUEST, 77, 16},  {R::PAN, -1, -16},
        {R::PITCH, -100, -32},     {R::START_DELAY, 120, -32}, {R::RETRIGGER_GUARD, 300, -16},
        {R::CURVES, 1, -32},       {R::CURVES + 4, 2, -32},    {R::CURVES + 8, -1, -32},
        {R::BANK_PATH, -1, -32},   {R::THIRD_CURVE, 5, -32},   {R::PAN_DEPTH, 80, -32},
        {R::OUTPUT_BUS, -1, -16},  {R::REVERB_BUS, 2, -16},    {R::REVERB_GROUP, 15, -16},
        {R::SPEAKER_SET, 0, -32},
    };
    for (const Field& f : fields) {
        const int64_t got = f.kind == 8     ? q->getU8(f.offset)
                            : f.kind == 16  ? q->getU16(f.offset)
                            : f.kind == -16 ? q->getS16(f.offset)
                                            : q->getS32(f.offset);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_EQ(q->getF32(R::VOLUME), -6.0f);
    EXPECT_EQ(q->getF32(R::REVERB_SEND), -20.0f);
    EXPECT_EQ(q->getF32(R::LFE), -3.0f);
    EXPECT_EQ(q->getF32(R::NEAR_DISTANCE), 150.0f);
    EXPECT_EQ(q->getF32(R::DOPPLER), 0.5f);
    // User fields: nibbles of the word, the four bytes, four signed shorts.
    const int32_t userFields[17] = {1, 2, 3, 4, 5, 6, 7, 8, 200, 1, 2, 255, -32768, 5, -1, 7, 0};
    for (uint32_t field = 0; field < 17; ++field)
        EXPECT_EQ(q->getUserField(field), userFields[field]) << "field " << field;
    EXPECT_EQ(q->getBank(), nullptr);

    // The speaker set with its speakers, curve and points resolved.
    const SoundSpeakerSet* set = q->getSpeakerSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->mCoordinate, 2u);
    const SoundSpeaker* first = set->getSpeaker(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mPosition.z, 3.0f);
    EXPECT_EQ(first->mAngle.y, 0.2f);
    ASSERT_NE(first->mpCurve, nullptr);
    EXPECT_EQ(first->mpCurve->mPiLevel, -12.0f);
    ASSERT_EQ(first->mpCurve->points().size(), 2u);
    EXPECT_EQ(first->mpCurve->points()[1].mLevel, -6.0f);
    EXPECT_EQ(set->getSpeaker(1)->mpCurve, nullptr);
    EXPECT_EQ(set->getSpeaker(2), nullptr);
}

TEST(SoundRequest, NumberIndexHasGapsAndALaterDuplicateWins)
{
    TestSeRequest a = seRequest(2);
    TestSeRequest b = seRequest(5);
    TestSeRequest c = seRequest(2);
    a.u8(2, 1);
    c.u8(2, 3);
    rSoundRequest table;
    ASSERT_TRUE(loadTable(table, buildRequestTable({a, b, seRequest(0xFFFF), c}, {})));
    ASSERT_NE(table.getRequest(2), nullptr);
    EXPECT_EQ(table.getRequest(2)->getU8(2), 3);
    EXPECT_NE(table.getRequest(5), nullptr);
    for (uint32_t gap : {0u, 1u, 3u, 4u, 6u, 0xFFFFu, 0x10000u})
        EXPECT_EQ(table.getRequest(gap), nullptr) << gap;
    EXPECT_EQ(table.getRequestNum(), 4u);
}

TEST(SoundRequest, SavesALoadedTableByteForByte)
{
    const std::vector<TestSeRequest> requests = {seRequest(1, 0, 1), seRequest(2, 1, -1), seRequest(3, 0, 0)};
    const SoundFileBuilder withTables = buildRequestTable(requests, {"snd\\bank_a", "x\\b"}, speakerTables());
    TestSpeakerTables partial;
    partial.sets = {{0, 0, 0xFFFFFFFF}};
    partial.present[0] = true;
    const SoundFileBuilder partialTables = buildRequestTable({seRequest(1, -1, 0)}, {}, partial);
    for (const SoundFileBuilder* file : {&withTables, &partialTables}) {
        rSoundRequest table;
        ASSERT_TRUE(loadTable(table, *file));
        bool ok = false;
        EXPECT_EQ(firstDifference(saveToBytes(table, &ok), file->bytes()), -1);
        EXPECT_TRUE(ok);
    }
    // An empty table saves nothing, which does not load back.
    rSoundRequest empty;
    ASSERT_TRUE(loadTable(empty, buildRequestTable({}, {})));
    bool ok = false;
    EXPECT_TRUE(saveToBytes(empty, &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_FALSE(loadTable(empty, SoundFileBuilder()));
}

TEST(SoundRequest, RefusesTablesThatPointOutsideThemselves)
{
    const std::vector<TestSeRequest> requests = {seRequest(1, 0, 0)};
    const SoundFileBuilder good = buildRequestTable(requests, {"snd\\bank"}, speakerTables());
    const size_t record = 52;
    const size_t pathTable = record + 132;
    const size_t tables = (pathTable + 4 + 9 + 15) / 16 * 16;
    const size_t speakers = tables + 2 * 12;
    const size_t curves = speakers + 2 * 28;
    struct Case {
        const char* name;
        std::function<void(SoundFileBuilder&)> corrupt;
    };
    const Case cases[] = {
        {"magic", [](SoundFileBuilder& b) { b.put8(0, 'T'); }},
        {"version", [](SoundFileBuilder& b) { b.put32(4, 2); }},
        {"request count past the end", [](SoundFileBuilder& b) { b.put32(8, 50); }},
        {"path table not after the records", [](SoundFileBuilder& b) { b.put32(32, 60); }},
        {"path index past the end", [&](SoundFileBuilder& b) { b.put32(record + 84, 0x3FFFFFFF); }},
        {"path text past the end", [&](SoundFileBuilder& b) { b.put32(pathTable, 0x7FFFFFF0); }},
        // Save copies only the path region: texts elsewhere would not come back.
        {"path text in the header", [&](SoundFileBuilder& b) { b.put32(pathTable, 0); }},
        {"path text in the speaker tables", [&](SoundFileBuilder& b) { b.put32(pathTable, tables); }},
        {"speaker set index past the sets", [&](SoundFileBuilder& b) { b.put32(record + 124, 2); }},
        {"set's speakers past the speakers", [&](SoundFileBuilder& b) { b.put32(tables + 8, 1); }},
        // An absent range with a count would send readers round 2^32 empty steps.
        {"absent speakers with a count",
         [&](SoundFileBuilder& b) {
             b.put32(tables + 8, 0xFFFFFFFF);
             b.put32(tables + 4, 0xFFFFFFF0);
         }},
        {"speaker's curve past the curves", [&](SoundFileBuilder& b) { b.put32(speakers + 24, 1); }},
        {"curve's points past the points", [&](SoundFileBuilder& b) { b.put32(curves, 3); }},
        {"table past the end", [](SoundFileBuilder& b) { b.put32(48, 0xFFFFFF00); }},
        {"absent table with records", [](SoundFileBuilder& b) { b.put32(44, 0xFFFFFFFF); }},
        {"set count past the end", [](SoundFileBuilder& b) { b.put32(12, 0x10000000); }},
    };
    for (const Case& c : cases) {
        SoundFileBuilder bad = good;
        c.corrupt(bad);
        rSoundRequest table;
        EXPECT_FALSE(loadTable(table, bad)) << c.name;
        EXPECT_EQ(table.getRequestNum(), 0u) << c.name;
    }
    rSoundRequest table;
    EXPECT_TRUE(loadTable(table, good));
    // A path text whose terminator is cut off.
    SoundFileBuilder cut = buildRequestTable({seRequest(1, 0)}, {"snd\\bank"});
    ASSERT_EQ(cut.size(), 208u);
    cut.mBytes.resize(196);
    EXPECT_FALSE(loadTable(table, cut));
}

class SoundRequestResources : public ResourceFixture {};

TEST_F(SoundRequestResources, GetsTheBankOfEachRequestAndReleasesItOnUnload)
{
    writeNative("snd/bank.sbkr", buildBank({{4, 0, 1, 1}}, {bankEntry(1, 0)}).text());
    const SoundFileBuilder file = buildRequestTable(
        {seRequest(1, 0), seRequest(2, -1), seRequest(3, 0), seRequest(4, 1)}, {"snd\\bank", "snd\\none"});
    writeNative("snd/table.srqr", file.text());
    auto* table = static_cast<rSoundRequest*>(get(rSoundRequest::DTI(), "snd\\table", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(table, nullptr);
    rSoundBank* bank = table->getRequest(1)->getBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_NE(bank->findRequest(4), nullptr);
    EXPECT_EQ(table->getRequest(3)->getBank(), bank);
    EXPECT_EQ(bank->getRefCount(), 2);
    EXPECT_EQ(table->getRequest(2)->getBank(), nullptr);
    EXPECT_EQ(table->getRequest(4)->getBank(), nullptr); // not found
    bank->addRef();
    table->release();
    EXPECT_EQ(bank->getRefCount(), 1);
    bank->release();
}

} // namespace
