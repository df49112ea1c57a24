#include "engine/physics/step_barrier.h"

namespace nPhysics {

StepBarrier::StepBarrier() : mEvents{platform::Event(true, false), platform::Event(true, false)} {}

void StepBarrier::wait()
{
    const int16_t phase = mPhase.load(std::memory_order_acquire);
    if (mArrived.fetch_add(1, std::memory_order_acq_rel) + 1 == mParticipants.load(std::memory_order_relaxed)) {
        mArrived.exchange(0, std::memory_order_acq_rel);
        const int16_t next = static_cast<int16_t>(phase ^ 1);
        mPhase.store(next, std::memory_order_release);
        // Every thread has left the round that last used this event.
        mEvents[next].reset();
        mEvents[phase].set();
    }
    while (!mEvents[phase].wait()) {}
}

} // namespace nPhysics
