#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/wait.h"

namespace platform {

// A signal one thread gives and others wait for. An auto-reset event lets
// one successful wait through and then is clear again; a manual-reset event
// stays signalled, letting every waiter through, until reset. Owned by one
// object and must outlive every wait on it.
class Event {
public:
    // The most events one waitAll takes.
    static constexpr uint32_t kMaxWaitCount = 64;

    explicit Event(bool manualReset = false, bool initiallySignalled = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // True when the event was signalled within the timeout (0 polls).
    bool wait(uint32_t timeoutMs = kWaitInfinite);

    // True once every event is signalled at the same moment; the auto-reset
    // ones are then cleared together, so a wait that times out takes no
    // signal from any of them. An empty set succeeds at once; more than
    // kMaxWaitCount events, a null entry or an event listed twice fails.
    static bool waitAll(std::span<Event* const> events, uint32_t timeoutMs = kWaitInfinite);

private:
    // True, taking the signal of an auto-reset event, when signalled.
    // mLock must be held.
    bool takeLocked();

    // Guards mbSignalled.
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mbSignalled;
    const bool mbManualReset;
};

} // namespace platform
