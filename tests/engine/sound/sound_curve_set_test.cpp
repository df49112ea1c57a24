#include "engine/sound/sound_curve_set.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "engine/sound/sound_directional_set.h"
#include "tests/engine/sound/sound_curve_set_builder.h"

namespace {

TEST(SoundCurveSet, EvaluatesDistancesAlongTheCurveOfEachKind)
{
    const SoundFileBuilder file =
        buildCurveSet({{0, 1, -1}, {-1, -1, 2}}, {{100.0f, 1.0f, 0.0f, {{0.5f, 0.8f}}},
                                                  {10.0f, 0.5f, 0.25f, {}},
                                                  {40.0f, 1.0f, 0.2f, {{0.25f, 0.6f}, {0.5f, 0.4f}}}});
    rSoundCurveSet set;
    ASSERT_TRUE(loadBytes(set, file.bytes()));
    struct Case {
        uint32_t kind, entry;
        float distance, expected;
    };
    const Case cases[] = {
        {0, 0, 0.0f, 1.0f},   {0, 0, 25.0f, 0.9f},  {0, 0, 50.0f, 0.8f},  {0, 0, 75.0f, 0.4f}, {0, 0, 100.0f, 0.0f},
        {0, 0, 150.0f, 0.0f}, {1, 0, 5.0f, 0.375f}, {1, 0, 10.0f, 0.25f}, {2, 0, 5.0f, 1.0f},  {0, 1, 5.0f, 1.0f},
        {2, 1, 10.0f, 0.6f},  {2, 1, 15.0f, 0.5f},  {2, 1, 30.0f, 0.3f},  {0, 2, 5.0f, 1.0f},  {3, 0, 5.0f, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(set.evaluate(c.kind, c.entry, c.distance), c.expected, 1e-6f)
            << "kind " << c.kind << " entry " << c.entry << " distance " << c.distance;
    }
}

TEST(SoundCurveSet, UnloadedSetGivesUnity)
{
    rSoundCurveSet set;
    EXPECT_EQ(set.evaluate(0, 0, 3.0f), 1.0f);
}

TEST(SoundCurveSet, SavesALoadedFileByteForByte)
{
    const SoundFileBuilder file =
        buildCurveSet({{0, -1, 1}, {1, 0, -1}}, {{100.0f, 1.0f, 0.0f, {{0.5f, 0.8f}}}, {10.0f, 0.5f, 0.25f, {}}});
    rSoundCurveSet set;
    ASSERT_TRUE(loadBytes(set, file.bytes()));
    bool ok = false;
    EXPECT_EQ(firstDifference(saveToBytes(set, &ok), file.bytes()), -1);
    EXPECT_TRUE(ok);
}

TEST(SoundCurveSet, RefusesBadFilesAndKeepsWhatItHeld)
{
    const SoundFileBuilder good = buildCurveSet({{0, -1, -1}}, {{100.0f, 1.0f, 0.5f, {{0.5f, 0.8f}}}});
    struct Case {
        const char* name;
        std::function<void(SoundFileBuilder&)> corrupt;
    };
    const Case cases[] = {
        {"magic", [](SoundFileBuilder& b) { b.put8(0, 'X'); }},
        {"version", [](SoundFileBuilder& b) { b.put32(4, 3); }},
        {"entry count past the end", [](SoundFileBuilder& b) { b.put32(8, 0x10000000); }},
        {"curve count past the end", [](SoundFileBuilder& b) { b.put32(12, 1000); }},
        {"curve index not below the count", [](SoundFileBuilder& b) { b.put16(18, 1); }},
        {"curve offset past the end", [](SoundFileBuilder& b) { b.put32(24, 0xFFFFFFF0); }},
        {"point count past the end", [](SoundFileBuilder& b) { b.put32(28, 0x20000000); }},
        {"cut header", [](SoundFileBuilder& b) { b.mBytes.resize(12); }},
        {"empty", [](SoundFileBuilder& b) { b.mBytes.clear(); }},
    };
    for (const Case& c : cases) {
        rSoundCurveSet set;
        ASSERT_TRUE(loadBytes(set, good.bytes()));
        SoundFileBuilder bad = good;
        c.corrupt(bad);
        EXPECT_FALSE(loadBytes(set, bad.bytes())) << c.name;
        EXPECT_NEAR(set.evaluate(0, 0, 75.0f), 0.65f, 1e-6f) << c.name;
    }
}

TEST(SoundDirectionalSet, EvaluatesByIdAndAngle)
{
    const SoundFileBuilder file =
        buildDirectionalSet({{4, 0}, {9, 1}, {4, 1}, {2, -1}},
                            {{0.0f, 1.0f, 0.0f, {{0.5f, 0.5f}}}, {0.0f, 0.8f, 0.2f, {{0.25f, 0.6f}, {0.75f, 0.4f}}}});
    rSoundDirectionalSet set;
    ASSERT_TRUE(loadBytes(set, file.bytes()));
    struct Case {
        uint32_t id;
        float angle, expected;
    };
    const Case cases[] = {
        // A later entry with the same id wins.
        {4, 0.0f, 0.8f},   {4, 1.0f, 0.2f}, {4, -0.5f, 0.8f}, {4, 0.125f, 0.7f}, {4, 0.5f, 0.5f},
        {4, 0.875f, 0.3f}, {9, 0.5f, 0.5f}, {2, 0.5f, 1.0f},  {3, 0.5f, 1.0f},   {70000, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(set.evaluate(c.id, c.angle), c.expected, 1e-6f) << "id " << c.id << " angle " << c.angle;
}

TEST(SoundDirectionalSet, SavesALoadedFileByteForByte)
{
    const SoundFileBuilder file =
        buildDirectionalSet({{1, 1}, {3, -1}, {5, 0}}, {{0.0f, 1.0f, 0.0f, {}}, {0.0f, 0.8f, 0.2f, {{0.25f, 0.6f}}}});
    rSoundDirectionalSet set;
    ASSERT_TRUE(loadBytes(set, file.bytes()));
    EXPECT_EQ(firstDifference(saveToBytes(set), file.bytes()), -1);
}

TEST(SoundDirectionalSet, RefusesBadFiles)
{
    const SoundFileBuilder good = buildDirectionalSet({{1, 0}}, {{0.0f, 1.0f, 0.0f, {{0.5f, 0.5f}}}});
    struct Case {
        const char* name;
        std::function<void(SoundFileBuilder&)> corrupt;
    };
    const Case cases[] = {
        {"magic", [](SoundFileBuilder& b) { b.put8(3, 'X'); }},
        {"version", [](SoundFileBuilder& b) { b.put32(4, 1); }},
        {"curves past the end", [](SoundFileBuilder& b) { b.put32(12, 9); }},
        {"id above the index range", [](SoundFileBuilder& b) { b.put32(16, 0xFFFF); }},
        {"curve offset inside a record", [](SoundFileBuilder& b) { b.put32(24, 30); }},
        {"curve offset past the curves", [](SoundFileBuilder& b) { b.put32(24, 48); }},
        {"points past the end", [](SoundFileBuilder& b) { b.put32(28, 3); }},
        {"point offset past the end", [](SoundFileBuilder& b) { b.put32(44, 0xFFFFFFF0); }},
    };
    for (const Case& c : cases) {
        SoundFileBuilder bad = good;
        c.corrupt(bad);
        rSoundDirectionalSet set;
        EXPECT_FALSE(loadBytes(set, bad.bytes())) << c.name;
    }
}

} // namespace
