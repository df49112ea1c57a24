#include "game/game_systems/time_manager.h"

#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "game/game_systems/vyr_main.h"
#include "game/light/light_linker.h"

KX_DTI_DEFINE(sTimeManager, cSystem, 0, 0)

sTimeManager* sTimeManager::mpInstance = nullptr;

namespace {

constexpr int64_t kMicroPerSecond = 1000000;
constexpr int32_t kMinutesPerDay = 1440;
// Days of 400 calendar years: the calendar repeats after them.
constexpr int64_t kDaysPer400Years = 146097;
constexpr sTimeManager::HourMinute kDefaultBoundary[sTimeManager::kBoundaryCount] = {{6, 0},  {10, 0}, {12, 0}, {15, 0},
                                                                                     {17, 0}, {19, 0}, {21, 0}, {4, 0}};

class TimeLock {
public:
    explicit TimeLock(KxCriticalSection& section) : mSection(section) { mSection.enter(); }
    ~TimeLock() { mSection.leave(); }
    TimeLock(const TimeLock&) = delete;
    TimeLock& operator=(const TimeLock&) = delete;

private:
    KxCriticalSection& mSection;
};

// Keeps a field in [0, m) and gives the floor carry.
int64_t carryInto(int64_t sum, int64_t m, int32_t& value)
{
    if (sum < 0) {
        value = static_cast<int32_t>((sum - (m - 1)) % m + (m - 1));
        return (sum - (m - 1)) / m;
    }
    value = static_cast<int32_t>(sum % m);
    return sum / m;
}

bool within(int32_t t, int32_t a, int32_t b)
{
    if (b < a)
        return t >= a || t < b;
    return a <= t && t < b;
}

int32_t minutesOf(const sTimeManager::HourMinute& hm)
{
    return hm.hour * 60 + hm.minute;
}

cMainPause* gamePause()
{
    KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr;
    return main ? static_cast<sVyrMain*>(main) : nullptr;
}

} // namespace

sTimeManager::sTimeManager()
{
    mTimeLock.setEnabled(true);
    reset();
    mpInstance = this;
}

sTimeManager::~sTimeManager()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sTimeManager::reset()
{
    for (uint32_t i = 0; i < kBoundaryCount; ++i)
        mBoundary[i] = kDefaultBoundary[i];
    mStandardTime = Time();
    mChangeRate = 1.0f;
    mbEnableTimeLeap = false;
    mMoveRate = kDefaultMoveRate;
    mDstTime = Time();
    for (Alarm& alarm : mAlarm)
        alarm = Alarm();
    mFlags = 0;
}

void sTimeManager::registerProperties(KxPropertyList* list)
{
    cSystem::registerProperties(list);
    static const char* const kBoundaryNames[kBoundaryCount][2] = {
        {"Phase0Hour", "Phase0Minute"}, {"Phase0To1Hour", "Phase0To1Minute"},
        {"Phase1Hour", "Phase1Minute"}, {"Phase1To2Hour", "Phase1To2Minute"},
        {"Phase2Hour", "Phase2Minute"}, {"Phase2To3Hour", "Phase2To3Minute"},
        {"Phase3Hour", "Phase3Minute"}, {"Phase3To0Hour", "Phase3To0Minute"}};
    for (uint32_t i = 0; i < kBoundaryCount; ++i) {
        list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, kBoundaryNames[i][0], mBoundary[i].hour));
        list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, kBoundaryNames[i][1], mBoundary[i].minute));
    }
    auto addTime = [&](Time& time, const char* const(&names)[7]) {
        int32_t* fields[7] = {&time.sYear,   &time.sMonth,  &time.sDay,     &time.sHour,
                              &time.sMinute, &time.sSecond, &time.sMicroSec};
        for (uint32_t i = 0; i < 7; ++i)
            list->addProperty(KxProperty::member<KxProperty::TYPE_S32>(this, names[i], *fields[i]));
    };
    static const char* const kStandardNames[7] = {
        "mStandardTime.sYear",   "mStandardTime.sMonth",  "mStandardTime.sDay",     "mStandardTime.sHour",
        "mStandardTime.sMinute", "mStandardTime.sSecond", "mStandardTime.sMicroSec"};
    static const char* const kDstNames[7] = {"mDstTime.sYear",    "mDstTime.sMonth",  "mDstTime.sDay",
                                             "mDstTime.sHour",    "mDstTime.sMinute", "mDstTime.sSecond",
                                             "mDstTime.sMicroSec"};
    addTime(mStandardTime, kStandardNames);
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mChangeRate", mChangeRate));
    list->addProperty(KxProperty::member<KxProperty::TYPE_BOOL>(this, "mbEnableTimeLeap", mbEnableTimeLeap));
    list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mMoveRate", mMoveRate));
    addTime(mDstTime, kDstNames);
    list->addProperty(KxProperty::initEvent(this, KxProperty::TYPE_EVENT, "Move Start",
                                            KxProperty::eventFunction<&sTimeManager::onMoveStart>()));
}

void sTimeManager::setBoundary(uint32_t i, HourMinute value)
{
    if (i < kBoundaryCount)
        mBoundary[i] = value;
}

void sTimeManager::move()
{
    if (const sLightLinker* linker = sLightLinker::mpInstance) {
        if (const sLightLinker::Setting* setting = linker->getCurrentSetting()) {
            for (uint32_t i = 0; i < kBoundaryCount; ++i)
                mBoundary[i] = {setting->mPhase[i * 2], setting->mPhase[i * 2 + 1]};
        }
    }
    const sMain* main = sMain::mpInstance;
    if (!main || (main->getPause() && !main->isStepRequested()))
        return;
    if (const cMainPause* pause = gamePause(); pause && pause->isPauseGameLoop())
        return;
    advance(main->getFps(), main->getDeltaTime());
}

int32_t sTimeManager::stepMicroseconds(float fps, float deltaTime, float rate)
{
    // The floor of the float product: a tiny negative share is -1.
    const float product = 1.0f / fps * deltaTime * rate * 1000000.0f;
    const double step = std::floor(static_cast<double>(product));
    if (!(step > static_cast<double>(INT32_MIN)))
        return INT32_MIN;
    if (step > static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(step);
}

void sTimeManager::advance(float fps, float deltaTime)
{
    if (isMoving()) {
        const int32_t step = stepMicroseconds(fps, deltaTime, mMoveRate);
        const int32_t order = compareTime(mDstTime, mStandardTime);
        if (order == 0) {
            finishMove();
        } else if (order < 0) {
            addMicroseconds(-step);
            if (compareTime(mDstTime, mStandardTime) >= 0)
                finishMove();
        } else {
            addMicroseconds(step);
            if (compareTime(mDstTime, mStandardTime) <= 0)
                finishMove();
        }
    } else if (mbEnableTimeLeap) {
        addMicroseconds(stepMicroseconds(fps, deltaTime, mChangeRate));
    }
    for (Alarm& alarm : mAlarm) {
        if (!alarm.mActive || alarm.mMode != ALARM_STOP || compareTime(mStandardTime, alarm.mTime) < 0)
            continue;
        {
            TimeLock hold(mTimeLock);
            mStandardTime = alarm.mTime;
        }
        mbEnableTimeLeap = false;
        alarm = Alarm();
    }
}

void sTimeManager::addMicroseconds(int32_t microseconds)
{
    Delta delta;
    delta.microseconds = microseconds;
    addTime(delta);
}

void sTimeManager::setTime(const Time& time)
{
    TimeLock hold(mTimeLock);
    mStandardTime = time;
}

void sTimeManager::addTime(const Delta& delta)
{
    TimeLock hold(mTimeLock);
    mStandardTime = add(mStandardTime, delta);
}

void sTimeManager::moveTo(const Time& time, float rate)
{
    TimeLock hold(mTimeLock);
    mMoveRate = rate;
    mDstTime = time;
    mFlags |= FLAG_MOVING;
}

void sTimeManager::moveBy(const Delta& delta, float rate)
{
    TimeLock hold(mTimeLock);
    mMoveRate = rate;
    mDstTime = add(mStandardTime, delta);
    mFlags |= FLAG_MOVING;
}

void sTimeManager::finishMove()
{
    TimeLock hold(mTimeLock);
    mFlags &= ~uint32_t(FLAG_MOVING);
    mStandardTime = mDstTime;
    mMoveRate = kDefaultMoveRate;
    mDstTime = Time();
}

void sTimeManager::onMoveStart()
{
    if (isMoving())
        finishMove();
    else
        moveTo(mDstTime, mMoveRate);
}

bool sTimeManager::setAlarm(uint32_t index, int32_t mode, const Time& time)
{
    if (index >= kAlarmCount || mAlarm[index].mActive)
        return false;
    mAlarm[index].mActive = 1;
    mAlarm[index].mTime = time;
    mAlarm[index].mMode = mode;
    return true;
}

bool sTimeManager::cancelAlarm(uint32_t index)
{
    if (index >= kAlarmCount || !mAlarm[index].mActive)
        return false;
    mAlarm[index] = Alarm();
    return true;
}

bool sTimeManager::isAlarmDue(uint32_t index) const
{
    return index < kAlarmCount && mAlarm[index].mActive && mAlarm[index].mMode == ALARM_POLLED &&
           compareTime(mStandardTime, mAlarm[index].mTime) >= 0;
}

sTimeManager::Phase sTimeManager::getPhase()
{
    TimeLock hold(mTimeLock);
    const int32_t t = mStandardTime.sHour * 60 + mStandardTime.sMinute;
    int32_t b[kBoundaryCount];
    for (uint32_t i = 0; i < kBoundaryCount; ++i)
        b[i] = minutesOf(mBoundary[i]);
    for (int32_t p = 0; p < 4; ++p)
        if (within(t, b[p * 2], b[p * 2 + 1]))
            return {p, 1.0f};
    for (int32_t p = 0; p < 4; ++p) {
        const int32_t start = b[p * 2 + 1];
        int32_t end = b[(p * 2 + 2) % kBoundaryCount];
        if (!within(t, start, end))
            continue;
        int32_t at = t;
        if (end < start) {
            end += kMinutesPerDay;
            if (at < start)
                at += kMinutesPerDay;
        }
        return {4 + p, static_cast<float>(at - start) / static_cast<float>(end - start)};
    }
    return {0, 1.0f};
}

int32_t sTimeManager::getQuarter(int32_t hour, int32_t minute)
{
    const int32_t t = hour * 60 + minute;
    if (t >= 360 && t < 720)
        return 0;
    if (t >= 720 && t < 1080)
        return 1;
    if (t >= 0 && t < 360)
        return 3;
    return 2;
}

bool sTimeManager::isQuarter(int32_t n) const
{
    return getQuarter(mStandardTime.sHour, mStandardTime.sMinute) == n;
}

bool sTimeManager::isLeapYear(int32_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t sTimeManager::getDaysInMonth(int32_t year, int32_t month)
{
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && isLeapYear(year))
        return 29;
    return kDays[month - 1];
}

int32_t sTimeManager::compareTime(const Time& a, const Time& b)
{
    const int32_t fa[7] = {a.sYear, a.sMonth, a.sDay, a.sHour, a.sMinute, a.sSecond, a.sMicroSec};
    const int32_t fb[7] = {b.sYear, b.sMonth, b.sDay, b.sHour, b.sMinute, b.sSecond, b.sMicroSec};
    for (int i = 0; i < 7; ++i) {
        if (fa[i] < fb[i])
            return -1;
        if (fa[i] > fb[i])
            return 1;
    }
    return 0;
}

sTimeManager::Time sTimeManager::add(const Time& time, const Delta& delta)
{
    Time out = time;
    int64_t carry = carryInto(int64_t(time.sMicroSec) + delta.microseconds, kMicroPerSecond, out.sMicroSec);
    carry = carryInto(int64_t(time.sSecond) + delta.seconds + carry, 60, out.sSecond);
    carry = carryInto(int64_t(time.sMinute) + delta.minutes + carry, 60, out.sMinute);
    carry = carryInto(int64_t(time.sHour) + delta.hours + carry, 24, out.sHour);
    // A month outside 1-12 (a month of length 0) would never step on.
    int64_t year = time.sYear;
    int32_t month = 0;
    year += carryInto(int64_t(time.sMonth) - 1, 12, month);
    ++month;
    int64_t day = int64_t(time.sDay) + delta.days + carry;
    // Whole 400-year cycles first: the calendar repeats after them.
    if (day > kDaysPer400Years) {
        const int64_t cycles = (day - 1) / kDaysPer400Years;
        day -= cycles * kDaysPer400Years;
        year += cycles * 400;
    } else if (day < -kDaysPer400Years) {
        const int64_t cycles = -day / kDaysPer400Years;
        day += cycles * kDaysPer400Years;
        year -= cycles * 400;
    }
    while (day <= 0) {
        if (--month == 0) {
            month = 12;
            --year;
        }
        day += getDaysInMonth(static_cast<int32_t>(year), month);
    }
    while (day > getDaysInMonth(static_cast<int32_t>(year), month)) {
        day -= getDaysInMonth(static_cast<int32_t>(year), month);
        if (++month == 13) {
            month = 1;
            ++year;
        }
    }
    out.sYear = static_cast<int32_t>(year);
    out.sMonth = month;
    out.sDay = static_cast<int32_t>(day);
    return out;
}
