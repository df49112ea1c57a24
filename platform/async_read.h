#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

// One background read of a run of bytes at a file offset: the stand-in for
// an overlapped read. A worker thread reads while the owner goes on; the
// owner asks isBusy or waits. The destination and the descriptor must stay
// valid until wait has returned. One read at a time; the owner's thread
// alone calls start and wait.
class AsyncRead {
public:
    AsyncRead() = default;
    // Waits for a read still running.
    ~AsyncRead();
    AsyncRead(const AsyncRead&) = delete;
    AsyncRead& operator=(const AsyncRead&) = delete;

    // Starts the read; an earlier one is waited for first. False when no
    // worker could be started: nothing is read then.
    bool start(int fd, void* destination, uint32_t n, uint64_t offset);
    // True from start until the read has finished.
    bool isBusy() const { return mbRunning.load(std::memory_order_acquire); }
    // Waits for the read and returns the bytes it delivered (0 when none
    // was started); error receives its errno value, 0 when all arrived.
    uint32_t wait(uint32_t* error);

private:
    static void* run(void* self);

    unsigned long mThread = 0; // pthread_t
    bool mbStarted = false;
    std::atomic<bool> mbRunning{false};
    int mFd = -1;
    void* mpDestination = nullptr;
    uint32_t mCount = 0;
    uint64_t mOffset = 0;
    // Written by the worker, read after the join.
    uint32_t mDelivered = 0;
    uint32_t mError = 0;
};

} // namespace platform
