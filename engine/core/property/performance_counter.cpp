#include "engine/core/property/performance_counter.h"

#include "engine/core/property/performance_timer.h"

KX_DTI_DEFINE(KxPerformanceCounter, KxObject, 0, 0)

void KxPerformanceCounter::start(bool lap)
{
    mStartCount = KxPerformanceTimer::now();
    mCurrentCount = mStartCount;
    mElapsedTicks = 0;
    mLapCount[0] = mLapCount[1] = lap ? mStartCount : 0;
}

void KxPerformanceCounter::update(int64_t count)
{
    mCurrentCount = count;
    mElapsedTicks = static_cast<uint32_t>(static_cast<uint64_t>(count - mStartCount));
}
