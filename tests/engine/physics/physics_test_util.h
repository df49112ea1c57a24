#pragma once

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/solver_body.h"

// Poses and comparisons shared by the physics tests.
namespace physics_test {

inline constexpr float kTolerance = 1e-5f;
inline constexpr float kPi = 3.1415927f;
// The 3-degree limit margin and dead zone of the angular kinds.
inline constexpr float kMargin = 0.05235988f;
inline constexpr KxVector3 kX{1, 0, 0};
inline constexpr KxVector3 kY{0, 1, 0};
inline constexpr KxVector3 kZ{0, 0, 1};

// Rotation by angle (radians) about a unit axis.
inline KxQuaternion axisAngle(const KxVector3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

inline nPhysics::SolverBody makeBody(const KxVector3& position, const KxQuaternion& orientation,
                                     const KxVector3& linear = {}, const KxVector3& angular = {})
{
    nPhysics::SolverBody b{};
    b.mPosition = KxVector4(position, 0.0f);
    b.mOrientation = orientation;
    b.mLinearVelocity = KxVector4(linear, 0.0f);
    b.mAngularVelocity = KxVector4(angular, 0.0f);
    return b;
}

inline void expectNear(const KxVector3& actual, const KxVector3& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void expectFinite(const KxVector4& v)
{
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w));
}

// Uniformly random unit vectors and orientations from a fixed seed.
class RandomPoses {
public:
    explicit RandomPoses(unsigned seed) : mEngine(seed) {}

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mEngine); }
    KxVector3 vector(float range) { return {uniform(-range, range), uniform(-range, range), uniform(-range, range)}; }
    KxVector3 unitVector()
    {
        for (;;) {
            const KxVector3 v = vector(1.0f);
            const float len = v.length();
            if (len > 0.1f && len <= 1.0f)
                return v * (1.0f / len);
        }
    }
    KxQuaternion orientation() { return axisAngle(unitVector(), uniform(-3.1f, 3.1f)); }

private:
    std::mt19937 mEngine;
};

} // namespace physics_test

#include "engine/physics/constraint.h"
#include "engine/physics/joint_record.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

namespace physics_test {

// The two outputs of one row function call.
struct Rows {
    KxVector4 posErr;
    KxVector4 velTerm;
};

inline Rows runRows(nPhysics::Constraint::RowFunction fn, nPhysics::JointRecord& record, const nPhysics::SolverBody& a,
                    const nPhysics::SolverBody& b)
{
    Rows out;
    fn(record, a, b, out.posErr, out.velTerm);
    return out;
}

inline void expectBounds(const nPhysics::JointRow& row, float lower, float upper)
{
    EXPECT_NEAR(row.mLower, lower, kTolerance);
    EXPECT_NEAR(row.mUpper, upper, kTolerance);
}

// A physics system of a few bodies and records for one test, with rigid-body
// handles bound to its first solver bodies.
class PhysicsFixture : public ::testing::Test {
protected:
    static nPhysics::System::InitParam smallSystem()
    {
        nPhysics::System::InitParam p;
        p.mBodyCapacity = 4;
        p.mConstraintCapacity = 8;
        p.mMaterialCount = 2;
        return p;
    }

    // Places body i (its solver record) at a pose.
    void place(uint32_t i, const KxVector3& position, const KxQuaternion& orientation)
    {
        *mSystem.getSolverBody(i) = makeBody(position, orientation);
    }

    nPhysics::System mSystem{smallSystem()};
    nPhysics::RigidBody mBodies[4] = {nPhysics::RigidBody(0), nPhysics::RigidBody(1), nPhysics::RigidBody(2),
                                      nPhysics::RigidBody(3)};
};

} // namespace physics_test
