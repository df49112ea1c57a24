#pragma once

#include <cstddef>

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
};

static_assert(sizeof(SolverBody) == 8 * 16);
static_assert(offsetof(SolverBody, mMaterial) == 7 * 16);

} // namespace nPhysics
