#include <gtest/gtest.h>

#include "game/item/item.h"

namespace {

// 1.0 is read as 90 seconds; -1 and below stop a running timer and keep
// its value.
TEST(ItemTimer, StartValues)
{
    const struct {
        float t;
        bool running;
        float timer;
    } cases[] = {
        {0.0f, true, 0.0f},   {1.0f, true, 90.0f},  {2.5f, true, 2.5f},
        {-0.5f, true, -0.5f}, {-1.0f, false, 7.0f}, {-3.0f, false, 7.0f},
    };
    for (const auto& c : cases) {
        uItem item;
        item.startTimer(7.0f);
        item.startTimer(c.t);
        EXPECT_EQ(item.isTimerRunning(), c.running) << c.t;
        EXPECT_EQ(item.getTimer(), c.timer) << c.t;
    }
}

} // namespace
