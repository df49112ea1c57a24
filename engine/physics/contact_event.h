#pragma once

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/solver_body.h"

namespace nPhysics {

struct ContactManifold;

// What a body's contact listener is told about one contact: the pair, its
// manifold, both owners and a snapshot of both bodies' motion. Built on the
// caller's stack; the caller fills the four header fields.
struct alignas(16) ContactEvent {
    const void* mpPair = nullptr;
    const ContactManifold* mpManifold = nullptr;
    void* mpOwnerA = nullptr;
    void* mpOwnerB = nullptr; // null when B has none
    KxVector4 mPositionA;
    KxVector4 mPositionB;
    KxQuaternion mOrientationA;
    KxQuaternion mOrientationB;
    KxVector4 mLinearVelocityA;
    KxVector4 mLinearVelocityB;
    KxVector4 mAngularVelocityA;
    KxVector4 mAngularVelocityB;

    ContactEvent() = default;
    ContactEvent(const SolverBody& stateA, const SolverBody& stateB) { set(stateA, stateB); }
    // The eight snapshot vectors; w lanes of positions and velocities 0.
    void set(const SolverBody& stateA, const SolverBody& stateB);
};

} // namespace nPhysics
