#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/wait.h"

namespace platform {

// A counting semaphore with a ceiling: every release adds to the count,
// every successful wait takes one. Owned by one object and must outlive
// every wait on it.
class Semaphore {
public:
    // The initial count is cut to the maximum; a maximum of 0 becomes 1.
    Semaphore(uint32_t initialCount, uint32_t maximumCount);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds count; false, adding nothing, when the count would pass the
    // maximum.
    bool release(uint32_t count = 1);
    // True when a count was taken within the timeout (0 polls).
    bool wait(uint32_t timeoutMs = kWaitInfinite);
    uint32_t getCount();
    uint32_t getMaximum() const { return mMaximum; }

private:
    // Guards mCount.
    std::mutex mLock;
    std::condition_variable mReleased;
    uint32_t mCount;
    const uint32_t mMaximum;
};

} // namespace platform
