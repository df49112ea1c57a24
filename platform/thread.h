#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace platform {

// One operating-system thread that starts suspended: nothing runs until
// resume. Owned by one object, which must not be destroyed by the thread
// itself; the destructor waits for a started thread to end.
class Thread {
public:
    using Entry = uint32_t (*)(void* argument);

    // The exit code while the thread has not ended (never resumed included).
    static constexpr uint32_t kStillActive = 259;
    // The exit code when the system refused to start the thread.
    static constexpr uint32_t kStartFailed = 0xFFFFFFFF;

    // Stack sizes below the usual 1 MiB reservation are raised to it, as the
    // size only ever asked for the initially committed part. The name is
    // shown by debuggers (its first 15 bytes).
    Thread(Entry entry, void* argument, uint32_t stackSize, const char* name);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the thread; later calls do nothing. False when the system
    // refused: the thread then counts as ended with kStartFailed.
    bool resume();
    // kStillActive until the entry has returned, then its result.
    uint32_t exitCode() const;
    // Blocks until the thread has ended and gives its exit code. A thread
    // never resumed is waited for forever; never call it from the thread.
    uint32_t wait();
    // True on the thread itself.
    bool isCurrent() const;
    // A Win32-style priority (-15 idle ... 0 normal ... 15 time-critical),
    // mapped to the thread's nice value. Before resume it is kept and
    // applied at start. False when the system refuses (raising needs
    // privileges) or the thread has ended.
    bool setPriority(int priority);

    static void sleep(uint32_t milliseconds);

private:
    static void* start(void* self);
    static bool applyPriority(int tid, int priority);

    Entry mEntry;
    void* mpArgument;
    uint32_t mStackSize;
    char mName[16] = {};
    pthread_t mHandle{};

    // Guards every field below between the owner and the thread.
    mutable std::mutex mLock;
    std::condition_variable mEnded;
    bool mbStarted = false;
    bool mbEnded = false;
    uint32_t mExitCode = kStillActive;
    int mTid = 0;
    int mPriority = 0;
};

} // namespace platform
