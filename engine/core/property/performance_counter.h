#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

// Raw ticks of the high-resolution counter between a start and the latest
// reading; the tick counter that KxPerformance converts to seconds.
class KxPerformanceCounter : public KxObject {
    KX_DTI_DECLARE(KxPerformanceCounter)

public:
    // Start and current count = now; elapsed 0; the lap counts = the start
    // count when lap is set, else 0.
    void start(bool lap);
    // Current count = the given reading; elapsed = current - start in the
    // low 32 bits.
    void update(int64_t count);

    int64_t getStartCount() const { return mStartCount; }
    int64_t getCurrentCount() const { return mCurrentCount; }
    uint32_t getElapsedTicks() const { return mElapsedTicks; }
    int64_t getLapCount(uint32_t index) const { return mLapCount[index & 1]; }

private:
    int64_t mStartCount = 0;
    int64_t mCurrentCount = 0;
    uint32_t mElapsedTicks = 0;
    int64_t mLapCount[2] = {};
};
