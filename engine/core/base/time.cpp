#include "engine/core/base/time.h"

#include "platform/calendar.h"

namespace {

// The last value converted and its local form. Per thread, so that writers
// on loader threads never race the main thread; valid is false until the
// first successful conversion (value 0 must not read a zeroed record).
struct LocalTimeCache {
    platform::CalendarTime local;
    int64_t value;
    bool valid;
};
thread_local LocalTimeCache tLocalTime{};

// The cached form of value, or null when it cannot be converted.
const platform::CalendarTime* localOf(int64_t value)
{
    if (!tLocalTime.valid || tLocalTime.value != value) {
        platform::CalendarTime local;
        // Years whose number does not fit count as out of range.
        if (!platform::toLocalCalendarTime(value, local) || local.year > INT32_MAX - 1900)
            return nullptr;
        tLocalTime = {local, value, true};
    }
    return &tLocalTime.local;
}

} // namespace

KxTime::KxTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    platform::CalendarTime local{};
    local.second = second;
    local.minute = minute;
    local.hour = hour;
    local.day = day;
    local.month = month - 1;
    local.year = year - 1900;
    local.daylight = 0;
    mValue = platform::fromLocalCalendarTime(local);
}

KxTime KxTime::getCurrent()
{
    return KxTime(platform::currentCalendarTime());
}

bool KxTime::toLocalTime() const
{
    return localOf(mValue) != nullptr;
}

int32_t KxTime::getYear() const
{
    const platform::CalendarTime* local = localOf(mValue);
    return local ? local->year + 1900 : 0;
}

int32_t KxTime::getMonth() const
{
    const platform::CalendarTime* local = localOf(mValue);
    return local ? local->month + 1 : 0;
}

int32_t KxTime::getDay() const
{
    const platform::CalendarTime* local = localOf(mValue);
    return local ? local->day : 0;
}

int32_t KxTime::getHour() const
{
    const platform::CalendarTime* local = localOf(mValue);
    return local ? local->hour : 0;
}

int32_t KxTime::getMinute() const
{
    const platform::CalendarTime* local = localOf(mValue);
    return local ? local->minute : 0;
}

int32_t KxTime::getSecond() const
{
    const platform::CalendarTime* local = localOf(mValue);
    return local ? local->second : 0;
}
