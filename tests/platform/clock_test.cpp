#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformClock, SystemClockIsTheHighResolutionCounter)
{
    platform::Clock& clock = platform::systemClock();
    EXPECT_EQ(clock.frequency(), platform::performanceFrequency());
    const int64_t before = clock.counter();
    clock.sleep(5);
    const int64_t after = clock.counter();
    EXPECT_GE(after - before, clock.frequency() / 200); // at least 5 ms
    EXPECT_LE(before, platform::performanceCounter());
}

} // namespace
