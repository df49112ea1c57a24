#pragma once

#include <bit>
#include <cstdint>

#include "engine/math/hermite_curve.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/solver_body.h"

namespace nPhysics {

struct BatchTable;
struct BodyFlags;
struct ContactManifold;
struct JointRecord;

// A body's velocity change gathered by the solver in one step (w lanes 0).
// The physics system clears it before preparation; the integrator adds it.
struct alignas(16) VelocityDelta {
    KxVector4 mLinear;
    KxVector4 mAngular;
};

// One contact or joint of a batch: its record index (manifold or joint
// record) and its two bodies.
struct SolverItem {
    uint32_t mRecordIndex = 0;
    uint16_t mBodyA = 0;
    uint16_t mBodyB = 0;
};

static_assert(sizeof(SolverItem) == 8);

// The solver's parameter block, filled by the physics system.
struct alignas(16) SolverParam {
    // Scales the inverse mass and inertia of the lower-level body of a pair of movable bodies.
    float mMassScale = 1.0f;
    // Bias velocity of a point: max(0, base − 0.3 × separation).
    float mContactBiasBase = 0.0f;
    float mUnused[2]{};
    // Friction multiplier of a friction-curve contact over its sliding ratio 0..1.
    alignas(16) KxHermiteCurve mFrictionCurve{};
    int32_t mIterations = 0; // solve sweeps per step
    float mStepTime = 0.0f;
    float mStepsPerSecond = 0.0f;
};

// Per-body motion limits and the sleep reference pose.
struct alignas(16) BodyMotionParam {
    // Maximum linear speed, maximum angular speed, linear and angular damping factors.
    KxVector4 mLimits;
    // xyz reference position; w i32 sleep counter.
    KxVector4 mReferencePosition;
    KxQuaternion mReferenceOrientation;

    int32_t getSleepCounter() const { return std::bit_cast<int32_t>(mReferencePosition.w); }
    void setSleepCounter(int32_t count) { mReferencePosition.w = std::bit_cast<float>(count); }
};

// Integration thresholds of one worker job; speeds and distances squared.
struct alignas(16) IntegrateParam {
    // Low linear factor, low linear threshold, low angular factor, low angular threshold.
    KxVector4 mLowSpeed;
    // Sleep linear threshold, sleep angular threshold, sleep distance, sleep orientation cosine.
    KxVector4 mSleep;
};

// Limits of the contact manifold update (fourth lane unused).
struct alignas(16) ManifoldThresholds {
    float mKeepSeparation = 0.0f; // a refreshed point further apart is dropped
    float mKeepDrift = 0.0f;      // largest squared tangential drift of a refreshed point
    float mMergeDistance = 0.0f;  // squared; a new point this close replaces a stored one
    float mUnused = 0.0f;
};

// Bits of the physics system's per-body flag word that the integrator reads and writes.
namespace BodyFlag {
inline constexpr uint32_t kNotIntegrated = (1u << 4) | (1u << 15) | (1u << 16) | (1u << 23);
inline constexpr uint32_t kSleepAllowed = 1u << 6;
inline constexpr uint32_t kNoDamping = 1u << 8; // no damping, no limits, never a sleep candidate
inline constexpr uint32_t kSleepCandidate = 1u << 24;
inline constexpr uint32_t kSleepCandidateExtra = 1u << 27; // cleared together with the candidate bit
} // namespace BodyFlag

// One worker's job record for a step: the arrays the kernels index and the
// parameter blocks they read.
struct alignas(16) SolverJob {
    SolverBody* mpBodies = nullptr;
    VelocityDelta* mpDeltas = nullptr;
    ContactManifold* mpManifolds = nullptr;
    JointRecord* mpJointRecords = nullptr;
    SolverParam mParam;
    IntegrateParam mIntegrate;
    ManifoldThresholds mThresholds;

    // The step's batches and this worker's place among the workers.
    const SolverItem* mpContacts = nullptr;
    const SolverItem* mpJoints = nullptr;
    const BatchTable* mpBatches = nullptr;
    uint32_t mWorker = 0;
    uint32_t mWorkerCount = 1;
    uint32_t mSetLimit = 0; // the batch builder's limit of sets
    // The bodies whose level and blocking marker this worker writes first.
    const uint32_t* mpBodyList = nullptr;
    uint32_t mBodyCount = 0;
    const int8_t* mpLevels = nullptr;
    const BodyFlags* mpFlags = nullptr;
};

} // namespace nPhysics
