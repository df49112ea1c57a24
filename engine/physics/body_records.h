#pragma once

#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

// The per-slot records of the physics system's parallel arrays, beside the
// current state (SolverBody) and the shape lists. A rigid-body handle points
// at its slot's record in each array.
namespace nPhysics {

// Position, orientation and the two velocities per step: the game-side copy
// of a body's state, and the layout of the previous state's halves.
struct alignas(16) StateRows {
    KxVector4 mPosition;
    KxQuaternion mOrientation{0.0f, 0.0f, 0.0f, 1.0f};
    KxVector4 mLinearVelocity;
    KxVector4 mAngularVelocity;
};

// The worker's state of the last step, then a spare half only the system uses.
struct alignas(16) PreviousState {
    StateRows mPrevious;
    StateRows mSpare;
};

// Pending forces and torques, {x, y, z per step; duration in steps}. A slot
// whose duration is 0 is free.
struct alignas(16) ForceSlots {
    static constexpr uint32_t kSlotCount = 4;
    KxVector4 mLinear[kSlotCount];
    KxVector4 mAngular[kSlotCount];
};

// Mass and contact parameters, damping and speed limits of a body.
struct alignas(16) BodyParam {
    KxVector4 mInverseInertia[3]; // body space
    float mRestitution = 0.0f;
    float mStaticFriction = 0.0f;
    float mKineticFriction = 0.0f;
    float mInverseMass = 0.0f;
    float mLinearSpeedLimit = 0.0f;  // per step
    float mAngularSpeedLimit = 0.0f; // radians per step
    float mLinearDamping = 0.0f;     // factor per step
    float mAngularDamping = 0.0f;
    uint32_t mSystemWords[3] = {};
    uint32_t mSleepCounter = 0; // steps the body has stayed slow
    // The sleep reference pose the step keeps.
    KxVector4 mReferencePosition;
    KxQuaternion mReferenceOrientation;
};

// The worker's flags, the game's copy and the requests the next pre-step
// applies: worker = (worker | set) & ~clear.
struct BodyFlags {
    uint32_t mWorker = 0;
    uint32_t mFront = 0;
    uint32_t mSet = 0;
    uint32_t mClear = 0;
    // The worker word as the last pre-step left it. Game threads read this
    // one: the step rewrites the worker word while they run.
    uint32_t mPublished = 0;

    // Applies the requests and publishes the result to the front word.
    void apply()
    {
        mWorker = (mWorker | mSet) & ~mClear;
        mFront = mPublished = mWorker;
        mSet = mClear = 0;
    }
};

// Pair filter words: word 0 the body's group, 1 and 5, 2 and 6, 3 and 7
// pairs written by the units.
struct FilterRecord {
    uint32_t mWords[8] = {};
};

// A body's contacts of the step: manifold numbers and the other slot of each.
struct ContactList {
    static constexpr uint32_t kCapacity = 16;
    uint32_t mManifolds[kCapacity] = {};
    uint16_t mOtherSlots[kCapacity] = {};
};

// Bits of the worker and front flag words.
namespace BodyBit {
inline constexpr uint32_t kStatic = 1u << 0;
inline constexpr uint32_t kAsleep = 1u << 4;
inline constexpr uint32_t kOutsideWorld = 1u << 5;
inline constexpr uint32_t kNoForce = 1u << 14;
inline constexpr uint32_t kImmovable = 1u << 15;  // never woken
inline constexpr uint32_t kImmovable2 = 1u << 16; // ragdoll bodies
inline constexpr uint32_t kDisabled = 1u << 23;
inline constexpr uint32_t kSleepCandidate = 1u << 24;
// Force commands to a body with any of these are dropped.
inline constexpr uint32_t kForceBlocked = kAsleep | kNoForce | kImmovable | kImmovable2 | kDisabled;
// Worker flags of the static material slots.
inline constexpr uint32_t kStaticSlot = kStatic | kImmovable | kImmovable2;
} // namespace BodyBit

} // namespace nPhysics
