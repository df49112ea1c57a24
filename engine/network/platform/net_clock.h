#pragma once
#include <atomic>
#include <cstdint>

#include <mutex>

// The network layer's time: a 64-bit millisecond count advanced from a
// 32-bit millisecond reading once per frame, so every network object sees
// one time per frame. A wrap of the reading is absorbed by unsigned
// subtraction. The reading and the layer's waits are injectable.
class KxNetClock {
public:
    using Source = uint32_t (*)(void* user);
    using Sleeper = void (*)(void* user, uint32_t milliseconds);

    // The layer's one clock.
    static KxNetClock& instance();

    // Adds the reading's advance since the last update (under the lock).
    void update();
    // The count as of the last update.
    uint64_t now() const { return mNow.load(std::memory_order_acquire); }

    // The reading behind update; null restores the process's millisecond
    // counter. The last reading restarts from the new source, so the count
    // does not jump.
    void setSource(Source source, void* user);
    // The wait used by objects that pump until their tasks end (17 ms
    // steps); null restores a thread sleep.
    void setSleeper(Sleeper sleeper, void* user);
    void sleep(uint32_t milliseconds);

    // Test start: the count back to 0 with the given source.
    void reset(Source source, void* user);

private:
    KxNetClock();
    uint32_t read() const;

    // Guards the last reading and the sources.
    std::mutex mLock;
    std::atomic<uint64_t> mNow{0};
    uint32_t mLast = 0;
    Source mpSource = nullptr;
    void* mpSourceUser = nullptr;
    Sleeper mpSleeper = nullptr;
    void* mpSleeperUser = nullptr;
};

// How long an owner waits between pumps while its tasks finish.
constexpr uint32_t kNetPumpSleepMs = 17;
