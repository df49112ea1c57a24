#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

// A millisecond timer on the process's 32-bit millisecond clock; the sound
// engine keeps one per system. All spans are unsigned 32-bit differences,
// so they stay right across the clock's wrap.
class KxPerformanceTimer : public KxObject {
    KX_DTI_DECLARE(KxPerformanceTimer)

public:
    // The high-resolution counter (see KxPerformance::getFrequency).
    static int64_t now();
    // The 32-bit millisecond clock.
    static uint32_t nowMilliseconds();

    // Current, previous, start and mark = the clock; delta 0.
    void start();
    // Current = the given clock value; delta = current - previous; previous
    // = current.
    void advance(uint32_t milliseconds);
    void advance() { advance(nowMilliseconds()); }

    uint32_t getCurrent() const { return mCurrent; }
    uint32_t getPrevious() const { return mPrevious; }
    uint32_t getDelta() const { return mDelta; }
    uint32_t getStart() const { return mStart; }
    uint32_t getMark() const { return mMark; }
    void setMark(uint32_t milliseconds) { mMark = milliseconds; }

private:
    uint32_t mCurrent = 0;
    uint32_t mPrevious = 0;
    uint32_t mDelta = 0;
    uint32_t mStart = 0;
    uint32_t mMark = 0;
};
