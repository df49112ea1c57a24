#include "engine/core/property/performance.h"

#include <atomic>

#include "engine/core/property/performance_timer.h"
#include "platform/clock.h"

KX_DTI_DEFINE(KxPerformance, KxObject, 0, 0)

namespace {

// 0 until first read; racing first reads store the same value.
std::atomic<int64_t> gFrequency{0};

} // namespace

int64_t KxPerformance::getFrequency()
{
    int64_t frequency = gFrequency.load(std::memory_order_relaxed);
    if (frequency == 0) {
        frequency = platform::performanceFrequency();
        gFrequency.store(frequency, std::memory_order_relaxed);
    }
    return frequency;
}

void KxPerformance::start(bool lap)
{
    mFrequency = getFrequency();
    mSecondsPerTick = 1.0 / static_cast<double>(mFrequency);
    mCounter.start(lap);
    mElapsedTime = 0.0f;
    mStartTime = static_cast<double>(mCounter.getStartCount()) * mSecondsPerTick;
    mCurrentTime = mStartTime;
}

void KxPerformance::measure()
{
    mCounter.update(KxPerformanceTimer::now());
    mCurrentTime = static_cast<double>(mCounter.getCurrentCount()) * mSecondsPerTick;
    mElapsedTime = static_cast<float>(mCurrentTime - mStartTime);
}
