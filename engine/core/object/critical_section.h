#pragma once
#include "platform/critical_section.h"

// The conditional lock that every system object carries: it locks only
// while its own flag or the global lock switch is on. Owners change their
// flag only while no thread holds or waits for the lock.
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
    bool mbEnabled = false;
};
