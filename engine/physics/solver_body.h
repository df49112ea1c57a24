#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace nPhysics {

// The solver's record of one body (indexed by body number): its pose,
// velocities per step, world inverse inertia and material. The integrator
// advances the same array.
struct alignas(16) SolverBody {
    KxVector4 mPosition;        // xyz world centre of mass
    KxQuaternion mOrientation;  // unit quaternion
    KxVector4 mLinearVelocity;  // xyz per step; w: i32 level
    KxVector4 mAngularVelocity; // xyz radians per step; w: u32 solver flags
    KxVector4 mInverseInertia[3];
    KxVector4 mMaterial; // restitution, static friction, kinetic friction; w inverse mass

    KxVector3 getPosition() const { return mPosition.getVector3(); }
    KxVector3 getLinearVelocity() const { return mLinearVelocity.getVector3(); }
    KxVector3 getAngularVelocity() const { return mAngularVelocity.getVector3(); }
    int32_t getLevel() const { return std::bit_cast<int32_t>(mLinearVelocity.w); }
    void setLevel(int32_t level) { mLinearVelocity.w = std::bit_cast<float>(level); }
    uint32_t getSolverFlags() const { return std::bit_cast<uint32_t>(mAngularVelocity.w); }
    void setSolverFlags(uint32_t flags) { mAngularVelocity.w = std::bit_cast<float>(flags); }
    bool isFixed() const { return (getSolverFlags() & kFixed) != 0; }
    float getInverseMass() const { return mMaterial.w; }

    // Solver flag bits.
    static constexpr uint32_t kFixed = 1u << 0;         // infinite mass: no kernel changes its delta
    static constexpr uint32_t kFrictionCurve = 1u << 2; // its contacts use the friction-curve kernels
    // A body of this level never becomes a sleep candidate.
    static constexpr int32_t kNeverSleepLevel = 127;
};

static_assert(sizeof(SolverBody) == 8 * 16);
static_assert(offsetof(SolverBody, mMaterial) == 7 * 16);

} // namespace nPhysics
