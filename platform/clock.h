#pragma once
#include <cstdint>

namespace platform {

// The high-resolution counter: CLOCK_MONOTONIC in nanoseconds, so its
// frequency is 1e9 ticks per second.
int64_t performanceCounter();
int64_t performanceFrequency();

// Milliseconds since the process started, in 32 bits: wraps after about
// 49.7 days, so spans are taken as unsigned differences.
uint32_t milliseconds();
// The millisecond count between two counter values, wrapped to 32 bits.
uint32_t millisecondsBetween(int64_t fromCounter, int64_t toCounter);

// A monotonic counter with its frequency and a sleep, behind one interface
// so that timing code (the frame timer) can run on a clock a test moves.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t counter() = 0;
    // Counter ticks per second.
    virtual int64_t frequency() = 0;
    virtual void sleep(uint32_t milliseconds) = 0;
};

// The real clock: performanceCounter, performanceFrequency and a thread
// sleep. Lives for the whole run.
Clock& systemClock();

} // namespace platform
