#pragma once

#include <cstdint>

#include "engine/physics/body_records.h"
#include "engine/physics/contact_point.h"
#include "engine/physics/shape.h"
#include "engine/physics/shape_list.h"

namespace nPhysics {

// A query volume that takes part in the broad phase and reports the bodies
// it overlaps. Game code owns it and hands it to the physics system through
// the per-thread phantom queues; a shape change waits in the pending shape
// until the next pre-step, so the worker never sees it mid-step.
class RigidBody;

class Phantom {
public:
    using Function = void (*)(void* userData);
    using ReportFunction = void (*)(void* userData, RigidBody* body, const ContactPoint& contact);

    // Flag bit: the phantom lives for mRemainingSteps more steps.
    static constexpr uint32_t kLimitedLifetime = 1u << 0;

    // Takes the pending shape when an update is pending (pre-step).
    void applyPending();
    // Stores the shape for the next pre-step.
    void setPendingShape(const Shape& shape);
    // The shape's box; a zero box without a shape.
    Shape::Box getBox() const { return Shape::getBox(mShape); }
    // Tells the owner the step is about to use the phantom.
    void notifyUpdate();
    // Whether overlaps are worth a contact: user data, a report function and a shape.
    bool canReport() const;
    // The deepest contact of the shape (first) against the body's world
    // shapes (second); the distance starts at 1000, so a result at or above
    // 0 means no contact. Row 1's w carries the body shape's material in its
    // high 16 bits.
    ContactPoint closestContact(const ShapeList& body) const;
    void report(RigidBody* body, const ContactPoint& contact) const;
    // Counts a limited lifetime down (leaving the broad phase when it runs
    // out) and tells the owner.
    void tick();

    FilterRecord mFilter;
    Shape mShape;
    Shape mPendingShape;
    void* mpUserData = nullptr;
    Function mpUpdate = nullptr;
    ReportFunction mpReport = nullptr;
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
