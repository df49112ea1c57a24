#pragma once
#include <cstdint>

namespace platform {

// Keeps a second copy of the program from running: an exclusive lock on a
// lock file named after the program's main class, in one place per user
// whatever the temporary folder is: $XDG_RUNTIME_DIR when it is an absolute
// path, else the folder "kx-framework" below the user's state folder
// ($XDG_STATE_HOME or ~/.local/state), made when missing. The lock goes
// with the process, so a crashed instance never blocks the next start.
// Owned by the application object; one thread.
class InstanceGuard {
public:
    static constexpr uint32_t kMaxPath = 512;

    enum class Result : uint32_t {
        Acquired,
        Busy,     // another holder (this process or another) has the lock
        Unusable, // the lock folder or file cannot be made or locked
    };

    InstanceGuard() = default;
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Characters other than letters, digits, '_', '-' and '.' become '_' in
    // the file name. A held lock is released first. After Unusable,
    // getErrorNumber tells why (an errno value).
    Result acquire(const char* name);
    void release();
    bool isHeld() const { return mFd >= 0; }
    // The lock file of the last acquire; empty before, and when no folder
    // could be named.
    const char* getPath() const { return mPath; }
    int getErrorNumber() const { return mError; }

private:
    Result fail(int error);

    int mFd = -1;
    int mError = 0;
    char mPath[kMaxPath] = {};
};

} // namespace platform
