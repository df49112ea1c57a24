#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "game/game_systems/time_manager.h"
#include "game/light/light_linker.h"

namespace {

using Time = sTimeManager::Time;
using Delta = sTimeManager::Delta;

Time at(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0, int32_t us = 0)
{
    return {y, mo, d, h, mi, s, us};
}

void expectTime(const Time& got, const Time& want, const char* what)
{
    EXPECT_EQ(sTimeManager::compareTime(got, want), 0)
        << what << ": " << got.sYear << "-" << got.sMonth << "-" << got.sDay << " " << got.sHour << ":" << got.sMinute
        << ":" << got.sSecond << "." << got.sMicroSec;
}

TEST(TimeManager, CalendarAddition)
{
    const struct {
        const char* what;
        Time from;
        Delta delta;
        Time to;
    } cases[] = {
        {"leap day", at(2000, 2, 28), {1, 0, 0, 0, 0}, at(2000, 2, 29)},
        {"no leap day in 1900", at(1900, 2, 28), {1, 0, 0, 0, 0}, at(1900, 3, 1)},
        {"back over the year", at(2000, 1, 1), {0, 0, 0, 0, -1}, at(1999, 12, 31, 23, 59, 59, 999999)},
        {"every field carries", at(1999, 12, 31, 23, 59, 59, 999999), {0, 0, 0, 0, 1}, at(2000, 1, 1)},
        {"negative hours", at(2004, 3, 1, 1), {0, -2, 0, 0, 0}, at(2004, 2, 29, 23)},
        {"exactly a negative minute", at(2000, 5, 5, 0, 0, 0), {0, 0, 0, -60, 0}, at(2000, 5, 4, 23, 59)},
        {"many days", at(2000, 1, 1), {366 + 365, 0, 0, 0, 0}, at(2002, 1, 1)},
        {"a 400-year span", at(2000, 3, 15), {146097 * 3 + 1, 0, 0, 0, 0}, at(3200, 3, 16)},
        {"a 400-year span back", at(2000, 3, 15), {-146097 * 2 - 15, 0, 0, 0, 0}, at(1200, 2, 29)},
        {"month 14 into range", at(2000, 14, 31), {1, 0, 0, 0, 0}, at(2001, 3, 4)},
        {"month 0 into range", at(2000, 0, 1), {0, 0, 0, 0, 0}, at(1999, 12, 1)},
    };
    for (const auto& c : cases)
        expectTime(sTimeManager::add(c.from, c.delta), c.to, c.what);
    EXPECT_EQ(sTimeManager::getDaysInMonth(2001, 13), 0);
    EXPECT_EQ(sTimeManager::getDaysInMonth(2400, 2), 29);
}

TEST(TimeManager, DayPhasesAndQuarters)
{
    sTimeManager clock;
    const struct {
        int32_t hour;
        int32_t minute;
        int32_t phase;
        float blend;
    } cases[] = {
        {11, 0, 4, 0.5f}, {5, 0, 7, 0.5f},  {23, 0, 3, 1.0f},  {6, 0, 0, 1.0f}, {9, 59, 0, 1.0f},
        {16, 0, 5, 0.5f}, {20, 0, 6, 0.5f}, {4, 30, 7, 0.25f}, {2, 0, 3, 1.0f},
    };
    for (const auto& c : cases) {
        clock.setTime(at(2000, 1, 1, c.hour, c.minute));
        const sTimeManager::Phase p = clock.getPhase();
        EXPECT_EQ(p.phase, c.phase) << c.hour << ":" << c.minute;
        EXPECT_FLOAT_EQ(p.blend, c.blend) << c.hour << ":" << c.minute;
    }
    // A transition over midnight: 23:00 to 01:00.
    clock.setBoundary(6, {20, 0});
    clock.setBoundary(7, {23, 0});
    clock.setBoundary(0, {1, 0});
    clock.setTime(at(2000, 1, 1, 0, 30));
    EXPECT_EQ(clock.getPhase().phase, 7);
    EXPECT_FLOAT_EQ(clock.getPhase().blend, 0.75f);
    clock.setTime(at(2000, 1, 1, 23, 30));
    EXPECT_FLOAT_EQ(clock.getPhase().blend, 0.25f);

    const struct {
        int32_t hour;
        int32_t minute;
        int32_t quarter;
    } quarters[] = {{6, 0, 0}, {11, 59, 0}, {12, 0, 1}, {18, 0, 2}, {23, 59, 2}, {0, 0, 3}, {5, 59, 3}, {-1, 0, 2}};
    for (const auto& q : quarters)
        EXPECT_EQ(sTimeManager::getQuarter(q.hour, q.minute), q.quarter) << q.hour << ":" << q.minute;
    clock.setTime(at(2000, 1, 1, 13));
    EXPECT_TRUE(clock.isQuarter(1));
}

TEST(TimeManager, MovesStopExactlyOnTheDestinationBothWays)
{
    sTimeManager clock;
    clock.setTime(at(2000, 1, 1, 12));
    clock.setTimeLeap(true);
    // Backwards: one frame at 60 fps and rate 3600 is a minute.
    clock.moveBy({0, 0, -3, 0, -500}, 3600.0f);
    for (int frame = 0; frame < 10 && clock.isMoving(); ++frame) {
        clock.advance(60.0f, 1.0f);
        EXPECT_GE(sTimeManager::compareTime(clock.getTime(), at(2000, 1, 1, 11, 56, 59, 999500)), 0);
    }
    EXPECT_FALSE(clock.isMoving());
    expectTime(clock.getTime(), at(2000, 1, 1, 11, 56, 59, 999500), "backwards");
    EXPECT_EQ(clock.getMoveRate(), sTimeManager::kDefaultMoveRate);
    expectTime(clock.getDstTime(), Time(), "destination reset");
    // Time leap does not run while moving; forwards the same.
    clock.moveTo(at(2000, 1, 1, 12, 2, 30), 3600.0f);
    for (int frame = 0; frame < 10 && clock.isMoving(); ++frame)
        clock.advance(60.0f, 1.0f);
    expectTime(clock.getTime(), at(2000, 1, 1, 12, 2, 30), "forwards");
    // A move to the current time ends on the next step.
    clock.moveTo(clock.getTime(), 1.0f);
    clock.advance(60.0f, 1.0f);
    EXPECT_FALSE(clock.isMoving());
    // "Move Start" starts a move to the destination, and finishes it.
    clock.moveTo(at(2001, 1, 1), 1.0f);
    clock.onMoveStart();
    expectTime(clock.getTime(), at(2001, 1, 1), "finished at once");
    clock.onMoveStart();
    EXPECT_TRUE(clock.isMoving()) << "a new move to the (reset) destination";
}

TEST(TimeManager, TimeLeapStepsAreTheFloorOfTheProduct)
{
    EXPECT_EQ(sTimeManager::stepMicroseconds(60.0f, 1.0f, 1.0f), 16666);
    EXPECT_EQ(sTimeManager::stepMicroseconds(60.0f, 1.0f, -1e-9f), -1) << "a tiny negative share";
    EXPECT_EQ(sTimeManager::stepMicroseconds(60.0f, 1.0f, 0.0f), 0);
    EXPECT_EQ(sTimeManager::stepMicroseconds(60.0f, 1.0f, 1e30f), INT32_MAX);
    sTimeManager clock;
    clock.setChangeRate(-1e-9f);
    clock.advance(60.0f, 1.0f);
    expectTime(clock.getTime(), at(2000, 1, 1), "leap off: nothing");
    clock.setTimeLeap(true);
    clock.advance(60.0f, 1.0f);
    expectTime(clock.getTime(), at(1999, 12, 31, 23, 59, 59, 999999), "one microsecond back");
}

TEST(TimeManager, AlarmsOfBothModes)
{
    sTimeManager clock;
    EXPECT_FALSE(clock.setAlarm(8, sTimeManager::ALARM_STOP, at(2000, 1, 1)));
    ASSERT_TRUE(clock.setAlarm(0, sTimeManager::ALARM_STOP, at(2000, 1, 1, 0, 0, 1)));
    EXPECT_FALSE(clock.setAlarm(0, sTimeManager::ALARM_POLLED, at(2000, 1, 1, 5))) << "active: refused";
    ASSERT_TRUE(clock.setAlarm(1, sTimeManager::ALARM_POLLED, at(2000, 1, 1, 0, 0, 0, 500000)));
    clock.setTimeLeap(true);
    clock.setChangeRate(60.0f);
    clock.advance(60.0f, 30.0f); // 30 s of clock in one step
    // The stop alarm pulled the clock back onto its time and switched leap off.
    expectTime(clock.getTime(), at(2000, 1, 1, 0, 0, 1), "stopped at the alarm");
    EXPECT_FALSE(clock.isTimeLeap());
    EXPECT_FALSE(clock.cancelAlarm(0)) << "a fired stop alarm is reset";
    EXPECT_TRUE(clock.isAlarmDue(1)) << "the polled alarm stays due";
    EXPECT_TRUE(clock.isAlarmDue(1));
    EXPECT_TRUE(clock.cancelAlarm(1));
    EXPECT_FALSE(clock.isAlarmDue(1));
    EXPECT_FALSE(clock.cancelAlarm(9));
}

TEST(TimeManager, TakesTheLightLinkersBoundariesAndRegistersItsMembers)
{
    sLightLinker linker;
    sTimeManager clock;
    sLightLinker::Setting setting;
    for (uint32_t i = 0; i < 8; ++i) {
        setting.mPhase[i * 2] = int32_t(i * 3);
        setting.mPhase[i * 2 + 1] = 15;
    }
    linker.setCurrentSetting(&setting);
    clock.setTime(at(2000, 1, 1, 5));
    clock.move(); // no main system: the boundaries only
    EXPECT_EQ(clock.getBoundary(7).hour, 21);
    EXPECT_EQ(clock.getBoundary(7).minute, 15);
    expectTime(clock.getTime(), at(2000, 1, 1, 5), "no step without a main system");
    linker.setCurrentSetting(nullptr);

    KxPropertyList list;
    clock.registerProperties(&list);
    KxProperty* rate = list.find("mChangeRate");
    ASSERT_NE(rate, nullptr);
    EXPECT_FLOAT_EQ(rate->getF32(), 1.0f);
    ASSERT_NE(list.find("mStandardTime.sHour"), nullptr);
    EXPECT_EQ(list.find("mStandardTime.sHour")->getS32(), 5);
    KxProperty* start = list.find("Move Start");
    ASSERT_NE(start, nullptr);
    start->callEvent();
    EXPECT_TRUE(clock.isMoving());
}

} // namespace
