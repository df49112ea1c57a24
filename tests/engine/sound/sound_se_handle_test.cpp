#include "engine/sound/sound_se_handle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/base/random.h"
#include "engine/math/ease_curve.h"
#include "tests/engine/sound/sound_table_writers.h"

namespace {

using Entry = rSoundBank::Entry;

// A bank of one request per entry (request n plays entry n).
struct BankDesc {
    std::vector<TestBankEntry> entries;
    std::vector<TestGroupParam> groups;
    uint8_t groupKey = 0;
};

bool loadBank(rSoundBank& bank, const BankDesc& desc)
{
    std::vector<TestBankRequest> requests;
    for (uint32_t i = 0; i < desc.entries.size(); ++i) {
        requests.push_back({uint16_t(i), i, 1, 0, false, false, desc.groupKey});
    }
    SoundTestStream stream(buildBank(requests, desc.entries, desc.groups).bytes());
    return bank.load(stream.get());
}

cSoundSeHandle::BankSetup setupFor(rSoundBank& bank, uint32_t entry, uint32_t key, uint32_t selector)
{
    cSoundSeHandle::BankSetup s;
    s.bank = &bank;
    s.bankRequestNo = entry;
    s.entryNo = entry;
    s.key = key;
    s.selector = selector;
    s.pitchCentsA = 10.0f;
    s.pitchCentsB = 20.0f;
    return s;
}

// A tone without a wave at full volume.
TestBankEntry toneEntry(uint8_t mode, uint8_t flags = 0)
{
    TestBankEntry e = bankEntry(0, 0, flags);
    e.record.u8(Entry::NO_WAVE_MODE, mode).u8(Entry::VOLUME, 127).u8(Entry::KEY_VOLUME, 127);
    e.record.u8(Entry::KEY_VOLUME + 1, 127);
    return e;
}

TEST(SoundSeHandleSetup, ToneEntriesTakeTheirPitchFromTheNoteRange)
{
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t flags;
        uint32_t selector;
        uint32_t note;
        float cents;
    };
    const Case cases[] = {
        {"low notes", 1, 0, 40, 40, 40 * 100 - 5700 + 10},
        {"middle notes wrap per octave", 1, 0, 60, 60, 0 * 100 - 900 + 10},
        {"top of the middle range", 1, 0, 95, 95, 11 * 100 - 900 + 10},
        {"high notes", 1, 0, 100, 100, 100 * 100 - 9300 + 10},
        {"mode 7 on the second base", 7, 0, 50, 50, 50 * 100 - 3300 + 20},
        {"no key tracking plays the root", 1, Entry::FLAG_NO_KEY_TRACK, 40, 70, 10 * 100 - 900 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestBankEntry e = toneEntry(c.mode, c.flags);
        e.record.u8(Entry::ROOT_KEY, 70).u16(Entry::PITCH, 5);
        rSoundBank bank;
        ASSERT_TRUE(loadBank(bank, {{e}, {}, 0}));
        cSoundSeHandle h;
        KxRandom random(1);
        h.setupFromBankEntry(*bank.getEntry(0), setupFor(bank, 0, 0, c.selector), random);
        EXPECT_EQ(h.getNote(), c.note);
        EXPECT_EQ(h.getNoWaveMode(), c.mode);
        EXPECT_FLOAT_EQ(h.mBankPitchCents, c.cents + 5.0f);
        EXPECT_FLOAT_EQ(h.mBasePitchCents, h.mBankPitchCents);
    }
}

TEST(SoundSeHandleSetup, LevelFollowsTheKeyRangeThroughTheEaseCurveAndTheGroup)
{
    TestBankEntry ranged = toneEntry(1);
    ranged.record.u8(Entry::VOLUME, 100).u8(Entry::KEY_LOW, 20).u8(Entry::KEY_HIGH, 100);
    ranged.record.u8(Entry::KEY_VOLUME, 20).u8(Entry::KEY_VOLUME + 1, 120);
    ranged.record.f32(Entry::VOLUME_CURVE, 0.3f).f32(Entry::VOLUME_CURVE + 4, 0.6f);
    TestBankEntry flat = toneEntry(1);
    flat.record.u8(Entry::VOLUME, 100).u8(Entry::KEY_VOLUME + 1, 64).u16(Entry::PITCH, 0xFFCE); // -50 cents
    flat.record.u8(Entry::KEY_LOW, 60).u8(Entry::KEY_HIGH, 60);
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, {{ranged, flat}, {{0.5f, 3, 30}}, 3}));
    const KxEaseCurve ease{0.3f, 0.6f};
    struct Case {
        uint32_t entry;
        uint32_t key;
        float level;
        float cents;
    };
    const float p = (60.0f - 20.0f) / 80.0f;
    const Case cases[] = {
        {0, 60, 100.0f / 127 * (ease.evaluate(p) * 100 + 20) / 127 * 0.5f, 10 * 100 - 900 + 10 + 30},
        {0, 20, 100.0f / 127 * (ease.evaluate(0) * 100 + 20) / 127 * 0.5f, 10 * 100 - 900 + 10 + 30},
        // Low == high: the high-end volume alone.
        {1, 60, 100.0f / 127 * 64.0f / 127 * 0.5f, 10 * 100 - 900 + 10 + 30 - 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry * 1000 + c.key);
        cSoundSeHandle h;
        KxRandom random(1);
        h.setupFromBankEntry(*bank.getEntry(c.entry), setupFor(bank, c.entry, c.key, 70), random);
        EXPECT_NEAR(h.mBankLevel, c.level, 1e-6);
        EXPECT_FLOAT_EQ(h.mBaseLevel, h.mBankLevel);
        EXPECT_FLOAT_EQ(h.mBankPitchCents, c.cents);
    }
}

TEST(SoundSeHandleSetup, RandomRangesDrawInOrderFromTheSeededGenerator)
{
    TestBankEntry e = toneEntry(1, Entry::FLAG_RANDOM_VOLUME | Entry::FLAG_RANDOM_PITCH | Entry::FLAG_RANDOM_PAN);
    e.record.u8(Entry::RANDOM_VOLUME, 64).u8(Entry::RANDOM_VOLUME + 1, 127);
    e.record.u16(Entry::RANDOM_PITCH, 0xFF9C).u16(Entry::RANDOM_PITCH + 2, 100); // -100..100
    e.record.u8(Entry::RANDOM_PAN, 0xF6).u8(Entry::RANDOM_PAN + 1, 10);          // -10..10
    e.record.u8(Entry::FLAGS2, Entry::FLAG2_FILTER | Entry::FLAG2_RANDOM_FILTER);
    e.record.u16(Entry::FILTER_FREQUENCY, 1000).u16(Entry::FILTER_RANDOM, 300).u8(Entry::FILTER_TYPE, 5);
    e.record.u8(Entry::FILTER_THIRD, 51).u16(Entry::FILTER_SECOND, 16384).u16(Entry::REPEAT_WINDOW, 0xF123);
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, {{e}, {}, 0}));
    for (int32_t seed : {1, 77, 4357}) {
        SCOPED_TRACE(seed);
        cSoundSeHandle h;
        KxRandom random(seed);
        h.setupFromBankEntry(*bank.getEntry(0), setupFor(bank, 0, 0, 60), random);
        KxRandom twin(seed);
        const float u[4] = {twin.randf(), twin.randf(), twin.randf(), twin.randf()};
        const float level = (64 + u[0] * 63) / 127;
        const float cents = 0 * 100 - 900 + 10 + (-100 + u[1] * 200);
        EXPECT_NEAR(h.mBankLevel, level, 1e-6);
        EXPECT_NEAR(h.mBankPitchCents, cents, 1e-3);
        EXPECT_EQ(h.mPanOffset, int32_t(-10 + u[2] * 20));
        ASSERT_EQ(h.mFilter.on, 1);
        EXPECT_EQ(h.mFilter.type, 5);
        // No filter key tracking: only the drawn spread and the pitch move it.
        EXPECT_NEAR(h.mFilter.frequency, 1000 * std::exp2(((2 * u[3] - 1) * 300 + cents) / 1200), 1e-2);
        EXPECT_NEAR(h.mFilter.q, 2.0f, 1e-6);
        EXPECT_NEAR(h.mFilter.gain, 16384 * 24.0f / 32767, 1e-5);
        EXPECT_EQ(h.getRepeatWindowMs(), 0x123u);
    }
    // A zone bus leaves the filter off.
    cSoundSeHandle bus;
    bus.mOutputBus = 1;
    KxRandom random(1);
    bus.setupFromBankEntry(*bank.getEntry(0), setupFor(bank, 0, 0, 60), random);
    EXPECT_EQ(bus.mFilter.on, 0);
}

TEST(SoundSeHandleSetup, KeyTrackingShortensEnvelopeTimesAndSteepensSlopes)
{
    TestBankEntry e = toneEntry(1, Entry::FLAG_VOLUME_ENVELOPE | Entry::FLAG_PITCH_ENVELOPE);
    e.record.u8(Entry::ROOT_KEY, 60).u8(Entry::VOLUME_KEY_TRACK, 32).u8(Entry::PITCH_KEY_TRACK, 16);
    e.record.u16(Entry::VOLUME_ENVELOPE, 100)
        .u16(Entry::VOLUME_ENVELOPE + 2, 301)
        .u16(Entry::VOLUME_ENVELOPE + 4, 4096);
    e.record.u16(Entry::VOLUME_ENVELOPE + 6, 80).u8(Entry::SUSTAIN, 127);
    e.record.u16(Entry::PITCH_ENVELOPE, 100).u16(Entry::PITCH_ENVELOPE + 2, 50).u16(Entry::PITCH_ENVELOPE + 6, 0);
    e.record.u8(Entry::PITCH_SCALE, 2).u8(Entry::PITCH_OFFSETS, 127).u8(Entry::PITCH_OFFSETS + 1, 0xC1); // -63
    struct Case {
        uint32_t selector;
        uint8_t flags;
        uint32_t attack, decay;
        float slope;
        uint32_t pitchFirst;
    };
    const Case cases[] = {
        {60, 0, 100, 301, 0.001f, 100},                        // at the root: unchanged
        {72, 0, 50, 150, 0.002f, 70},                          // an octave up: volume x2, pitch x sqrt 2
        {72, Entry::FLAG_NO_KEY_TRACK, 100, 301, 0.001f, 100}, // tracking off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector * 10 + c.flags);
        TestBankEntry copy = e;
        copy.record.u8(Entry::FLAGS, Entry::FLAG_VOLUME_ENVELOPE | Entry::FLAG_PITCH_ENVELOPE | c.flags);
        rSoundBank bank;
        ASSERT_TRUE(loadBank(bank, {{copy}, {}, 0}));
        cSoundSeHandle h;
        KxRandom random(1);
        h.setupFromBankEntry(*bank.getEntry(0), setupFor(bank, 0, 0, c.selector), random);
        ASSERT_TRUE(h.hasVolumeEnvelope());
        EXPECT_EQ(h.mVolumeEnvelope.attackMs, c.attack);
        EXPECT_EQ(h.mVolumeEnvelope.decayMs, c.decay);
        EXPECT_EQ(h.mVolumeEnvelope.releaseMs, 80u);
        EXPECT_NEAR(h.mVolumeEnvelope.slope, c.slope, 1e-7);
        EXPECT_FLOAT_EQ(h.mVolumeEnvelope.attackRate, 1.0f / float(c.attack));
        EXPECT_FLOAT_EQ(h.mVolumeEnvelope.level, 0.0f);
        ASSERT_TRUE(h.hasPitchEnvelope());
        EXPECT_EQ(h.mPitchEnvelope.lengthMs[0], c.pitchFirst);
        EXPECT_FLOAT_EQ(h.mPitchEnvelope.offset[0], 200.0f);
        EXPECT_FLOAT_EQ(h.mPitchEnvelope.offset[1], -63 * 200.0f / 127);
        EXPECT_FLOAT_EQ(h.mPitchEnvelope.value, 200.0f);
        // A zero length runs at rate 1.
        EXPECT_FLOAT_EQ(h.mPitchEnvelope.rate[2], 1.0f);
    }
}

TEST(SoundSeHandleSetup, WaveEntryWithoutALoadedSourceKeepsItsDefaultsPastThePitch)
{
    TestBankEntry e = bankEntry(0, 0, Entry::FLAG_VOLUME_ENVELOPE);
    e.record.u8(Entry::VOLUME, 50).u8(Entry::KEY_VOLUME + 1, 50).u16(Entry::PITCH, 300);
    rSoundBank bank;
    ASSERT_TRUE(loadBank(bank, {{e}, {}, 0}));
    cSoundSeHandle h;
    KxRandom random(1);
    h.setupFromBankEntry(*bank.getEntry(0), setupFor(bank, 0, 0, 72), random);
    EXPECT_EQ(h.mBankLevel, 1.0f);
    EXPECT_EQ(h.mBankPitchCents, 0.0f);
    EXPECT_FALSE(h.hasVolumeEnvelope());
}

// The two envelopes as time tables over a handle started at 0.
TEST(SoundSeHandleEnvelope, VolumeAndPitchFollowTheirSegmentsAndRelease)
{
    cSoundSeHandle h;
    cSoundSeHandle::VolumeEnvelope& v = h.mVolumeEnvelope;
    v.attackMs = 100;
    v.decayMs = 100;
    v.releaseMs = 100;
    v.attackRate = v.decayRate = v.releaseRate = 0.01f;
    v.sustain = 0.5f;
    v.slope = 0.0001f;
    h.mIsVolumeEnvelope = true;
    cSoundSeHandle::PitchEnvelope& p = h.mPitchEnvelope;
    p.lengthMs[0] = 100;
    p.lengthMs[1] = 50;
    p.lengthMs[2] = 200;
    p.rate[0] = 0.01f;
    p.rate[1] = 0.02f;
    p.rate[2] = 0.005f;
    p.offset[0] = 0.0f;
    p.offset[1] = 100.0f;
    p.offset[2] = -100.0f;
    p.offset[3] = 0.0f;
    p.slope = 0.5f;
    h.mIsPitchEnvelope = true;
    h.mStartTimeMs = 1000;
    h.mStartDelayMs = 0;
    struct Step {
        uint32_t t;
        float level;
        float pitch;
    };
    const Step steps[] = {
        {0, 0.001f, 0.0f}, // the attack's first step is not silence
        {50, 0.5f, 50.0f},     {100, 1.0f, 100.0f}, {125, 0.875f, 0.0f},
        {150, 0.75f, -100.0f}, {200, 0.5f, -75.0f}, {1200, 0.4f, 425.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        ASSERT_TRUE(h.updateEnvelopes(1000 + s.t));
        EXPECT_NEAR(v.level, s.level, 1e-5);
        EXPECT_NEAR(p.value, s.pitch, 1e-3);
    }
    h.requestRelease();
    ASSERT_TRUE(h.updateEnvelopes(2200));
    EXPECT_NEAR(v.level, 0.4f, 1e-5);
    ASSERT_TRUE(h.updateEnvelopes(2250));
    EXPECT_NEAR(v.level, 0.2f, 1e-5);
    EXPECT_NEAR(p.value, 425.0f * 0.75f, 1e-3); // a quarter of the way to the last point
    // The level reaching 0 ends the sound.
    EXPECT_FALSE(h.updateEnvelopes(2300));
    EXPECT_EQ(v.level, 0.0f);
}

TEST(SoundSeHandleEnvelope, ADelayedStartHoldsTheEnvelopeAtItsStart)
{
    cSoundSeHandle h;
    h.mVolumeEnvelope.attackMs = 100;
    h.mVolumeEnvelope.attackRate = 0.01f;
    h.mIsVolumeEnvelope = true;
    h.mStartTimeMs = 0;
    h.mStartDelayMs = 500;
    ASSERT_TRUE(h.updateEnvelopes(300));
    EXPECT_NEAR(h.mVolumeEnvelope.level, 0.001f, 1e-7);
    ASSERT_TRUE(h.updateEnvelopes(550));
    EXPECT_NEAR(h.mVolumeEnvelope.level, 0.5f, 1e-6);
    // Parameter code 1 restarts the attack from 0 over its own length.
    h.setAttackLength(200);
    EXPECT_EQ(h.mVolumeEnvelope.level, 0.0f);
    ASSERT_TRUE(h.updateEnvelopes(550));
    EXPECT_NEAR(h.mVolumeEnvelope.level, 0.25f, 1e-6);
}

} // namespace
