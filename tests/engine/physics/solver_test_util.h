#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "engine/physics/contact_manifold.h"
#include "engine/physics/solver_records.h"

// Bodies, manifolds and comparisons shared by the solver tests.
namespace solver_test {

struct BodyDesc {
    KxVector3 position;
    float inverseMass = 1.0f;
    float inverseInertia = 1.0f; // diagonal
    KxVector3 linear;
    KxVector3 angular;
    KxVector4 material{1.0f, 0.5f, 0.2f, 0.0f}; // 1 + restitution, static, kinetic (w set from inverseMass)
    int32_t level = 0;
    uint32_t flags = 0;
};

inline nPhysics::SolverBody makeSolverBody(const BodyDesc& s)
{
    nPhysics::SolverBody b{};
    b.mPosition = KxVector4(s.position, 0.0f);
    b.mOrientation = KxQuaternion::IDENTITY;
    b.mLinearVelocity = KxVector4(s.linear, 0.0f);
    b.mAngularVelocity = KxVector4(s.angular, 0.0f);
    b.setLevel(s.level);
    b.setSolverFlags(s.flags);
    for (int i = 0; i < 3; ++i) {
        b.mInverseInertia[i] = KxVector4();
    }
    b.mInverseInertia[0].x = s.inverseInertia;
    b.mInverseInertia[1].y = s.inverseInertia;
    b.mInverseInertia[2].z = s.inverseInertia;
    b.mMaterial = KxVector4(s.material.getVector3(), s.inverseMass);
    return b;
}

// Fixed body: infinite mass, the fixed solver flag.
inline nPhysics::SolverBody makeFixedBody(const KxVector3& position = {})
{
    BodyDesc s;
    s.position = position;
    s.inverseMass = 0.0f;
    s.inverseInertia = 0.0f;
    s.flags = nPhysics::SolverBody::kFixed;
    return makeSolverBody(s);
}

// One manifold point given directly: arms, separation, the three row directions, impulses.
struct PointDesc {
    KxVector3 armA;
    KxVector3 armB;
    float separation = 0.0f;
    KxVector3 normal{0.0f, 1.0f, 0.0f};
    KxVector3 t1{1.0f, 0.0f, 0.0f};
    KxVector3 t2{0.0f, 0.0f, 1.0f};
    float impulse[3]{};
};

inline void setPoint(nPhysics::ContactManifold& m, uint32_t i, const PointDesc& p)
{
    m.mArmA[i] = KxVector4(p.armA, 0.0f);
    m.mArmB[i] = KxVector4(p.armB, 0.0f);
    m.mSeparation[i] = p.separation;
    const KxVector3 d[3] = {p.normal, p.t1, p.t2};
    for (int r = 0; r < 3; ++r) {
        m.mRows[i][r].mDirection = KxVector4(d[r], p.impulse[r]);
    }
}

inline bool sameBits(const KxVector4& a, const KxVector4& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A delta filled with a quiet NaN: any read that flows into a result shows.
inline nPhysics::VelocityDelta poisonedDelta()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {{nan, nan, nan, nan}, {nan, nan, nan, nan}};
}

inline void expectFinite(const nPhysics::VelocityDelta& d)
{
    for (const KxVector4* v : {&d.mLinear, &d.mAngular}) {
        EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z) && std::isfinite(v->w));
    }
}

} // namespace solver_test
