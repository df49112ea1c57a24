#pragma once
#include <cstdint>

#include "engine/core/object/critical_section.h"
#include "engine/framework/system.h"

// The game clock: a calendar date and time of day that runs at a chosen
// rate while time leap is on, can be driven towards a destination time at a
// faster rate, stops at alarms and answers the part of the day with a blend
// factor for the transitions between the four lighting phases. One global
// instance, created and stepped by the main system.
class sTimeManager : public cSystem {
    KX_DTI_DECLARE(sTimeManager)

public:
    static constexpr uint32_t kAlarmCount = 8;
    static constexpr uint32_t kBoundaryCount = 8;
    static constexpr float kDefaultMoveRate = 10000.0f;
    enum AlarmMode : int32_t { ALARM_NONE = -1, ALARM_POLLED = 0, ALARM_STOP = 1 };
    enum Flag : uint32_t { FLAG_MOVING = 1 };

    // A calendar time; the reset value is 2000-01-01 00:00:00.000000.
    struct Time {
        int32_t sYear = 2000;
        int32_t sMonth = 1;
        int32_t sDay = 1;
        int32_t sHour = 0;
        int32_t sMinute = 0;
        int32_t sSecond = 0;
        int32_t sMicroSec = 0;
    };
    // A signed span of time.
    struct Delta {
        int32_t days = 0;
        int32_t hours = 0;
        int32_t minutes = 0;
        int32_t seconds = 0;
        int32_t microseconds = 0;
    };
    struct HourMinute {
        int32_t hour = 0;
        int32_t minute = 0;
    };
    // Phases 0-3, transitions 4 (0 to 1) to 7 (3 to 0).
    struct Phase {
        int32_t phase = 0;
        float blend = 1.0f;
    };

    sTimeManager();
    ~sTimeManager() override;

    void registerProperties(KxPropertyList* list) override;
    // Every member to its default (also done by the constructor).
    void reset() override;
    // Takes the light linker's boundaries, then, unless the game is paused,
    // advances by the main system's frame.
    void move() override;
    // The clock's step for a frame of deltaTime frames at fps; then alarms.
    void advance(float fps, float deltaTime);

    void setTime(const Time& time);
    void addTime(const Delta& delta);
    void moveTo(const Time& time, float rate);
    void moveBy(const Delta& delta, float rate);
    void finishMove();
    // "Move Start": finishes a running move, else starts one to the
    // destination at the move rate.
    void onMoveStart();
    // False for an index past the alarms or an alarm already set.
    bool setAlarm(uint32_t index, int32_t mode, const Time& time);
    // False for an index past the alarms or an alarm not set.
    bool cancelAlarm(uint32_t index);
    // A polled alarm that the clock has reached.
    bool isAlarmDue(uint32_t index) const;
    Phase getPhase();
    static int32_t getQuarter(int32_t hour, int32_t minute);
    bool isQuarter(int32_t n) const;

    static bool isLeapYear(int32_t year);
    // 0 for a month outside 1-12.
    static int32_t getDaysInMonth(int32_t year, int32_t month);
    static int32_t compareTime(const Time& a, const Time& b);
    // Calendar addition; months outside 1-12 are first brought into range.
    static Time add(const Time& time, const Delta& delta);

    const Time& getTime() const { return mStandardTime; }
    const Time& getDstTime() const { return mDstTime; }
    bool isMoving() const { return (mFlags & FLAG_MOVING) != 0; }
    void setTimeLeap(bool on) { mbEnableTimeLeap = on; }
    bool isTimeLeap() const { return mbEnableTimeLeap; }
    void setChangeRate(float rate) { mChangeRate = rate; }
    float getMoveRate() const { return mMoveRate; }
    const HourMinute& getBoundary(uint32_t i) const { return mBoundary[i < kBoundaryCount ? i : 0]; }
    void setBoundary(uint32_t i, HourMinute value);

    // The floor of a frame's share of a rate, in microseconds.
    static int32_t stepMicroseconds(float fps, float deltaTime, float rate);

    static sTimeManager* mpInstance;

private:
    struct Alarm {
        uint8_t mActive = 0;
        Time mTime;
        int32_t mMode = ALARM_NONE;
    };

    void addMicroseconds(int32_t microseconds);

    HourMinute mBoundary[kBoundaryCount];
    Time mStandardTime;
    float mChangeRate = 1.0f;
    bool mbEnableTimeLeap = false;
    float mMoveRate = kDefaultMoveRate;
    Time mDstTime;
    Alarm mAlarm[kAlarmCount];
    // Guards the time stamps, beside the system's own lock.
    KxCriticalSection mTimeLock;
    uint32_t mFlags = 0;
};
