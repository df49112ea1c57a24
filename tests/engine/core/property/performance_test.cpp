#include "engine/core/property/performance.h"

#include <gtest/gtest.h>

#include "engine/core/property/performance_counter.h"
#include "engine/core/property/performance_timer.h"
#include "platform/clock.h"

namespace {

TEST(KxPerformanceTimer, CounterNeverGoesBack)
{
    int64_t last = KxPerformanceTimer::now();
    uint32_t lastMs = KxPerformanceTimer::nowMilliseconds();
    for (int i = 0; i < 100000; ++i) {
        const int64_t now = KxPerformanceTimer::now();
        const uint32_t ms = KxPerformanceTimer::nowMilliseconds();
        ASSERT_GE(now, last);
        ASSERT_GE(ms, lastMs);
        last = now;
        lastMs = ms;
    }
}

TEST(KxPerformanceTimer, MillisecondClockWrapsInThirtyTwoBits)
{
    constexpr int64_t kTicksPerMs = 1000000;
    struct Case {
        int64_t spanTicks;
        uint32_t expected;
    };
    constexpr Case kCases[] = {
        {0, 0},
        {kTicksPerMs - 1, 0},
        {1500 * kTicksPerMs, 1500},
        {0xFFFFFFFFll * kTicksPerMs, 0xFFFFFFFFu},
        {0x100000000ll * kTicksPerMs, 0},
        {(0x100000000ll + 7) * kTicksPerMs, 7},
    };
    const int64_t from = 123456789;
    for (const Case& c : kCases)
        EXPECT_EQ(platform::millisecondsBetween(from, from + c.spanTicks), c.expected) << c.spanTicks;
}

TEST(KxPerformanceTimer, StartLeavesDeltaZeroAndAllTimesEqual)
{
    KxPerformanceTimer timer;
    timer.advance(77);
    timer.advance(99);
    timer.start();
    EXPECT_EQ(timer.getDelta(), 0u);
    EXPECT_EQ(timer.getPrevious(), timer.getCurrent());
    EXPECT_EQ(timer.getStart(), timer.getCurrent());
    EXPECT_EQ(timer.getMark(), timer.getCurrent());
}

TEST(KxPerformanceTimer, DeltaStaysRightAcrossTheWrap)
{
    KxPerformanceTimer timer;
    timer.advance(0xFFFFFFFBu);
    timer.advance(5);
    EXPECT_EQ(timer.getDelta(), 10u);
    EXPECT_EQ(timer.getPrevious(), 5u);
}

TEST(KxPerformance, FrequencyIsNanoseconds)
{
    EXPECT_EQ(KxPerformance::getFrequency(), 1000000000);
    EXPECT_EQ(KxPerformance::getFrequency(), KxPerformance::getFrequency());
}

TEST(KxPerformance, MeasureRightAfterStartIsSmallAndNeverNegative)
{
    KxPerformance performance;
    performance.start(false);
    EXPECT_EQ(performance.getElapsedTime(), 0.0f);
    EXPECT_EQ(performance.getStartTime(), performance.getCurrentTime());
    EXPECT_DOUBLE_EQ(performance.getStartTime(),
                     double(performance.getCounter().getStartCount()) * performance.getSecondsPerTick());
    for (int i = 0; i < 1000; ++i) {
        performance.measure();
        ASSERT_GE(performance.getElapsedTime(), 0.0f);
    }
    EXPECT_LT(performance.getElapsedTime(), 1.0f);
}

TEST(KxPerformance, MeasuresABusyWait)
{
    KxPerformance performance;
    performance.restart();
    const uint32_t startMs = KxPerformanceTimer::nowMilliseconds();
    while (KxPerformanceTimer::nowMilliseconds() - startMs < 20) {}
    performance.measure();
    EXPECT_GE(performance.getElapsedTime(), 0.019f);
    EXPECT_LT(performance.getElapsedTime(), 5.0f);
    EXPECT_EQ(performance.getCounter().getElapsedTicks(),
              uint32_t(performance.getCounter().getCurrentCount() - performance.getCounter().getStartCount()));
}

TEST(KxPerformanceCounter, LapCountsFollowTheLapFlag)
{
    KxPerformanceCounter counter;
    counter.start(true);
    EXPECT_EQ(counter.getLapCount(0), counter.getStartCount());
    EXPECT_EQ(counter.getLapCount(1), counter.getStartCount());
    EXPECT_EQ(counter.getCurrentCount(), counter.getStartCount());
    EXPECT_EQ(counter.getElapsedTicks(), 0u);
    counter.start(false);
    EXPECT_EQ(counter.getLapCount(0), 0);
    EXPECT_EQ(counter.getLapCount(1), 0);
}

TEST(KxPerformanceCounter, ElapsedTicksWrapInThirtyTwoBits)
{
    KxPerformanceCounter counter;
    counter.start(false);
    counter.update(counter.getStartCount() + (int64_t(1) << 32) + 7);
    EXPECT_EQ(counter.getElapsedTicks(), 7u);
    EXPECT_EQ(counter.getCurrentCount() - counter.getStartCount(), (int64_t(1) << 32) + 7);
}

TEST(KxPerformance, TypeRecordsCreateTheTimers)
{
    for (KxDTI* record : {&KxPerformance::DTI(), &KxPerformanceCounter::DTI(), &KxPerformanceTimer::DTI()}) {
        KxObject* object = record->createInstance();
        ASSERT_NE(object, nullptr) << record->getName();
        EXPECT_EQ(object->getDTI(), record);
        delete object;
    }
}

} // namespace
