#include "engine/sound/sound_speaker_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/sound/sound_speaker_tables.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A curve of 0 dB facing, -20 dB (gain 0.1) away, and one point of -6.0206 dB
// (gain 0.5) at a quarter turn.
struct CurveFixture {
    SoundSpeakerCurvePoint points[1] = {{0.5f, -6.0206f}};
    SoundSpeakerCurve curve{1, 0.0f, -20.0f, 0, points};
};

TEST(SoundSpeakerDirectionalCurve, GainsAlongTheAngle)
{
    CurveFixture f;
    struct Case {
        float cosine, expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f},
        {1.5f, 1.0f},
        {-1.0f, 0.1f},
        {-2.0f, 0.1f},
        {0.0f, 0.5f},
        {std::cos(kPi * 0.25f), 0.75f},
        {std::cos(kPi * 0.75f), 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(evaluateSpeakerDirectionalCurve(f.curve, c.cosine), c.expected, 1e-4f) << c.cosine;
}

TEST(SoundSpeakerDirectionalCurve, SilenceFloorGivesExactlyZero)
{
    SoundSpeakerCurvePoint points[] = {{0.5f, -96.0f}};
    const SoundSpeakerCurve curve{1, -120.0f, -96.0f, 0, points};
    EXPECT_EQ(evaluateSpeakerDirectionalCurve(curve, 1.0f), 0.0f);
    EXPECT_EQ(evaluateSpeakerDirectionalCurve(curve, -1.0f), 0.0f);
    EXPECT_EQ(evaluateSpeakerDirectionalCurve(curve, 0.0f), 0.0f);
    EXPECT_EQ(evaluateSpeakerDirectionalCurve(curve, 0.5f), 0.0f);
    EXPECT_EQ(soundLevelToGain(-96.0f), 0.0f);
    EXPECT_NEAR(soundLevelToGain(-95.9f), 1.6032e-5f, 1e-8f);
}

TEST(SoundSpeakerDirectionalCurve, CurveWithoutPointsGoesStraightFromZeroToPi)
{
    const SoundSpeakerCurve curve{3, 0.0f, -20.0f, cSoundSpeakerTables::kNone, nullptr};
    EXPECT_NEAR(evaluateSpeakerDirectionalCurve(curve, 0.0f), 0.55f, 1e-5f);
}

KxMatrix44 translation(float x, float y, float z)
{
    KxMatrix44 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A turn about the vertical axis by a (row vectors: x axis (cos, 0, -sin)).
KxMatrix44 turnY(float a)
{
    KxMatrix44 m;
    m.m[0][0] = std::cos(a);
    m.m[0][2] = -std::sin(a);
    m.m[2][0] = std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

void expectVector(const KxVector3& got, const KxVector3& want, const char* name)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << name;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << name;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << name;
}

TEST(SoundSpeakerSet, PlacesSpeakersByCoordinateModeAndFacing)
{
    CurveFixture f;
    struct Case {
        const char* name;
        uint32_t mode;
        KxVector3 position, angle;
        KxMatrix44 listener, object;
        KxVector3 listenerPosition;
        KxVector3 expectedPosition;
        float expectedGain;
    };
    const KxMatrix44 identity;
    const Case cases[] = {
        // Listener space: local z faces along +z; a speaker at -z faces the listener.
        {"mode 0 facing", 0, {0, 0, -5}, {0, 0, 0}, identity, identity, {}, {0, 0, 5}, 1.0f},
        {"mode 0 away", 0, {0, 0, 5}, {0, 0, 0}, identity, identity, {}, {0, 0, -5}, 0.1f},
        {"mode 0 turned side", 0, {0, 2, 3}, {0, kPi * 0.5f, 0}, identity, identity, {}, {0, 2, -3}, 0.5f},
        // World: the listener matrix moves the world by -10 in x.
        {"mode 1 facing", 1, {10, 0, -4}, {0, 0, 0}, translation(-10, 0, 0), identity, {}, {10, 0, -4}, 1.0f},
        {"mode 1 away", 1, {14, 0, 0}, {0, kPi * 0.5f, 0}, translation(-10, 0, 0), identity, {}, {14, 0, 0}, 0.1f},
        // Object: the object carries the speaker and turns its facing.
        {"mode 2 facing", 2, {0, 0, 3}, {0, kPi, 0}, identity, translation(0, 0, 2), {}, {0, 0, 5}, 1.0f},
        {"mode 2 turned object", 2, {0, 0, 3}, {0, 0, 0}, identity, turnY(kPi), {}, {0, 0, -3}, 0.1f},
        // Facing the listener: the frame turns towards the listener at +x.
        {"mode 3 facing", 3, {0, 0, 1}, {0, 0, 0}, identity, translation(0, 0, 0), {6, 0, 0}, {-5, 0, 0}, 1.0f},
        {"mode 3 away", 3, {0, 0, 1}, {0, kPi, 0}, identity, translation(0, 0, 0), {6, 0, 0}, {-5, 0, 0}, 0.1f},
        // At the listener: no direction, so no curve.
        {"mode 0 at the listener", 0, {0, 0, 0}, {0, 0, 0}, identity, identity, {}, {0, 0, 0}, 1.0f},
        {"mode 3 at the listener", 3, {0, 0, 1}, {0, kPi, 0}, identity, identity, {0, 0, 1}, {0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        SoundSpeaker speaker;
        speaker.mPosition = c.position;
        speaker.mAngle = c.angle;
        speaker.mpCurve = &f.curve;
        const SoundSpeakerSet set{c.mode, 1, 0, &speaker};
        const SoundSpeakerResult r = evaluateSpeakerSet(&set, 0, c.listener, c.object, c.listenerPosition);
        expectVector(r.mPosition, c.expectedPosition, c.name);
        EXPECT_NEAR(r.mGain, c.expectedGain, 1e-4f) << c.name;
    }
}

TEST(SoundSpeakerSet, MissingSetSpeakerOrCurveGivesUnity)
{
    SoundSpeaker speaker;
    speaker.mPosition = {1, 2, 3};
    const SoundSpeakerSet withoutCurve{0, 1, 0, &speaker};
    const SoundSpeakerSet withoutSpeakers{0, 2, cSoundSpeakerTables::kNone, nullptr};
    const KxMatrix44 identity;
    SoundSpeakerResult r = evaluateSpeakerSet(nullptr, 0, identity, identity, {});
    expectVector(r.mPosition, {0, 0, 0}, "no set");
    EXPECT_EQ(r.mGain, 1.0f);
    r = evaluateSpeakerSet(&withoutCurve, 1, identity, identity, {});
    expectVector(r.mPosition, {0, 0, 0}, "index past the count");
    r = evaluateSpeakerSet(&withoutSpeakers, 0, identity, identity, {});
    expectVector(r.mPosition, {0, 0, 0}, "no speakers");
    r = evaluateSpeakerSet(&withoutCurve, 0, identity, identity, {});
    expectVector(r.mPosition, {-1, 2, -3}, "no curve");
    EXPECT_EQ(r.mGain, 1.0f);
}

} // namespace
