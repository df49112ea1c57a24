#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/framework/main_system.h"
#include "engine/sound/sound_curve_set.h"
#include "engine/sound/sound_directional_set.h"
#include "engine/sound/sound_speaker_tables.h"
#include "engine/sound/sound_system.h"
#include "engine/sound/sound_voice.h"
#include "tests/engine/sound/parking_clock.h"
#include "tests/engine/sound/sound_curve_set_builder.h"

namespace {

// Output indices of the 6-channel mix.
enum : uint32_t { FL, FR, C, LFE, SL, SR };

struct SpatialFixture : ::testing::Test {
    ParkedSound parked{platform::audio::AudioBackend::NoDevice};
    sSound& sound = parked.sound;

    // A mono handle placed from its position.
    static cSoundHandle positioned(const KxVector3& at, int32_t channels = 1)
    {
        cSoundHandle h;
        h.mChannelCount = channels;
        h.mPositionMode = cSoundHandle::FIXED;
        h.mPosition = at;
        return h;
    }
    void useCurve()
    {
        auto* set = new rSoundCurveSet;
        ASSERT_TRUE(loadBytes(*set, buildCurveSet({{0, -1, -1}}, {{100.0f, 1.0f, 0.0f, {{0.5f, 0.8f}}}}).bytes()));
        sound.setCurveSet(set);
        set->release();
    }
    static KxMatrix44 at(float x, float y, float z)
    {
        KxMatrix44 m;
        m.m[3][0] = x;
        m.m[3][1] = y;
        m.m[3][2] = z;
        return m;
    }
    std::vector<float> gains(cSoundHandle h, float direct = 1.0f, float lfe = 0.0f)
    {
        std::lock_guard update(sound.getUpdateLock());
        sound.spatialPass(h);
        sound.computeGains(h, direct, 0.5f, lfe);
        return std::vector<float>(h.mMatrix, h.mMatrix + 8);
    }
};

TEST_F(SpatialFixture, TwoListenersAttenuateEachByItsDistanceAndShareBySqrtHalf)
{
    useCurve();
    ASSERT_TRUE(sound.setListenerMatrix(at(30, 0, 0), 1));
    cSoundHandle h = positioned(KxVector3(10, 0, 0));
    h.mCurve[0] = 0;
    h.mListenerMask = 1;
    const std::vector<float> first = gains(h);
    h.mListenerMask = 2;
    const std::vector<float> second = gains(h);
    h.mListenerMask = 3;
    const std::vector<float> both = gains(h);
    // 10 units to the left of listener 0, 20 to the right of listener 1.
    EXPECT_GT(first[FL], 0.0f);
    EXPECT_EQ(first[FR], 0.0f);
    EXPECT_GT(second[FR], 0.0f);
    float firstSum = 0, secondSum = 0;
    for (uint32_t d = 0; d < 8; ++d) {
        firstSum += first[d];
        secondSum += second[d];
        EXPECT_NEAR(both[d], (first[d] + second[d]) * std::sqrt(0.5f), 1e-6f) << d;
    }
    EXPECT_NEAR(firstSum, sound.evalDistanceCurve(10, 0, 0), 1e-5f);
    EXPECT_NEAR(secondSum, sound.evalDistanceCurve(20, 0, 0), 1e-5f);
}

TEST_F(SpatialFixture, StereoIsNeverPannedOnlyAttenuated)
{
    useCurve();
    struct Case {
        KxVector3 position;
        float distance;
    };
    const Case cases[] = {{{10, 0, 0}, 10}, {{-10, 0, 0}, 10}, {{0, 0, 10}, 10}, {{0, 0, -50}, 50}};
    for (const Case& c : cases) {
        cSoundHandle h = positioned(c.position, 2);
        h.mCurve[0] = 0;
        const std::vector<float> out = gains(h);
        const float m = sound.evalDistanceCurve(c.distance, 0, 0);
        EXPECT_FLOAT_EQ(out[0], m) << c.distance;
        EXPECT_FLOAT_EQ(out[1], m) << c.distance;
        for (uint32_t d = 2; d < 8; ++d) {
            EXPECT_EQ(out[d], 0.0f) << d; // no LFE without "IsStereoLFE"
        }
    }
}

TEST_F(SpatialFixture, PanValuesDepthAndNearDistanceShapeMonoGains)
{
    struct Case {
        const char* name;
        int32_t pan;
        uint32_t depth;
        float near;
        float expected[6];
    };
    const Case cases[] = {
        {"centre", 64, 100, 0, {0, 0, 1, 0.25f, 0, 0}},
        {"half depth spreads the centre to the fronts", 64, 50, 0, {0.25f, 0.25f, 0.5f, 0.25f, 0, 0}},
        {"hard left", 0, 100, 0, {0, 0, 0, 0.25f, 0, 0}}, // checked below: left side only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cSoundHandle h;
        h.mChannelCount = 1;
        h.mPan = c.pan;
        h.mPanDepth = c.depth;
        const std::vector<float> out = gains(h, 1.0f, 0.25f);
        if (c.pan == 0) {
            EXPECT_GT(out[FL] + out[SL], 0.99f);
            EXPECT_EQ(out[FR] + out[SR], 0.0f);
            continue;
        }
        for (uint32_t d = 0; d < 6; ++d) {
            EXPECT_NEAR(out[d], c.expected[d], 1e-6f) << d;
        }
    }
    // Within the near distance the gains blend towards the diffuse spread.
    cSoundHandle near = positioned(KxVector3(0, 0, 5));
    near.mNearDistance = 10.0f;
    const std::vector<float> out = gains(near);
    EXPECT_NEAR(out[C], 0.5f + 0.5f / 6.0f, 1e-5f);
    EXPECT_NEAR(out[SL], 0.125f, 1e-5f);
    EXPECT_NEAR(out[SR], 0.125f, 1e-5f);
}

TEST_F(SpatialFixture, DopplerFollowsTheApproachSpeedAndCapsAtTenTimes)
{
    auto main = std::make_unique<sMain>();
    const float perFrame = main->getDeltaTime() / main->getFps(); // seconds
    struct Case {
        float share; // approach speed over the speed of sound
        int32_t cents;
    };
    for (const Case c : {Case{0.1f, 182}, Case{0.95f, 3986}, Case{-0.1f, -165}}) {
        SCOPED_TRACE(c.share);
        cSoundHandle h = positioned(KxVector3(0, 0, 100000));
        h.mDopplerFactor = 1.0f;
        std::lock_guard update(sound.getUpdateLock());
        sound.spatialPass(h);
        h.mPosition.z -= c.share * sound.getSonicSpeed() * perFrame;
        sound.spatialPass(h);
        EXPECT_EQ(h.mDopplerCents, c.cents);
    }
}

TEST_F(SpatialFixture, TheDirectionalCurveWeighsByTheAngleToTheListener)
{
    auto* set = new rSoundDirectionalSet;
    ASSERT_TRUE(loadBytes(*set, buildDirectionalSet({{4, 0}}, {{0.0f, 1.0f, 0.0f, {{0.5f, 0.5f}}}}).bytes()));
    sound.setDirectionalSet(set);
    set->release();
    struct Case {
        KxVector3 listener;
        float g;
    };
    // The emitter at the origin faces +z.
    for (const Case& c : {Case{{0, 0, 10}, 1.0f}, Case{{10, 0, 0}, 0.5f}, Case{{0, 0, -10}, 0.0f}}) {
        SCOPED_TRACE(c.listener.x + c.listener.z);
        ASSERT_TRUE(sound.setListenerMatrix(at(c.listener.x, c.listener.y, c.listener.z), 0));
        cSoundHandle h = positioned(KxVector3(0, 0, 0));
        h.mDirectionalCurve = 4;
        const std::vector<float> out = gains(h);
        float sum = 0.0f;
        for (uint32_t d = 0; d < 8; ++d) {
            sum += d == LFE ? 0.0f : out[d];
        }
        EXPECT_NEAR(sum, c.g, 1e-5f);
    }
}

TEST_F(SpatialFixture, SpeakerSetsPlaceEachChannelAsItsOwnSpeaker)
{
    useCurve();
    // A stereo source whose left channel stands 10 units to the listener's
    // left and whose right channel 20 units to its right, in world space.
    SoundSpeaker speakers[2];
    speakers[0].mPosition = KxVector3(10, 0, 0);
    speakers[1].mPosition = KxVector3(-20, 0, 0);
    SoundSpeakerSet set;
    set.mCoordinate = 1;
    set.mSpeakerNum = 2;
    set.mpSpeakers = speakers;
    cSoundHandle h = positioned(KxVector3(0, 0, 0), 2);
    h.mpSpeakerSet = &set;
    h.mCurve[0] = 0;
    {
        std::lock_guard update(sound.getUpdateLock());
        sound.spatialPass(h);
        sound.computeGains(h, 1.0f, 0.5f, 0.5f);
    }
    EXPECT_FLOAT_EQ(h.mChannelDistance[0][0], 10.0f);
    EXPECT_FLOAT_EQ(h.mChannelDistance[0][1], 20.0f);
    const float* left = h.mMatrix;
    const float* right = h.mMatrix + 8;
    EXPECT_NEAR(left[FL] + left[SL], sound.evalDistanceCurve(10, 0, 0), 1e-5f);
    EXPECT_EQ(left[FR] + left[SR], 0.0f);
    EXPECT_NEAR(right[FR] + right[SR], sound.evalDistanceCurve(20, 0, 0), 1e-5f);
    EXPECT_EQ(right[FL] + right[SL], 0.0f);
    // The LFE term is squared on this path; the send is the channels' mean.
    EXPECT_FLOAT_EQ(left[LFE], 0.25f);
    EXPECT_FLOAT_EQ(h.mChannelReverb[0], 0.5f);
    EXPECT_FLOAT_EQ(h.mReverbLevel, 0.5f);

    // The voice takes eight gains per source channel, destination-major.
    cSoundSeVoice voice(nullptr);
    voice.channelCount = 2;
    voice.copyMatrix(h.mMatrix, 6, true);
    for (uint32_t d = 0; d < 6; ++d) {
        EXPECT_EQ(voice.matrix[d * 2 + 0], left[d]) << d;
        EXPECT_EQ(voice.matrix[d * 2 + 1], right[d]) << d;
    }
}

TEST_F(SpatialFixture, VoicesSpreadOneRowOfGainsByChannelCount)
{
    const float gains[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        int32_t channels;
        uint32_t speakers;
        std::vector<std::pair<uint32_t, float>> entries; // matrix index, gain
    };
    const Case cases[] = {
        {1, 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}},
        {2, 6, {{0, 1}, {3, 2}, {6, 4}, {7, 4}}},
        {6, 8, {{0, 1}, {7, 2}, {14, 3}, {21, 4}, {28, 5}, {35, 6}, {40, 7}, {47, 8}}},
        {3, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        cSoundSeVoice voice(nullptr);
        voice.channelCount = c.channels;
        voice.copyMatrix(gains, c.speakers, false);
        float expected[64] = {};
        for (auto [at, gain] : c.entries) {
            expected[at] = gain;
        }
        for (uint32_t i = 0; i < 64; ++i) {
            EXPECT_EQ(voice.matrix[i], expected[i]) << i;
        }
    }
}

} // namespace

// World positions of a handle's channels by the speaker set's placement:
// sets in the world or on the object are stored in world coordinates, sets
// facing the listener from the listener's position, and sets around the
// listener (or none) stay listener-local.
TEST(SoundHandleWorldPosition, ByPlacementListenerAndMask)
{
    sSound sound(0, 0, nullptr, platform::audio::AudioBackend::NoDevice);
    KxMatrix44 first, third;
    first.m[3][0] = 10.0f;
    third.m[3][2] = 20.0f;
    sound.setListenerMatrix(first, 0);
    sound.setListenerMatrix(third, 2);
    SoundSpeakerSet set;
    cSoundSeHandle h;
    h.mpSpeakerSet = &set;
    h.mChannelPosition[0][1] = KxVector3(1.0f, 2.0f, 3.0f);
    h.mChannelPosition[2][1] = KxVector3(3.0f, 4.0f, 5.0f);
    h.mListenerMask = 0b101;
    struct Case {
        uint32_t coordinate;
        int32_t listener;
        KxVector3 want;
    };
    const Case cases[] = {
        {0, -1, {2.0f, 3.0f, 4.0f}},  {1, -1, {2.0f, 3.0f, 4.0f}}, {2, 2, {3.0f, 4.0f, 5.0f}},
        {3, -1, {7.0f, 3.0f, 14.0f}}, {3, 0, {11.0f, 2.0f, 3.0f}}, {3, 2, {3.0f, 4.0f, 25.0f}},
        {1, 5, {0.0f, 0.0f, 0.0f}},   {1, -2, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        set.mCoordinate = c.coordinate;
        const KxVector3 got = sound.getHandleWorldPosition(h, 1, c.listener);
        EXPECT_NEAR(got.x, c.want.x, 1e-5f) << c.coordinate << " " << c.listener;
        EXPECT_NEAR(got.y, c.want.y, 1e-5f) << c.coordinate << " " << c.listener;
        EXPECT_NEAR(got.z, c.want.z, 1e-5f) << c.coordinate << " " << c.listener;
    }
    EXPECT_EQ(sound.getHandleWorldPosition(h, 8, -1).x, 0.0f);
    // Without a mask of its own the handle hears through the active
    // listeners: listener 0 alone.
    h.mListenerMask = 0;
    set.mCoordinate = 1;
    EXPECT_EQ(sound.getHandleWorldPosition(h, 1, -1).x, 1.0f);
    cSoundHandle* word = &h;
    EXPECT_EQ(sound.getSourcePosition(&word, 1, 2).z, 5.0f);
    EXPECT_EQ(sound.getSourcePosition(nullptr, 1, 2).z, 0.0f);
}

// A six-channel source on eight speakers: with "Is51SourceDiffuse" the rear
// pair is shared with outputs 6 and 7 by the extra-speaker gains; without it
// outputs 4 and 5 carry it alone.
TEST(SoundSixChannelGains, RearPairOnEightSpeakers)
{
    const uint32_t config[2] = {0, 8};
    sSound sound(0, 0, config, platform::audio::AudioBackend::NoDevice);
    ASSERT_EQ(sound.getOutputChannelNum(), 8u);
    const float x = sSound::kExtraSpeakerGain[0];
    struct Case {
        bool diffuse;
        float want[8];
    };
    const Case cases[] = {
        {true, {0.5f, 0.5f, 0.5f, 0.0f, 0.5f * x, 0.5f * x, 0.5f * x, 0.5f * x}},
        {false, {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        sound.setIs51SourceDiffuse(c.diffuse);
        cSoundSeHandle h;
        h.mChannelCount = 6;
        sound.computeGains(h, 0.5f, 0.0f, 0.0f);
        for (uint32_t d = 0; d < 8; ++d) {
            EXPECT_NEAR(h.mMatrix[d], c.want[d], 1e-6f) << c.diffuse << " output " << d;
        }
    }
}
