#include "platform/calendar.h"

#include <ctime>

namespace platform {

int64_t currentCalendarTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool toLocalCalendarTime(int64_t time, CalendarTime& out)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return false;
    out = {tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year, tm.tm_wday, tm.tm_yday, tm.tm_isdst};
    return true;
}

int64_t fromLocalCalendarTime(const CalendarTime& local)
{
    std::tm tm{};
    tm.tm_sec = local.second;
    tm.tm_min = local.minute;
    tm.tm_hour = local.hour;
    tm.tm_mday = local.day;
    tm.tm_mon = local.month;
    tm.tm_year = local.year;
    tm.tm_isdst = local.daylight;
    return static_cast<int64_t>(std::mktime(&tm));
}

} // namespace platform
