#pragma once
#include <cstdint>

// Calendar time: seconds since 1970-01-01 00:00 UTC (the "time" property
// value). The calendar accessors read local time through a per-thread cache
// of the last value converted; a value that cannot be converted reads 0 in
// every field.
class KxTime {
public:
    KxTime() = default;
    explicit KxTime(int64_t value) : mValue(value) {}
    // Local time, month 1-12, taken as standard time (daylight flag 0).
    KxTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

    static KxTime getCurrent();

    // Converts to local broken-down time into the cache; false (cache
    // unchanged) when the value is out of the calendar's range.
    bool toLocalTime() const;

    int32_t getYear() const;
    // 1-12.
    int32_t getMonth() const;
    // 1-31.
    int32_t getDay() const;
    // 0-23.
    int32_t getHour() const;
    // 0-59.
    int32_t getMinute() const;
    // 0-60.
    int32_t getSecond() const;

    int64_t getValue() const { return mValue; }
    bool operator==(const KxTime&) const = default;

private:
    int64_t mValue = 0;
};

static_assert(sizeof(KxTime) == 8, "KxTime is the 8-byte time property value");
