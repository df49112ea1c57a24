#pragma once
#include <atomic>
#include <thread>

#include "platform/critical_section.h"

// The conditional lock that every system object carries: it locks only
// while its own flag or the global lock switch is on. Owners change their
// flag only while no thread holds or waits for the lock; the global switch
// may flip while a thread is inside, so leave unlocks only what this thread
// actually locked.
class KxCriticalSection {
public:
    void enter();
    void leave();

    void setEnabled(bool on) { mbEnabled = on; }
    bool isEnabled() const { return mbEnabled; }

    // The global lock switch.
    static void setGlobalSwitch(bool on);
    static bool getGlobalSwitch();

private:
    platform::CriticalSection mSection;
    // The thread holding mSection and how often it entered; the depth is
    // touched only by that thread.
    std::atomic<std::thread::id> mOwner{};
    unsigned mDepth = 0;
    bool mbEnabled = false;
};
