#include "engine/sound/sound_stream_handle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using H = cSoundStreamHandle;

// One fade as a time table of the three gains.
TEST(SoundStreamHandleFade, ModesMoveTheGainsToTheirTargetsAndStop)
{
    struct Step {
        uint32_t elapsedMs;
        float gains[3];
        uint32_t mode; // the fade mode after the step
    };
    struct Case {
        const char* name;
        bool started;
        float gains[3];
        uint32_t request;
        uint32_t lengthMs;
        float values[3];
        std::vector<Step> steps;
        uint32_t command; // after the last step
    };
    const Case cases[] = {
        {"fade in",
         true,
         {1, 1, 1},
         H::REQUEST_FADE_IN,
         100,
         {1.0f, 0.5f, 0.0f},
         {{0, {0, 0, 0}, H::FADE_IN}, {50, {0.5f, 0.25f, 0}, H::FADE_IN}, {50, {1, 0.5f, 0}, H::FADE_NONE}},
         cSoundHandle::NONE},
        {"to the values in no time",
         true,
         {1, 1, 1},
         H::REQUEST_TO,
         0,
         {0.5f, 0.5f, 0.5f},
         {{1, {0.5f, 0.5f, 0.5f}, H::FADE_NONE}},
         cSoundHandle::NONE},
        {"to the gains scaled",
         true,
         {1, 0.5f, 0},
         H::REQUEST_SCALE,
         100,
         {0.5f, 0.5f, 0.5f},
         {{50, {0.75f, 0.375f, 0}, H::FADE_TO}, {50, {0.5f, 0.25f, 0}, H::FADE_NONE}},
         cSoundHandle::NONE},
        {"targets clamp to +6 dB",
         true,
         {1, 1, 1},
         H::REQUEST_TO,
         10,
         {4.0f, 1.0f, 1.0f},
         {{20, {H::kMaxSend, 1, 1}, H::FADE_NONE}},
         cSoundHandle::NONE},
        {"fade out and stop",
         true,
         {1, 0.5f, 0},
         H::REQUEST_FADE_OUT,
         100,
         {0, 0, 0},
         {{50, {0.5f, 0.25f, 0}, H::FADE_OUT}, {50, {0, 0, 0}, H::FADE_NONE}},
         cSoundHandle::STOP},
        {"fade out before the voice started stops at once",
         false,
         {1, 1, 1},
         H::REQUEST_FADE_OUT,
         100,
         {0, 0, 0},
         {},
         cSoundHandle::STOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H h;
        h.mIsStarted = c.started;
        h.mVolume = c.gains[0];
        h.mReverbSend = c.gains[1];
        h.mLfeLevel = c.gains[2];
        h.setupFade(c.request, c.lengthMs, c.values);
        for (const Step& s : c.steps) {
            h.stepFade(s.elapsedMs);
            EXPECT_NEAR(h.mVolume, s.gains[0], 1e-6f) << s.elapsedMs;
            EXPECT_NEAR(h.mReverbSend, s.gains[1], 1e-6f) << s.elapsedMs;
            EXPECT_NEAR(h.mLfeLevel, s.gains[2], 1e-6f) << s.elapsedMs;
            EXPECT_EQ(h.mFadeMode, s.mode) << s.elapsedMs;
        }
        EXPECT_EQ(h.command, c.command);
    }
}

TEST(SoundStreamHandleFade, AFadeOutIsNotInterruptedByAnotherFade)
{
    H h;
    h.mIsStarted = true;
    const float none[3] = {};
    h.setupFade(H::REQUEST_FADE_OUT, 100, none);
    const float up[3] = {1.5f, 1.5f, 1.5f};
    h.setupFade(H::REQUEST_TO, 10, up);
    EXPECT_EQ(h.mFadeMode, H::FADE_OUT);
    h.stepFade(50);
    EXPECT_NEAR(h.mVolume, 0.5f, 1e-6f);
}

} // namespace
