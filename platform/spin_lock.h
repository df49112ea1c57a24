#pragma once
#include <atomic>
#include <thread>

namespace platform {

// A lock for short sections that never re-enter it: it spins on a
// cache-local read and, when the holder takes long (say it was preempted),
// yields its time slice between tries. Leaving is one plain store.
class SpinLock {
public:
    void enter()
    {
        for (int spin = 0;; ++spin) {
            if (!mHeld.exchange(true, std::memory_order_acquire))
                return;
            while (mHeld.load(std::memory_order_relaxed)) {
                if (++spin < kSpinLimit)
                    pause();
                else
                    std::this_thread::yield();
            }
        }
    }
    void leave() { mHeld.store(false, std::memory_order_release); }

private:
    static constexpr int kSpinLimit = 64;

    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<bool> mHeld{false};
};

} // namespace platform
