#pragma once

#include <cstdint>

#include "engine/physics/body_records.h"
#include "engine/physics/shape.h"

namespace nPhysics {

// A query volume that takes part in the broad phase and reports the bodies
// it overlaps. Game code owns it and hands it to the physics system through
// the per-thread phantom queues; a shape change waits in the pending shape
// until the next pre-step, so the worker never sees it mid-step.
class Phantom {
public:
    using Function = void (*)(void* userData);

    // Flag bit: the phantom lives for mRemainingSteps more steps.
    static constexpr uint32_t kLimitedLifetime = 1u << 0;

    // Takes the pending shape when an update is pending (pre-step).
    void applyPending();
    // Stores the shape for the next pre-step.
    void setPendingShape(const Shape& shape);

    FilterRecord mFilter;
    Shape mShape;
    Shape mPendingShape;
    void* mpUserData = nullptr;
    Function mpUpdate = nullptr;
    Function mpTick = nullptr;
    uint32_t mRemainingSteps = 0;
    uint32_t mFlags = 0;
    uint8_t mPendingUpdate = 0;
    uint8_t mActive = 0;

    // Links of the system's phantom list and queues; owned by the system.
    Phantom* mpNext = nullptr;
    Phantom* mpPrev = nullptr;
    Phantom* mpNextAdded = nullptr;
    Phantom* mpNextRemoved = nullptr;
    bool mbListed = false;
    bool mbAddQueued = false;
    bool mbRemovalQueued = false;
};

} // namespace nPhysics
