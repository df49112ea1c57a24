#pragma once

#include <atomic>
#include <cstdint>

#include "platform/event.h"

namespace nPhysics {

// The meeting point of the physics threads inside one parallel job: nobody
// passes until all participants have arrived. Two manual-reset events
// alternate, so the next round may start before every thread has left the
// last one. Owned by the physics system.
class StepBarrier {
public:
    StepBarrier();
    StepBarrier(const StepBarrier&) = delete;
    StepBarrier& operator=(const StepBarrier&) = delete;

    // Only between rounds, while nobody waits.
    void setParticipants(uint32_t count)
    {
        mParticipants.store(static_cast<int16_t>(count), std::memory_order_relaxed);
    }
    uint32_t getParticipants() const { return static_cast<uint32_t>(mParticipants.load(std::memory_order_relaxed)); }
    // Blocks until the last participant of this round arrives.
    void wait();

private:
    std::atomic<int16_t> mPhase{0};
    std::atomic<int16_t> mParticipants{1};
    std::atomic<int32_t> mArrived{0};
    platform::Event mEvents[2];
};

} // namespace nPhysics
