#include "engine/core/base/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/calendar.h"
#include "tests/support/env_guard.h"

namespace {

// Runs a test under a fixed time zone and restores the caller's afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : mZone("TZ", zone) { tzset(); }

private:
    // Declared first, so destroyed last: the zone is read again once mZone
    // has put the caller's back.
    struct Reread {
        ~Reread() { tzset(); }
    } mReread;
    ScopedEnv mZone;
};

struct Fields {
    int32_t year, month, day, hour, minute, second;
};

Fields fieldsOf(const KxTime& t)
{
    return {t.getYear(), t.getMonth(), t.getDay(), t.getHour(), t.getMinute(), t.getSecond()};
}

// The cache keys on the value only, not on the zone; a fresh thread starts
// with an empty cache.
Fields freshFieldsOf(const KxTime& t)
{
    Fields f{};
    std::thread([&] { f = fieldsOf(t); }).join();
    return f;
}

void expectFields(const Fields& got, const Fields& f)
{
    EXPECT_EQ(got.year, f.year);
    EXPECT_EQ(got.month, f.month);
    EXPECT_EQ(got.day, f.day);
    EXPECT_EQ(got.hour, f.hour);
    EXPECT_EQ(got.minute, f.minute);
    EXPECT_EQ(got.second, f.second);
}

TEST(KxTime, CalendarFieldsRoundTripInLocalTime)
{
    struct Case {
        const char* zone;
        Fields fields;
        int64_t value;
    };
    const Case cases[] = {
        {"UTC0", {2024, 2, 29, 13, 45, 30}, 1709214330},  {"UTC0", {1970, 1, 1, 0, 0, 0}, 0},
        {"UTC0", {1999, 12, 31, 23, 59, 59}, 946684799},  {"JST-9", {1970, 1, 1, 9, 0, 0}, 0},
        {"JST-9", {2024, 2, 29, 22, 45, 30}, 1709214330},
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        const Fields& f = c.fields;
        const KxTime built(f.year, f.month, f.day, f.hour, f.minute, f.second);
        EXPECT_EQ(built.getValue(), c.value) << c.zone << " " << f.year;
        expectFields(freshFieldsOf(KxTime(c.value)), f);
    }
}

TEST(KxTime, FirstConversionOfValueZeroIsNotTakenFromAnEmptyCache)
{
    ScopedTimeZone zone("UTC0");
    // A fresh thread has a fresh cache.
    int32_t year = 0;
    std::thread([&year] { year = KxTime(0).getYear(); }).join();
    EXPECT_EQ(year, 1970);
}

TEST(KxTime, UnconvertibleValueReadsZeroAndKeepsTheCache)
{
    ScopedTimeZone zone("UTC0");
    std::thread([] {
        const KxTime good(1709214330);
        EXPECT_TRUE(good.toLocalTime());
        const KxTime huge(INT64_MAX);
        EXPECT_FALSE(huge.toLocalTime());
        expectFields(fieldsOf(huge), {0, 0, 0, 0, 0, 0});
        expectFields(fieldsOf(good), {2024, 2, 29, 13, 45, 30});
    }).join();
}

TEST(KxTime, OutOfRangeFieldsAreNormalised)
{
    ScopedTimeZone zone("UTC0");
    // The 32nd of January is the 1st of February.
    expectFields(freshFieldsOf(KxTime(2023, 1, 32, 0, 0, 0)), {2023, 2, 1, 0, 0, 0});
}

TEST(KxTime, CurrentTimeIsTheCalendarClock)
{
    const int64_t before = platform::currentCalendarTime();
    const int64_t now = KxTime::getCurrent().getValue();
    const int64_t after = platform::currentCalendarTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GT(now, 1700000000);
}

} // namespace
