#include "engine/sound/sound_preset_table.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/sound/sound_eq_table.h"
#include "engine/sound/sound_reverb_table.h"
#include "tests/engine/sound/sound_preset_files.h"

namespace {

uint16_t* failingIndexAllocate(uint32_t)
{
    return nullptr;
}

} // namespace

TEST(SoundPresetTable, ReverbRecordsReadEveryFieldAtItsOffset)
{
    TestReverbPreset a;
    a.id = 7;
    a.outputLevel = -3.5f;
    TestReverbPreset b;
    b.id = 2;
    b.room = -123;
    b.roomHF = -45;
    b.reflections = -6789;
    b.reverb = 321;
    b.roomLF = -77.0f;
    LoadedPresets<rSoundReverb> loaded(reverbFile({a, b}));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.table.getTable().getCount(), 2u);
    EXPECT_EQ(loaded.table.getTable().getWord(), 0x12345678u);

    const rSoundReverb::cSoundReverbData* first = loaded.table.getPresetAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mId, 7u);
    EXPECT_EQ(first->mOutputLevel, -3.5f);
    const SoundI3DL2Parameters& p = first->mParameters;
    EXPECT_EQ(p.room, -1000);
    EXPECT_EQ(p.roomHF, -100);
    EXPECT_EQ(p.decayTime, 1.5f);
    EXPECT_EQ(p.decayHFRatio, 0.8f);
    EXPECT_EQ(p.reflections, -2000);
    EXPECT_EQ(p.reflectionsDelay, 0.01f);
    EXPECT_EQ(p.reverb, -500);
    EXPECT_EQ(p.reverbDelay, 0.03f);
    EXPECT_EQ(p.diffusion, 90.0f);
    EXPECT_EQ(p.density, 80.0f);
    EXPECT_EQ(p.hfReference, 4000.0f);
    EXPECT_EQ(p.earlyReflectionScaler, 50.0f);
    EXPECT_EQ(p.lfReference, 250.0f);
    EXPECT_EQ(p.roomLF, -100.0f);

    const rSoundReverb::cSoundReverbData* second = loaded.table.findPreset(2);
    ASSERT_EQ(second, loaded.table.getPresetAt(1));
    EXPECT_EQ(second->mParameters.room, -123);
    EXPECT_EQ(second->mParameters.roomHF, -45);
    EXPECT_EQ(second->mParameters.reflections, -6789);
    EXPECT_EQ(second->mParameters.reverb, 321);
    EXPECT_EQ(second->mParameters.roomLF, -77.0f);
    EXPECT_EQ(loaded.table.getPresetAt(2), nullptr);
    EXPECT_EQ(loaded.table.findPreset(3), nullptr);
    EXPECT_EQ(loaded.table.findPreset(100), nullptr);
}

TEST(SoundPresetTable, EqRecordsReadEveryFieldAtItsOffset)
{
    TestEqPreset a;
    a.id = 4;
    a.category = 8;
    a.enable = 0x5;
    a.lowType = 2;
    a.highType = 1;
    for (uint32_t i = 0; i < 12; ++i)
        a.band[i] = 10.0f + float(i);
    LoadedPresets<rSoundEQ> loaded(eqFile({a}));
    ASSERT_TRUE(loaded.ok);
    const rSoundEQ::cEQData* preset = loaded.table.findPreset(4);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->mCategory, 8u);
    EXPECT_EQ(preset->mValues.enable, 0x5u);
    EXPECT_EQ(preset->mValues.lowType, 2u);
    EXPECT_EQ(preset->mValues.highType, 1u);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(preset->mValues.band[i], 10.0f + float(i)) << i;
}

TEST(SoundPresetTable, FileWithoutRecordsLoadsAndFindsNothing)
{
    LoadedPresets<rSoundReverb> reverb(reverbFile({}));
    LoadedPresets<rSoundEQ> eq(eqFile({}));
    ASSERT_TRUE(reverb.ok);
    ASSERT_TRUE(eq.ok);
    for (uint32_t id : {0u, 1u, 0xFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(reverb.table.findPreset(id), nullptr);
        EXPECT_EQ(eq.table.findPreset(id), nullptr);
    }
    EXPECT_EQ(reverb.table.getPresetAt(0), nullptr);
    EXPECT_EQ(eq.table.getPresetAt(0), nullptr);
}

// A later preset of the same id wins in the index; the linear search, used
// when the index could not be built, finds the earlier one.
TEST(SoundPresetTable, DuplicateIdsByIndexAndByLinearSearch)
{
    TestEqPreset early, late;
    early.id = late.id = 5;
    early.category = 1;
    late.category = 2;
    const auto bytes = eqFile({early, late});

    LoadedPresets<rSoundEQ> indexed(bytes);
    ASSERT_TRUE(indexed.ok);
    ASSERT_TRUE(indexed.table.getTable().hasIndex());
    EXPECT_EQ(indexed.table.findPreset(5)->mCategory, 2u);

    rSoundEQ linear;
    linear.getTable().setIndexAllocator(failingIndexAllocate);
    SoundTestStream stream(bytes);
    ASSERT_TRUE(linear.load(stream.get())) << "EQ presets load without their index";
    EXPECT_FALSE(linear.getTable().hasIndex());
    EXPECT_EQ(linear.findPreset(5)->mCategory, 1u);
    EXPECT_EQ(linear.findPreset(6), nullptr);

    // The reverb load's result is the index's.
    TestReverbPreset r;
    rSoundReverb reverb;
    reverb.getTable().setIndexAllocator(failingIndexAllocate);
    SoundTestStream reverbStream(reverbFile({r}));
    EXPECT_FALSE(reverb.load(reverbStream.get()));
}

// Ids of -1 and above the 16-bit range are not indexed.
TEST(SoundPresetTable, IdsOutsideTheIndexRange)
{
    TestReverbPreset none, wide, small;
    none.id = 0xFFFFFFFF;
    wide.id = 70000;
    small.id = 3;
    LoadedPresets<rSoundReverb> loaded(reverbFile({none, wide, small}));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.table.findPreset(3), loaded.table.getPresetAt(2));
    EXPECT_EQ(loaded.table.findPreset(70000), nullptr);
    EXPECT_EQ(loaded.table.findPreset(0xFFFFFFFF), nullptr);
    EXPECT_EQ(loaded.table.getPresetAt(0)->mId, 0xFFFFFFFFu);
}

// A refused file leaves the presets held before in place.
TEST(SoundPresetTable, RefusedFilesKeepThePresetsHeld)
{
    TestEqPreset held;
    held.id = 9;
    const auto good = eqFile({TestEqPreset{}, TestEqPreset{}});
    auto badVersion = good;
    badVersion[4] = 2;
    auto badMagic = good;
    badMagic[0] = 'X';
    auto shortRecords = good;
    shortRecords.pop_back();
    auto reverbMagic = good;
    std::memcpy(reverbMagic.data(), "REVR", 4);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"header cut", {good.begin(), good.begin() + 11}},
        {"version 2", badVersion},
        {"wrong magic", badMagic},
        {"other kind's magic", reverbMagic},
        {"records past the end", shortRecords},
    };
    for (const Case& c : cases) {
        LoadedPresets<rSoundEQ> loaded(eqFile({held}));
        ASSERT_TRUE(loaded.ok);
        SoundTestStream stream(c.bytes);
        EXPECT_FALSE(loaded.table.load(stream.get())) << c.name;
        ASSERT_EQ(loaded.table.getTable().getCount(), 1u) << c.name;
        EXPECT_NE(loaded.table.findPreset(9), nullptr) << c.name;
    }
}

// Every cut of a two-record file but the whole one fails and keeps what
// was held.
TEST(SoundPresetTable, EveryCutOfAFileFails)
{
    TestReverbPreset held;
    held.id = 1;
    const auto bytes = reverbFile({TestReverbPreset{}, TestReverbPreset{}});
    LoadedPresets<rSoundReverb> loaded(reverbFile({held}));
    for (size_t n = 0; n < bytes.size(); ++n) {
        SoundTestStream stream({bytes.begin(), bytes.begin() + n});
        EXPECT_FALSE(loaded.table.load(stream.get())) << n;
        ASSERT_NE(loaded.table.findPreset(1), nullptr) << n;
    }
    SoundTestStream whole(bytes);
    EXPECT_TRUE(loaded.table.load(whole.get()));
    EXPECT_EQ(loaded.table.getTable().getCount(), 2u);
    EXPECT_EQ(loaded.table.findPreset(1), nullptr);
}
