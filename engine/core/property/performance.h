#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/core/property/performance_counter.h"

// Measures spans in seconds on the high-resolution counter; the renderer
// times its frames with one.
class KxPerformance : public KxObject {
    KX_DTI_DECLARE(KxPerformance)

public:
    // Ticks per second, read from the system on the first call only.
    static int64_t getFrequency();

    // Starts a span: the counter restarts (see KxPerformanceCounter::start),
    // elapsed 0, start and current time = the start count in seconds.
    void start(bool lap);
    void restart() { start(true); }
    // Reads the counter: current time in seconds and the elapsed time since
    // start.
    void measure();

    double getStartTime() const { return mStartTime; }
    double getCurrentTime() const { return mCurrentTime; }
    float getElapsedTime() const { return mElapsedTime; }
    const KxPerformanceCounter& getCounter() const { return mCounter; }
    double getSecondsPerTick() const { return mSecondsPerTick; }

private:
    double mStartTime = 0.0;
    double mCurrentTime = 0.0;
    float mElapsedTime = 0.0f;
    KxPerformanceCounter mCounter;
    double mSecondsPerTick = 0.0;
    int64_t mFrequency = 0;
};
