#include <gtest/gtest.h>

#include "engine/framework/main_system.h"
#include "engine/framework/sync_point.h"
#include "tests/engine/framework/manual_clock.h"

namespace {

// A main system on a clock the test moves; one tick is a microsecond.
class FrameTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = new sMain;
        ASSERT_NE(main, nullptr);
        main->setClock(clock);
        main->resetTimer();
    }
    void TearDown() override { delete main; }

    // Runs one frame and answers the microseconds it spent waiting.
    int64_t frame()
    {
        const int64_t before = clock.now();
        main->move();
        return clock.now() - before;
    }

    ManualClock clock;
    sMain* main = nullptr;
};

constexpr double kFrameUs = 1e6 / 60.0;

TEST_F(FrameTimer, LockedFrameWaitsForTheNominalFrameTime)
{
    main->setFrameWait(true);
    frame();
    const int64_t start = clock.now();
    clock.advanceMs(5);
    frame();
    EXPECT_FLOAT_EQ(main->getDeltaTime(), 1.0f);
    // Slept in 1 ms steps until 1/60 s had passed since the last frame.
    EXPECT_GE(clock.now() - start, kFrameUs);
    EXPECT_LT(clock.now() - start, kFrameUs + 1100);
    EXPECT_EQ(clock.mSleptMs, clock.mSleeps);
}

TEST_F(FrameTimer, LockedSlowFrameIsNotCaughtUp)
{
    main->setFrameWait(true);
    frame();
    clock.advanceMs(100); // six frames' time
    EXPECT_LT(frame(), 100);
    EXPECT_FLOAT_EQ(main->getDeltaTime(), 1.0f);
    // Time beyond one frame is dropped: one frame follows at once, then
    // the nominal cadence resumes instead of five more catching up.
    EXPECT_LT(frame(), 100);
    int64_t next = 0;
    for (int i = 0; i < 3; ++i)
        next += frame();
    EXPECT_GE(next, 3 * kFrameUs - 1000);
    EXPECT_FLOAT_EQ(main->getDeltaTime(), 1.0f);
    EXPECT_FLOAT_EQ(main->getDelayFrame(), 0.0f);
}

TEST_F(FrameTimer, FreeFrameDeltaIsTheElapsedTimeInFrames)
{
    frame();
    clock.advanceMs(1);
    frame();
    EXPECT_NEAR(main->getDeltaTime(), 0.06f, 0.001f);
    clock.advanceMs(8);
    frame();
    EXPECT_NEAR(main->getDeltaTime(), 0.48f, 0.001f);
}

TEST_F(FrameTimer, FreeFramesComeNoFasterThanTheHighestRate)
{
    frame();
    const int64_t start = clock.now();
    clock.advanceUs(100);
    frame();
    // 1/3000 s between frames, reached by spinning: too short to sleep.
    EXPECT_GE(clock.now() - start, 1e6 / 3000.0);
    EXPECT_LT(clock.now() - start, 1e6 / 3000.0 + 10);
    EXPECT_NEAR(main->getDeltaTime(), 60.0f / 3000.0f, 0.0005f);
    EXPECT_EQ(clock.mSleeps, 0u);
}

TEST_F(FrameTimer, FreeFramesSleepAllButTheLastMillisecondThenSpin)
{
    main->setMaxFps(60.0f);
    frame();
    // A whole frame to wait: 16.67 ms, slept as 15 ms, the rest spun.
    EXPECT_EQ(clock.mSleptMs, 15u);
    EXPECT_EQ(clock.mSleeps, 1u);
    EXPECT_NEAR(main->getDeltaTime(), 1.0f, 0.001f);
}

TEST_F(FrameTimer, LongFrameIsCutToTheLimitAndTheRestFollows)
{
    frame();
    clock.advanceMs(500); // 30 frames
    frame();
    EXPECT_FLOAT_EQ(main->getDeltaTime(), 16.0f);
    frame();
    EXPECT_NEAR(main->getDeltaTime(), 14.0f, 0.01f);
    EXPECT_FLOAT_EQ(main->getDelayFrame(), 0.0f);
}

TEST_F(FrameTimer, HitchCountsAsOneFrameAndIsRecordedAsDelay)
{
    frame();
    clock.advanceMs(2000); // 120 frames, past the border of 100
    frame();
    EXPECT_FLOAT_EQ(main->getDeltaTime(), 1.0f);
    EXPECT_NEAR(main->getDelayFrame(), 119.0f, 0.01f);
    // The hitch is not handed out later.
    frame();
    EXPECT_LT(main->getDeltaTime(), 0.03f);
}

TEST_F(FrameTimer, GlobalSpeedScalesEveryDeltaTime)
{
    main->setGlobalSpeed(0.5f);
    frame();
    clock.advanceMs(1);
    frame();
    EXPECT_NEAR(main->getDeltaTime(), 0.03f, 0.0005f);

    main->setFrameWait(true);
    frame();
    EXPECT_FLOAT_EQ(main->getDeltaTime(), 0.5f);
}

TEST_F(FrameTimer, CounterGoingBackwardsRestartsTheAccumulation)
{
    frame();
    clock.set(clock.now() - 5 * ManualClock::kFrequency);
    frame();
    EXPECT_GE(main->getDeltaTime(), 60.0f / 3000.0f);
    EXPECT_LT(main->getDeltaTime(), 0.03f);
    EXPECT_FLOAT_EQ(main->getDelayFrame(), 0.0f);
    // Before the timer origin the timer reads 0, never a wrapped count.
    EXPECT_EQ(main->getTimer(), 0u);
    clock.advanceMs(2);
    frame();
    EXPECT_NEAR(main->getDeltaTime(), 0.12f, 0.002f);
}

TEST_F(FrameTimer, ResetFrameStartsDeltaTimeAfresh)
{
    frame();
    clock.advanceMs(2000);
    main->resetFrame();
    frame();
    EXPECT_LT(main->getDeltaTime(), 0.03f);
    EXPECT_FLOAT_EQ(main->getDelayFrame(), 0.0f);
}

TEST_F(FrameTimer, TimerCountsMillisecondsAndWholeFramesFromItsOrigin)
{
    clock.advanceMs(1500);
    frame();
    EXPECT_EQ(main->getTimer(), 1500u);
    EXPECT_EQ(main->getFrameTimer(), 90u);
    main->resetTimer();
    clock.advanceMs(100);
    frame();
    EXPECT_EQ(main->getTimer(), 100u);
    EXPECT_EQ(main->getFrameTimer(), 6u);
}

TEST_F(FrameTimer, ActualFpsIsMeasuredOverAboutOneSecond)
{
    EXPECT_FLOAT_EQ(main->getActualFps(), 0.0f);
    for (int i = 0; i < 50; ++i) {
        clock.advanceMs(20);
        frame();
    }
    EXPECT_NEAR(main->getActualFps(), 50.0f, 1.0f);
}

TEST_F(FrameTimer, SkipWhilePausedRunsExactlyOneFrame)
{
    main->setPause(true);
    frame();
    EXPECT_TRUE(main->isPaused());
    main->step();
    frame();
    EXPECT_FALSE(main->isPaused());
    frame();
    EXPECT_TRUE(main->isPaused());
    frame();
    EXPECT_TRUE(main->isPaused());
}

TEST_F(FrameTimer, SkipWhileRunningHasNoLastingEffect)
{
    main->step();
    frame();
    EXPECT_FALSE(main->isPaused());
    main->setPause(true);
    frame();
    EXPECT_TRUE(main->isPaused());
    main->setPause(false);
    frame();
    EXPECT_FALSE(main->isPaused());
}

TEST_F(FrameTimer, JobThreadChangeAppliesFromTheNextFrame)
{
    main->setJobThreadNum(2);
    const uint32_t before = main->getJobThreadNum();
    EXPECT_EQ(main->getConfiguredJobThreadNum(), 2u);
    EXPECT_EQ(main->getJobThreadNum(), before);
    frame();
    EXPECT_EQ(main->getJobThreadNum(), 2u);
}

int gPointZeroCalls = 0;
void countPointZero(int32_t)
{
    ++gPointZeroCalls;
}

TEST_F(FrameTimer, FrameRunsSyncPointZero)
{
    sSyncPoint* points = new sSyncPoint;
    ASSERT_TRUE(points->createPool(1600));
    sSyncPoint::mpInstance = points;
    gPointZeroCalls = 0;
    ASSERT_TRUE(points->queue<&countPointZero>(0, int32_t(0)));
    frame();
    EXPECT_EQ(gPointZeroCalls, 1);
    EXPECT_EQ(points->getCurrentPoint(), 0);
    delete points;
    EXPECT_EQ(sSyncPoint::mpInstance, nullptr);
}

} // namespace
