#include "platform/semaphore.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(PlatformSemaphore, WaitTakesOneCountEach)
{
    platform::Semaphore semaphore(2, 10);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0));
    EXPECT_TRUE(semaphore.release(3));
    EXPECT_EQ(semaphore.getCount(), 3u);
}

TEST(PlatformSemaphore, ReleasePastTheMaximumAddsNothing)
{
    platform::Semaphore semaphore(3, 4);
    EXPECT_FALSE(semaphore.release(2));
    EXPECT_EQ(semaphore.getCount(), 3u);
    EXPECT_TRUE(semaphore.release(1));
    EXPECT_FALSE(semaphore.release(1));
    EXPECT_FALSE(semaphore.release(0xFFFFFFFF));
    EXPECT_EQ(semaphore.getCount(), 4u);
}

TEST(PlatformSemaphore, InitialCountIsCutToTheMaximum)
{
    const struct {
        uint32_t initial, maximum, count, ceiling;
    } cases[] = {{5, 2, 2, 2}, {0, 0, 0, 1}, {7, 7, 7, 7}};
    for (const auto& c : cases) {
        platform::Semaphore semaphore(c.initial, c.maximum);
        EXPECT_EQ(semaphore.getCount(), c.count);
        EXPECT_EQ(semaphore.getMaximum(), c.ceiling);
    }
}

TEST(PlatformSemaphore, WaitGivesUpAfterItsTimeout)
{
    platform::Semaphore semaphore(0, 1);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.wait(25));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(25));
}

} // namespace
