#pragma once
#include <atomic>
#include <cstdint>

// The program-wide table of registered threads: the physics system enters
// each worker thread it creates, and the collision world gives entry i the
// thread slot 24 + i. Entries are only added; a reader sees an entry once
// the count covers it.
class cRegisteredThreads {
public:
    static constexpr uint32_t kCapacity = 256;

    // Adds a thread id; false when the table is full.
    bool add(uint32_t threadId)
    {
        const uint32_t i = mCount.load(std::memory_order_relaxed);
        if (i >= kCapacity)
            return false;
        mIds[i].store(threadId, std::memory_order_relaxed);
        mCount.store(i + 1, std::memory_order_release);
        return true;
    }
    // The entry of a thread id, or -1.
    int32_t find(uint32_t threadId) const
    {
        const uint32_t count = mCount.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count; ++i) {
            if (mIds[i].load(std::memory_order_relaxed) == threadId)
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    uint32_t getCount() const { return mCount.load(std::memory_order_acquire); }
    // Empties the table; only while no registered thread runs.
    void clear() { mCount.store(0, std::memory_order_release); }

private:
    std::atomic<uint32_t> mIds[kCapacity] = {};
    std::atomic<uint32_t> mCount{0};
};

// Below both the physics system that fills it and the collision world that
// reads it.
inline cRegisteredThreads gRegisteredThreads;
