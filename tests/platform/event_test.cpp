#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(PlatformEvent, AutoResetLetsOneWaitThrough)
{
    platform::Event event;
    EXPECT_FALSE(event.wait(0));
    event.set();
    event.set(); // signals do not add up
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
}

TEST(PlatformEvent, ManualResetStaysSignalledUntilReset)
{
    platform::Event event(true, true);
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

TEST(PlatformEvent, ResetClearsAPendingSignal)
{
    platform::Event event(false, true);
    event.reset();
    EXPECT_FALSE(event.wait(0));
}

TEST(PlatformEvent, WaitGivesUpAfterItsTimeout)
{
    platform::Event event;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
}

TEST(PlatformEvent, WaitAllTakesEverySignalAtOnce)
{
    platform::Event a, b, manual(true);
    platform::Event* all[] = {&a, &b, &manual};
    a.set();
    b.set();
    manual.set();
    EXPECT_TRUE(platform::Event::waitAll(all, 0));
    EXPECT_FALSE(a.wait(0));
    EXPECT_FALSE(b.wait(0));
    EXPECT_TRUE(manual.wait(0));
}

TEST(PlatformEvent, WaitAllThatTimesOutTakesNothing)
{
    platform::Event a, b, c;
    platform::Event* all[] = {&a, &b, &c};
    a.set();
    c.set();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::Event::waitAll(all, 20));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    EXPECT_TRUE(a.wait(0));
    EXPECT_TRUE(c.wait(0));
}

TEST(PlatformEvent, WaitAllRefusesBadSets)
{
    platform::Event a;
    a.set();
    platform::Event* twice[] = {&a, &a};
    platform::Event* withNull[] = {&a, nullptr};
    EXPECT_FALSE(platform::Event::waitAll(twice, 0));
    EXPECT_FALSE(platform::Event::waitAll(withNull, 0));
    EXPECT_TRUE(a.wait(0)); // untouched
    EXPECT_TRUE(platform::Event::waitAll({}, 0));

    platform::Event many[platform::Event::kMaxWaitCount + 1];
    platform::Event* tooMany[platform::Event::kMaxWaitCount + 1];
    for (uint32_t i = 0; i <= platform::Event::kMaxWaitCount; ++i) {
        many[i].set();
        tooMany[i] = &many[i];
    }
    EXPECT_FALSE(platform::Event::waitAll(tooMany, 0));
    EXPECT_TRUE(platform::Event::waitAll({tooMany, platform::Event::kMaxWaitCount}, 0));
}

} // namespace
