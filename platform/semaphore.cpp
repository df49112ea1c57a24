#include "platform/semaphore.h"

#include <algorithm>

namespace platform {

Semaphore::Semaphore(uint32_t initialCount, uint32_t maximumCount) : mMaximum(std::max(maximumCount, 1u))
{
    mCount = std::min(initialCount, mMaximum);
}

bool Semaphore::release(uint32_t count)
{
    // Notified under the lock: a waiter may destroy the semaphore as soon
    // as its wait returns.
    std::lock_guard<std::mutex> guard(mLock);
    if (count > mMaximum - mCount)
        return false;
    mCount += count;
    if (count == 1)
        mReleased.notify_one();
    else
        mReleased.notify_all();
    return true;
}

bool Semaphore::wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(mLock);
    auto available = [this] { return mCount > 0; };
    if (timeoutMs == kWaitInfinite)
        mReleased.wait(guard, available);
    else if (!mReleased.wait_until(guard, waitDeadline(timeoutMs), available))
        return false;
    --mCount;
    return true;
}

uint32_t Semaphore::getCount()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCount;
}

} // namespace platform
