#pragma once
#include <atomic>
#include <cstdint>

namespace nDraw {

// A lock-free bump allocator over memory owned elsewhere: any thread takes
// bytes with one atomic add. A request succeeds only when its end stays
// strictly below the limit; a failed request still advances the counter,
// so every later request of the frame fails too. The owner rewinds it at
// the start of each recording.
class FrameMemory {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    void setLimit(uint32_t limit) { mLimit = limit; }
    uint32_t getLimit() const { return mLimit; }
    // The offset of amount free units from the start, or kNone.
    uint32_t take(uint32_t amount)
    {
        const uint64_t offset = mUsed.fetch_add(amount, std::memory_order_relaxed);
        if (offset + amount >= mLimit)
            return kNone;
        return static_cast<uint32_t>(offset);
    }
    // Units handed out (or asked for, past the limit).
    uint64_t getUsed() const { return mUsed.load(std::memory_order_relaxed); }
    void rewind(uint64_t used = 0) { mUsed.store(used, std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> mUsed{0};
    uint32_t mLimit = 0;
};

} // namespace nDraw
