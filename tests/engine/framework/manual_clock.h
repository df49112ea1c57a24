#pragma once
#include <cstdint>

#include "platform/clock.h"

// A clock that moves only when told: by advance, by each sleep, and by a
// fixed step at every reading (so that busy waits end). One tick is a
// microsecond.
class ManualClock : public platform::Clock {
public:
    static constexpr int64_t kFrequency = 1000000;

    int64_t counter() override
    {
        mNow += mStepPerRead;
        return mNow;
    }
    int64_t frequency() override { return kFrequency; }
    void sleep(uint32_t milliseconds) override
    {
        mSleptMs += milliseconds;
        ++mSleeps;
        advanceMs(milliseconds);
    }

    void advanceUs(int64_t us) { mNow += us; }
    void advanceMs(double ms) { mNow += static_cast<int64_t>(ms * 1000.0); }
    void set(int64_t ticks) { mNow = ticks; }
    int64_t now() const { return mNow; }

    int64_t mStepPerRead = 1;
    uint64_t mSleptMs = 0;
    uint32_t mSleeps = 0;

private:
    int64_t mNow = 10 * kFrequency;
};
