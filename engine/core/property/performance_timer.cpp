#include "engine/core/property/performance_timer.h"

#include "platform/clock.h"

KX_DTI_DEFINE(KxPerformanceTimer, KxObject, 0, 0)

int64_t KxPerformanceTimer::now()
{
    return platform::performanceCounter();
}

uint32_t KxPerformanceTimer::nowMilliseconds()
{
    return platform::milliseconds();
}

void KxPerformanceTimer::start()
{
    const uint32_t now = nowMilliseconds();
    mCurrent = mPrevious = mStart = mMark = now;
    mDelta = 0;
}

void KxPerformanceTimer::advance(uint32_t milliseconds)
{
    mCurrent = milliseconds;
    mDelta = mCurrent - mPrevious;
    mPrevious = mCurrent;
}
