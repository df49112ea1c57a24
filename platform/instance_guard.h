#pragma once
#include <cstdint>

namespace platform {

// Keeps a second copy of the program from running: an exclusive lock on a
// lock file named after the program's main class, in the user's runtime
// folder ($XDG_RUNTIME_DIR when it is an absolute path, else the system's
// temporary folder with the user id in the file name). The lock goes with
// the process, so a crashed instance never blocks the next start. Owned by
// the application object; one thread.
class InstanceGuard {
public:
    static constexpr uint32_t kMaxPath = 512;

    InstanceGuard() = default;
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this guard now holds the lock for the name; false when
    // another holder (this process or another) has it, or the lock file
    // cannot be made. Characters other than letters, digits, '_', '-' and
    // '.' become '_' in the file name. A held lock is released first.
    bool acquire(const char* name);
    void release();
    bool isHeld() const { return mFd >= 0; }
    // The lock file of the last acquire; empty before.
    const char* getPath() const { return mPath; }

private:
    int mFd = -1;
    char mPath[kMaxPath] = {};
};

} // namespace platform
