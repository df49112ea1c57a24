#include <gtest/gtest.h>

#include "lib/tsl/tiny_timer.h"

namespace {

TEST(TinyTimer, CountsDownAndReportsTheEnd)
{
    tsl::tiny_timer never;
    EXPECT_TRUE(never.count(1.0f)) << "never started: expired";
    EXPECT_TRUE(never.update()) << "without a main system as well";

    tsl::tiny_timer timer;
    timer.start(1.0f);
    EXPECT_FALSE(timer.count(0.4f));
    EXPECT_FALSE(timer.count(0.4f));
    EXPECT_FLOAT_EQ(timer.time(), 0.2f);
    timer.pause(true);
    EXPECT_FALSE(timer.count(5.0f)) << "paused: still counting, nothing taken";
    EXPECT_FLOAT_EQ(timer.time(), 0.2f);
    timer.pause(false);
    EXPECT_TRUE(timer.count(0.5f));
    EXPECT_EQ(timer.time(), 0.0f) << "clamped at zero";
    EXPECT_TRUE(timer.isExpired());
    EXPECT_TRUE(timer.count(0.0f)) << "stays expired";

    // A negative step is reported and still counted.
    timer.start(1.0f);
    EXPECT_FALSE(timer.count(-1.0f));
    EXPECT_FLOAT_EQ(timer.time(), 2.0f);
    timer.start(0.0f);
    EXPECT_TRUE(timer.count(0.0f)) << "a zero time ends on the first step";
}

TEST(TinyTimer, UnitUpdatesCountTheUnitsSeconds)
{
    cUnit unit;
    unit.mDeltaTime = 30.0f; // half a second at the nominal rate
    tsl::tiny_timer timer;
    timer.start(1.0f);
    EXPECT_FALSE(timer.updateUnit(&unit));
    EXPECT_FLOAT_EQ(timer.time(), 0.5f);
    EXPECT_TRUE(timer.updateUnit(&unit));
}

} // namespace
