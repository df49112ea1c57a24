#include "engine/network/platform/net_clock.h"

#include <gtest/gtest.h>

namespace {

uint32_t readManual(void* user)
{
    return *static_cast<uint32_t*>(user);
}

TEST(KxNetClock, AdvancesByReadingDifferencesAcrossAWrap)
{
    KxNetClock& clock = KxNetClock::instance();
    struct Case {
        uint32_t start, next;
        uint64_t advance;
    };
    const Case cases[] = {
        {0xFFFFFFF0u, 0x10u, 32},
        {100, 100, 0},
        {100, 1100, 1000},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFull},
    };
    for (const Case& c : cases) {
        uint32_t reading = c.start;
        clock.reset(readManual, &reading);
        EXPECT_EQ(clock.now(), 0u);
        reading = c.next;
        EXPECT_EQ(clock.now(), 0u); // only an update advances it
        clock.update();
        EXPECT_EQ(clock.now(), c.advance) << c.start << " -> " << c.next;
    }
    // A new source restarts from its own reading: no jump.
    uint32_t other = 5000;
    const uint64_t before = clock.now();
    clock.setSource(readManual, &other);
    clock.update();
    EXPECT_EQ(clock.now(), before);
    clock.reset(nullptr, nullptr);
}

TEST(KxNetClock, SleepGoesThroughTheInjectedSleeper)
{
    KxNetClock& clock = KxNetClock::instance();
    uint32_t slept = 0;
    clock.setSleeper([](void* user, uint32_t ms) { *static_cast<uint32_t*>(user) += ms; }, &slept);
    clock.sleep(kNetPumpSleepMs);
    clock.sleep(kNetPumpSleepMs);
    EXPECT_EQ(slept, 34u);
    clock.setSleeper(nullptr, nullptr);
}

} // namespace
