#pragma once
#include <mutex>

namespace platform {

// A recursive lock: the owning thread may enter again, as the engine's
// locks have always allowed.
class CriticalSection {
public:
    void enter() { mMutex.lock(); }
    bool tryEnter() { return mMutex.try_lock(); }
    void leave() { mMutex.unlock(); }

private:
    std::recursive_mutex mMutex;
};

} // namespace platform
