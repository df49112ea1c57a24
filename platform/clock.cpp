#include "platform/clock.h"

#include <ctime>

#include "platform/thread.h"

namespace platform {

namespace {

constexpr int64_t kFrequency = 1000000000;

// The counter at start-up: read on first use, which the line after it
// makes happen during static initialisation.
int64_t startCounter()
{
    static const int64_t start = performanceCounter();
    return start;
}
[[maybe_unused]] const int64_t gStartCounterRead = startCounter();

class SystemClock final : public Clock {
public:
    int64_t counter() override { return performanceCounter(); }
    int64_t frequency() override { return kFrequency; }
    void sleep(uint32_t milliseconds) override { Thread::sleep(milliseconds); }
};

} // namespace

Clock& systemClock()
{
    static SystemClock clock;
    return clock;
}

int64_t performanceCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kFrequency + now.tv_nsec;
}

int64_t performanceFrequency()
{
    return kFrequency;
}

uint32_t milliseconds()
{
    return millisecondsBetween(startCounter(), performanceCounter());
}

uint32_t millisecondsBetween(int64_t fromCounter, int64_t toCounter)
{
    return static_cast<uint32_t>(static_cast<uint64_t>((toCounter - fromCounter) / (kFrequency / 1000)));
}

} // namespace platform
