#include "engine/sound/sound_bank.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "engine/core/base/random.h"
#include "engine/sound/sound_source_ms_adpcm.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/sound_table_writers.h"
#include "tests/engine/sound/sound_test_sources.h"

namespace {

bool loadBank(rSoundBank& bank, const SoundFileBuilder& file)
{
    SoundTestStream stream(file.bytes());
    return bank.load(stream.get());
}

TEST(SoundBank, ReadsRequestWordsEntryFieldsAndGroupsAtTheirOffsets)
{
    TestBankEntry e;
    // Every field a distinct value at the offset the format gives.
    e.record.u32(4, 0).u8(8, 3).u8(9, 0x7F).u8(10, 0x17).u8(11, 9).u8(12, 40).u8(13, 100).u8(14, 90).u8(15, 110);
    e.record.u8(16, 0xF6).u8(17, 0xFB).u8(18, 5).u8(19, 7).u16(20, 0xFF38).u16(22, 0xFFCE).u16(24, 50);
    e.record.u16(26, 250).u8(28, 10).u8(29, 90).u8(30, 20).u8(31, 120).f32(32, 0.25f).f32(36, 0.75f);
    e.record.u16(40, 11).u16(42, 12).u16(44, 0xFFF3).u16(46, 14).u16(48, 15).u16(50, 16).u16(52, 17).u16(54, 18);
    e.record.u8(56, 64).u8(57, 0xFE).u8(59, 1).u8(60, 2).u8(61, 3).u8(62, 0xFC).u8(63, 5).u8(65, 6);
    e.record.u16(66, 100).u16(68, 139).u8(70, 4).u8(71, 51).u16(72, 0x8001).u16(74, 8000).u16(76, 300);
    e.record.u8(78, 0xF9).u8(79, 60).u8(80, 3).u8(81, 8).u16(82, 0xF123);
    const SoundFileBuilder file = buildBank({{0xBEEF, 0, 1, 40, true, true, 0xAB}, {7, 1, 0, 0}}, {e, bankEntry(0, 0)},
                                            {{0.5f, 0xAB, -300}, {0.25f, 0xAB, 12}, {2.0f, 3, 0}});
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, file));
    const rSoundBank::Request* r = bank.findRequest(0xBEEF);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getNumber(), 0xBEEFu);
    EXPECT_TRUE(r->isExclusive());
    EXPECT_EQ(r->getEntryNum(), 1u);
    EXPECT_TRUE(r->isNoRepeat());
    EXPECT_EQ(r->getFirstEntry(), 0u);
    EXPECT_EQ(r->getTotalWeight(), 40u);
    EXPECT_EQ(r->getGroupKey(), 0xABu);
    EXPECT_EQ(bank.findRequest(8), nullptr);

    using E = rSoundBank::Entry;
    const E* entry = bank.getEntry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getSource(), nullptr);
    struct Field {
        uint32_t offset;
        int32_t value;
        int width; // 8 or 16, negative for signed
    };
    const Field fields[] = {
        {E::NO_WAVE_MODE, 3, 8},
        {E::FLAGS, 0x7F, 8},
        {E::FLAGS2, 0x17, 8},
        {E::EXCLUSIVE_CLASS, 9, 8},
        {E::WEIGHT, 40, 8},
        {E::VOLUME, 100, 8},
        {E::RANDOM_VOLUME, 90, 8},
        {E::RANDOM_VOLUME + 1, 110, 8},
        {E::PAN, -10, -8},
        {E::RANDOM_PAN, -5, -8},
        {E::RANDOM_PAN + 1, 5, -8},
        {E::LINK_GROUP, 7, 8},
        {E::PITCH, -200, -16},
        {E::RANDOM_PITCH, -50, -16},
        {E::RANDOM_PITCH + 2, 50, -16},
        {E::START_DELAY, 250, 16},
        {E::KEY_LOW, 10, 8},
        {E::KEY_HIGH, 90, 8},
        {E::KEY_VOLUME, 20, 8},
        {E::KEY_VOLUME + 1, 120, 8},
        {E::VOLUME_ENVELOPE, 11, 16},
        {E::VOLUME_ENVELOPE + 2, 12, 16},
        {E::VOLUME_ENVELOPE + 4, -13, -16},
        {E::VOLUME_ENVELOPE + 6, 14, 16},
        {E::PITCH_ENVELOPE, 15, 16},
        {E::PITCH_ENVELOPE + 6, 18, 16},
        {E::SUSTAIN, 64, 8},
        {E::VOLUME_KEY_TRACK, -2, -8},
        {E::PITCH_OFFSETS, 1, -8},
        {E::PITCH_OFFSETS + 3, -4, -8},
        {E::PITCH_KEY_TRACK, 5, -8},
        {E::PITCH_SCALE, 6, -8},
        {E::WEIGHT_LOW, 100, 16},
        {E::WEIGHT_HIGH, 139, 16},
        {E::FILTER_TYPE, 4, 8},
        {E::FILTER_THIRD, 51, 8},
        {E::FILTER_SECOND, -32767, -16},
        {E::FILTER_FREQUENCY, 8000, 16},
        {E::FILTER_RANDOM, 300, 16},
        {E::FILTER_KEY_TRACK, -7, -8},
        {E::ROOT_KEY, 60, 8},
        {E::SELECTOR_LOW, 3, 8},
        {E::SELECTOR_HIGH, 8, 8},
    };
    for (const Field& f : fields) {
        const int32_t got = f.width == 8    ? entry->getU8(f.offset)
                            : f.width == -8 ? entry->getS8(f.offset)
                            : f.width == 16 ? entry->getU16(f.offset)
                                            : entry->getS16(f.offset);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_EQ(entry->getF32(E::VOLUME_CURVE), 0.25f);
    EXPECT_EQ(entry->getF32(E::VOLUME_CURVE + 4), 0.75f);
    EXPECT_EQ(entry->getRepeatWindow(), 0x123u);
    EXPECT_TRUE(entry->isNoRepeat());
    EXPECT_TRUE(entry->isLinked());
    EXPECT_EQ(bank.getEntryIndex(bank.getEntry(1)), 1);
    EXPECT_EQ(bank.getEntryIndex(nullptr), -1);

    const rSoundBank::GroupParam* g = bank.findGroupParam(0xAB);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->mGain, 0.5f);
    EXPECT_EQ(g->mPitch, -300);
    EXPECT_EQ(bank.findGroupParam(4), nullptr);
}

TEST(SoundBank, SavesALoadedBankByteForByteAndRefusesBadFiles)
{
    const SoundFileBuilder good =
        buildBank({{1, 0, 2, 3}, {2, 2, 1, 0}}, {bankEntry(1, 0), bankEntry(2, 1), bankEntry(0, 0)}, {{0.5f, 1, 2}});
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, good));
    EXPECT_EQ(firstDifference(saveToBytes(bank), good.bytes()), -1);

    struct Case {
        const char* name;
        std::function<void(SoundFileBuilder&)> corrupt;
    };
    const size_t firstEntryPath = 20 + 24;
    const Case cases[] = {
        {"magic", [](SoundFileBuilder& b) { b.put8(1, 'X'); }},
        {"version", [](SoundFileBuilder& b) { b.put32(4, 5); }},
        {"request count past the end", [](SoundFileBuilder& b) { b.put32(8, 100); }},
        {"entry count past the end", [](SoundFileBuilder& b) { b.put32(12, 0x01000000); }},
        {"group count past the end", [](SoundFileBuilder& b) { b.put32(16, 0x20000000); }},
        {"first entry past the entries", [](SoundFileBuilder& b) { b.put32(24, 2); }},
        {"entry run past the entries", [](SoundFileBuilder& b) { b.put32(32, 2 | (2 << 17)); }},
        {"text without terminator",
         [&](SoundFileBuilder& b) {
             b.mBytes.resize(firstEntryPath);
             b.zeros(0);
             b.raw(std::string(300, 'a').data(), 300);
         }},
        {"cut in the groups", [](SoundFileBuilder& b) { b.mBytes.resize(b.size() - 3); }},
        {"cut header", [](SoundFileBuilder& b) { b.mBytes.resize(10); }},
    };
    for (const Case& c : cases) {
        SoundFileBuilder bad = good;
        c.corrupt(bad);
        rSoundBank other;
        EXPECT_FALSE(loadBank(other, bad)) << c.name;
        // A refused file leaves the bank as it was.
        EXPECT_FALSE(loadBank(bank, bad)) << c.name;
        EXPECT_EQ(bank.getEntryNum(), 3u) << c.name;
    }
}

// Makes the generator's next value the given one; mX stays 0 until a draw.
void forceNextDraw(KxRandom& random, uint32_t value)
{
    random.mX = 0;
    random.mY = 0x9E3779B9;
    random.mZ = 0x9E3779B9;
    random.mW = value ^ (value >> 21);
}

struct PickRecord {
    std::vector<int32_t> entries;
    int32_t refuseAt = -1;
    const rSoundBank* bank = nullptr;
};

bool recordPick(const rSoundBank::Entry* entry, void* context, uint32_t ordinal)
{
    auto* record = static_cast<PickRecord*>(context);
    EXPECT_EQ(ordinal, record->entries.size());
    if (record->refuseAt == static_cast<int32_t>(ordinal))
        return false;
    record->entries.push_back(record->bank->getEntryIndex(entry));
    return true;
}

TEST(SoundBankPick, StartsLayersAndOneWeightedEntry)
{
    using E = TestBankEntry;
    auto keys = [](E e, uint8_t low, uint8_t high) {
        e.record.u8(28, low).u8(29, high);
        return e;
    };
    auto selectors = [](E e, uint8_t low, uint8_t high) {
        e.record.u8(80, low).u8(81, high);
        return e;
    };
    auto link = [](E e, uint8_t group) {
        e.record.u8(19, group);
        return e;
    };
    const uint8_t noRepeat = 0x40;
    const uint8_t linked = 0x01;
    const std::vector<TestBankEntry> entries = {
        // 1: weights 1, 2, 3 tile 0-5.
        bankEntry(1, 0),
        bankEntry(2, 1),
        bankEntry(3, 3),
        // 2: selector ranges 0-9 and 10-19.
        selectors(bankEntry(2, 0), 0, 9),
        selectors(bankEntry(3, 2), 10, 19),
        // 3: a layer for every key, a weighted entry, a layer for keys 60 on.
        bankEntry(0, 0),
        bankEntry(1, 0),
        keys(bankEntry(0, 0), 60, 127),
        // 4: key ranges 0-10 and 20-30.
        keys(bankEntry(1, 0), 0, 10),
        keys(bankEntry(1, 1), 20, 30),
        // 5: link groups.
        link(bankEntry(1, 0), 3),
        link(bankEntry(0, 0, 0, linked), 3),
        link(bankEntry(1, 1), 0),
        link(bankEntry(0, 0, 0, linked), 3),
        link(bankEntry(0, 0, 0, linked), 4),
        // 6: the first entry must not repeat.
        bankEntry(1, 0, noRepeat),
        bankEntry(1, 1),
        // 7: the same without the flag.
        bankEntry(1, 0),
        bankEntry(1, 1),
        // 8: the request's no-repeat bit.
        bankEntry(1, 0),
        bankEntry(1, 1),
        // 9: the only weighted entry must not repeat.
        bankEntry(1, 0, noRepeat),
    };
    const SoundFileBuilder file = buildBank({{1, 0, 3, 6},
                                             {2, 3, 2, 5},
                                             {3, 5, 3, 1},
                                             {4, 8, 2, 2},
                                             {5, 10, 5, 2},
                                             {6, 15, 2, 2},
                                             {7, 17, 2, 2},
                                             {8, 19, 2, 2, false, true},
                                             {9, 21, 1, 1}},
                                            entries);
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, file));

    struct Case {
        const char* name;
        uint32_t number, selector, key, draw;
        std::optional<uint32_t> lastPick;
        std::vector<int32_t> expected;
        bool drawn;
        int32_t refuseAt = -1;
    };
    const Case cases[] = {
        {"weight range 0", 1, 255, 0, 6, {}, {0}, true},
        {"weight range 1-2", 1, 255, 0, 8, {}, {1}, true},
        {"weight range 3-5", 1, 255, 0, 11, {}, {2}, true},
        {"any selector ignores the ranges", 2, 255, 0, 4, {}, {4}, true},
        {"selector in the first range", 2, 5, 0, 3, {}, {3}, true},
        {"selector in the second range skips the first", 2, 15, 0, 0, {}, {4}, true},
        {"selector in no range: nothing drawn", 2, 50, 0, 0, {}, {}, false},
        {"layers around the weighted entry", 3, 255, 30, 0, {}, {5, 6}, true},
        {"every layer in its key range", 3, 255, 80, 0, {}, {5, 6, 7}, true},
        {"key in the second range", 4, 255, 25, 1, {}, {9}, true},
        {"key outside every range still draws", 4, 255, 50, 1, {}, {}, true},
        {"linked entries follow their group", 5, 255, 0, 0, {}, {10, 11, 13}, true},
        {"entry without link group", 5, 255, 0, 1, {}, {12}, true},
        {"no repeat excludes the last pick", 6, 255, 0, 0, 15, {16}, true},
        {"no repeat of another entry", 6, 255, 0, 2, 16, {15}, true},
        {"without no repeat the last pick may play", 7, 255, 0, 0, 17, {17}, true},
        {"the request's no-repeat bit", 8, 255, 0, 0, 19, {20}, true},
        {"the only entry plays again", 9, 255, 0, 0, 21, {21}, false},
        {"a refusal stops the pick", 3, 255, 80, 0, {}, {5}, true, 1},
    };
    for (const Case& c : cases) {
        sSound sound;
        if (c.lastPick)
            sound.rememberPick(&bank, c.number, *c.lastPick);
        KxRandom random;
        forceNextDraw(random, c.draw);
        PickRecord record;
        record.bank = &bank;
        record.refuseAt = c.refuseAt;
        const uint32_t started = bank.pickEntries(&recordPick, &record, c.number, c.selector, c.key, random);
        EXPECT_EQ(record.entries, c.expected) << c.name;
        EXPECT_EQ(started, c.expected.size()) << c.name;
        EXPECT_EQ(random.mX != 0, c.drawn) << c.name;
        // A remembered pick serves one lookup.
        EXPECT_EQ(sound.findRecentPick(&bank, c.number), -1) << c.name;
    }
    KxRandom random;
    PickRecord record;
    record.bank = &bank;
    EXPECT_EQ(bank.pickEntries(&recordPick, &record, 99, 255, 0, random), 0u);
}

class SoundBankResources : public ResourceFixture {};

TEST_F(SoundBankResources, AfterLoadMakesSourcesResidentAndLetsGoOfFailedOnes)
{
    XsewOptions o;
    o.data.assign(300, 0x24);
    writeNative("snd/good.xsew", buildXsew(o).text());
    writeNative("snd/broken.xsew", "not a wave");
    const uint32_t adpcm = rSoundSourceMSADPCM::DTI().getID();
    auto entry = [&](const char* path, uint32_t typeId) {
        TestBankEntry e = bankEntry(1, 0);
        e.path = path;
        e.record.u32(4, typeId);
        return e;
    };
    const std::string longPath = "snd\\" + std::string(70, 'x');
    const SoundFileBuilder file = buildBank({{1, 0, 5, 5}}, {entry("snd\\good", adpcm), entry(longPath.c_str(), adpcm),
                                                             entry("snd\\broken", adpcm), entry("snd\\missing", adpcm),
                                                             entry("snd\\good", rSoundBank::DTI().getID())});
    writeNative("snd/bank.sbkr", file.text());
    auto* bank = static_cast<rSoundBank*>(get(rSoundBank::DTI(), "snd\\bank", sResource::FLAG_LOAD_NOW));
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(bank->getEntryNum(), 5u);
    rSoundSource* source = bank->getEntry(0)->getSource();
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->getDataPointer(), nullptr);
    EXPECT_FALSE(source->isFileBacked());
    // A cut path (read on to its terminator), a file that does not parse, a
    // missing file and a type id of another class leave their entries
    // without a source.
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(bank->getEntry(i)->getSource(), nullptr) << i;
    EXPECT_EQ(source->getRefCount(), 1);
    bank->release();
}

TEST_F(SoundBankResources, AfterLoadLetsGoOfASourceThatIsNotLoaded)
{
    XsewOptions o;
    o.data.assign(300, 0x24);
    writeNative("snd/held.xsew", buildXsew(o).text());
    // Cached but not loaded, as a source still waiting in the load queue is.
    cResource* placeholder = get(rSoundSourceMSADPCM::DTI(), "snd\\held", sResource::FLAG_PLACEHOLDER);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_FALSE(placeholder->isLoaded());
    TestBankEntry e = bankEntry(1, 0);
    e.path = "snd\\held";
    e.record.u32(4, rSoundSourceMSADPCM::DTI().getID());
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, buildBank({{1, 0, 1, 1}}, {e})));
    ASSERT_EQ(bank.getEntry(0)->getSource(), placeholder);
    EXPECT_EQ(placeholder->getRefCount(), 2);
    EXPECT_TRUE(bank.afterLoad());
    EXPECT_EQ(bank.getEntry(0)->getSource(), nullptr);
    EXPECT_EQ(placeholder->getRefCount(), 1);
    placeholder->release();
}

TEST_F(SoundBankResources, SourceThatCannotBeMadeResidentUnloadsTheBank)
{
    XsewOptions o;
    o.data.assign(300, 0x24);
    writeNative("snd/gone.xsew", buildXsew(o).text());
    TestBankEntry e = bankEntry(1, 0);
    e.path = "snd\\gone";
    e.record.u32(4, rSoundSourceMSADPCM::DTI().getID());
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, buildBank({{1, 0, 1, 1}}, {e})));
    ASSERT_NE(bank.getEntry(0)->getSource(), nullptr);
    EXPECT_TRUE(bank.getEntry(0)->getSource()->isFileBacked());
    // The file goes before the bank makes its source resident.
    std::filesystem::remove(mFolder / "nativePCVosk/snd/gone.xsew");
    EXPECT_FALSE(bank.afterLoad());
    EXPECT_EQ(bank.getEntryNum(), 0u);
    EXPECT_EQ(bank.findRequest(1), nullptr);
}

} // namespace
