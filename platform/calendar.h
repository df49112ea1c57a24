#pragma once
#include <cstdint>

namespace platform {

// A broken-down calendar time, as the C library's struct tm.
struct CalendarTime {
    int32_t second;   // 0-60
    int32_t minute;   // 0-59
    int32_t hour;     // 0-23
    int32_t day;      // day of the month, 1-31
    int32_t month;    // 0-11
    int32_t year;     // years since 1900
    int32_t weekday;  // 0-6, Sunday first
    int32_t yearDay;  // 0-365
    int32_t daylight; // >0 daylight saving, 0 not, <0 unknown
};

// Seconds since 1970-01-01 00:00 UTC.
int64_t currentCalendarTime();

// Local broken-down time of a calendar time; false when it cannot be
// represented. Thread-safe.
bool toLocalCalendarTime(int64_t time, CalendarTime& out);

// The calendar time of a local broken-down time (weekday and day of year
// ignored; fields out of range are normalised); -1 when it cannot be
// represented.
int64_t fromLocalCalendarTime(const CalendarTime& local);

} // namespace platform
