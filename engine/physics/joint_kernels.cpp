#include "engine/physics/joint_kernels.h"

#include <algorithm>

#include "engine/physics/constraint.h"
#include "engine/physics/kernel_variant.h"
#include "engine/physics/physics_math.h"

namespace nPhysics {

namespace {

using Fixed = FixedBody;

uint32_t rowCountOf(const JointRecord& record)
{
    return std::min(record.mItem.getRowCount(), JointRecord::kMaxRows);
}

// Writes both bodies' inverse inertia rows into the record: zero for a fixed
// body, the lower-level one scaled between movable bodies of different
// levels. Linear kinds keep the inverse mass in the first row's w lane;
// angular kinds keep the w lanes as the body record has them.
template <bool Linear, Fixed F>
void storeInertia(JointRecord& r, const SolverBody& a, const SolverBody& b, const SolverParam& param)
{
    for (int i = 0; i < 3; ++i) {
        r.mInverseInertiaA[i] = a.mInverseInertia[i];
        r.mInverseInertiaB[i] = b.mInverseInertia[i];
    }
    if constexpr (Linear) {
        r.mInverseInertiaA[0].w = a.getInverseMass();
        r.mInverseInertiaB[0].w = b.getInverseMass();
    }
    if constexpr (F == Fixed::A) {
        r.mInverseInertiaA[0] = r.mInverseInertiaA[1] = r.mInverseInertiaA[2] = KxVector4();
    } else if constexpr (F == Fixed::B) {
        r.mInverseInertiaB[0] = r.mInverseInertiaB[1] = r.mInverseInertiaB[2] = KxVector4();
    } else if (a.getLevel() != b.getLevel()) {
        KxVector4(&rows)[3] = a.getLevel() < b.getLevel() ? r.mInverseInertiaA : r.mInverseInertiaB;
        for (KxVector4& row : rows) {
            const float w = row.w;
            row = row * param.mMassScale;
            row.w = Linear ? w * param.mMassScale : w;
        }
    }
}

// The per-row directions of one body: linear rows act at the arm, angular rows on the rotation only.
template <bool Linear>
[[gnu::always_inline]] inline KxVector3 angularAxis(const KxVector3& arm, const KxVector3& axis)
{
    if constexpr (Linear) {
        return arm.cross(axis);
    } else {
        return axis;
    }
}

struct Arms {
    KxVector3 a;
    KxVector3 b;
};

template <bool Linear>
[[gnu::always_inline]] inline Arms armsOf(const JointRecord& r)
{
    if constexpr (Linear) {
        return {r.mParam[JointRecord::kArmAParam].getVector3(), r.mParam[JointRecord::kArmBParam].getVector3()};
    } else {
        return {};
    }
}

// Applies impulse change along row i's axis to the movable bodies' deltas.
template <bool Linear, Fixed F>
[[gnu::always_inline]] inline void applyRow(const JointRecord& r, const Arms& arms, const KxVector3& axis,
                                            float impulse, VelocityDelta& dA, VelocityDelta& dB)
{
    if constexpr (F != Fixed::A) {
        if constexpr (Linear) {
            addXyz(dA.mLinear, axis * (r.mInverseInertiaA[0].w * impulse));
        }
        addXyz(dA.mAngular, applyInverseInertia(r.mInverseInertiaA, angularAxis<Linear>(arms.a, axis)) * impulse);
    }
    if constexpr (F != Fixed::B) {
        if constexpr (Linear) {
            addXyz(dB.mLinear, axis * -(r.mInverseInertiaB[0].w * impulse));
        }
        addXyz(dB.mAngular, applyInverseInertia(r.mInverseInertiaB, angularAxis<Linear>(arms.b, axis)) * -impulse);
    }
}

template <bool Linear, Fixed F>
void prepareJoint(JointRecord& r, const SolverBody& a, const SolverBody& b, VelocityDelta& dA, VelocityDelta& dB,
                  const SolverParam& param)
{
    storeInertia<Linear, F>(r, a, b, param);
    const Constraint::RowFunction rowFunction = Constraint::getRowFunction(r.mItem.getKind());
    if (!rowFunction) {
        return; // kinds without kernels are never submitted
    }
    KxVector4 posErr;
    KxVector4 velTerm;
    rowFunction(r, a, b, posErr, velTerm);

    const uint32_t count = rowCountOf(r);
    const Arms arms = armsOf<Linear>(r);
    const float mA = Linear ? r.mInverseInertiaA[0].w : 0.0f;
    const float mB = Linear ? r.mInverseInertiaB[0].w : 0.0f;
    float k[JointRecord::kMaxRows]{};
    for (uint32_t i = 0; i < count; ++i) {
        const KxVector3 axis = r.mRows[i].getAxis();
        const KxVector3 cA = angularAxis<Linear>(arms.a, axis);
        const KxVector3 cB = angularAxis<Linear>(arms.b, axis);
        k[i] =
            cA.dot(applyInverseInertia(r.mInverseInertiaA, cA)) + cB.dot(applyInverseInertia(r.mInverseInertiaB, cB));
        applyRow<Linear, F>(r, arms, axis, r.mRows[i].mAxis.w, dA, dB);
    }
    const float err[4] = {posErr.x, posErr.y, posErr.z, posErr.w};
    const float vel[4] = {velTerm.x, velTerm.y, velTerm.z, velTerm.w};
    for (uint32_t i = 0; i < JointRecord::kMaxRows; ++i) {
        const float x = k[i] + mA + mB;
        const float effectiveMass = refineReciprocal(reciprocal(x), x);
        r.mRows[i].mEffectiveMass = effectiveMass;
        r.mRows[i].mTarget = (-(1.0f - r.mSoftness) * vel[i] - r.mErrorReduction * err[i]) * effectiveMass;
    }
}

template <bool Linear, Fixed F>
void solveJoint(JointRecord& r, VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam&)
{
    const uint32_t count = rowCountOf(r);
    // Working copies; a fixed body's delta is neither read nor written.
    VelocityDelta dA{};
    VelocityDelta dB{};
    if constexpr (F != Fixed::A) {
        dA = deltaA;
    }
    if constexpr (F != Fixed::B) {
        dB = deltaB;
    }
    const Arms arms = armsOf<Linear>(r);
    for (uint32_t i = 0; i < count; ++i) {
        JointRow& row = r.mRows[i];
        const KxVector3 axis = row.getAxis();
        KxVector3 velocityA;
        KxVector3 velocityB;
        if constexpr (Linear) {
            velocityA = dA.mLinear.getVector3() + dA.mAngular.getVector3().cross(arms.a);
            velocityB = dB.mLinear.getVector3() + dB.mAngular.getVector3().cross(arms.b);
        } else {
            velocityA = dA.mAngular.getVector3();
            velocityB = dB.mAngular.getVector3();
        }
        float jv;
        if constexpr (F == Fixed::B) {
            jv = axis.dot(velocityA);
        } else if constexpr (F == Fixed::A) {
            jv = -axis.dot(velocityB);
        } else {
            jv = axis.dot(velocityA - velocityB);
        }
        const float impulse =
            std::min(std::max(row.mAxis.w + row.mTarget - row.mEffectiveMass * jv, row.mLower), row.mUpper);
        const float change = impulse - row.mAxis.w;
        row.mAxis.w = impulse;
        applyRow<Linear, F>(r, arms, axis, change, dA, dB);
    }
    if constexpr (F != Fixed::A) {
        deltaA = dA;
    }
    if constexpr (F != Fixed::B) {
        deltaB = dB;
    }
}

} // namespace

void prepareJointLinear(JointRecord& r, const SolverBody& a, const SolverBody& b, VelocityDelta& dA, VelocityDelta& dB,
                        const SolverParam& p)
{
    prepareJoint<true, Fixed::NONE>(r, a, b, dA, dB, p);
}
void prepareJointLinearFixedB(JointRecord& r, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                              VelocityDelta& dB, const SolverParam& p)
{
    prepareJoint<true, Fixed::B>(r, a, b, dA, dB, p);
}
void prepareJointLinearFixedA(JointRecord& r, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                              VelocityDelta& dB, const SolverParam& p)
{
    prepareJoint<true, Fixed::A>(r, a, b, dA, dB, p);
}
void prepareJointAngular(JointRecord& r, const SolverBody& a, const SolverBody& b, VelocityDelta& dA, VelocityDelta& dB,
                         const SolverParam& p)
{
    prepareJoint<false, Fixed::NONE>(r, a, b, dA, dB, p);
}
void prepareJointAngularFixedB(JointRecord& r, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                               VelocityDelta& dB, const SolverParam& p)
{
    prepareJoint<false, Fixed::B>(r, a, b, dA, dB, p);
}
void prepareJointAngularFixedA(JointRecord& r, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                               VelocityDelta& dB, const SolverParam& p)
{
    prepareJoint<false, Fixed::A>(r, a, b, dA, dB, p);
}

void solveJointLinear(JointRecord& r, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveJoint<true, Fixed::NONE>(r, dA, dB, p);
}
void solveJointLinearFixedB(JointRecord& r, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveJoint<true, Fixed::B>(r, dA, dB, p);
}
void solveJointLinearFixedA(JointRecord& r, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveJoint<true, Fixed::A>(r, dA, dB, p);
}
void solveJointAngular(JointRecord& r, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveJoint<false, Fixed::NONE>(r, dA, dB, p);
}
void solveJointAngularFixedB(JointRecord& r, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveJoint<false, Fixed::B>(r, dA, dB, p);
}
void solveJointAngularFixedA(JointRecord& r, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveJoint<false, Fixed::A>(r, dA, dB, p);
}

} // namespace nPhysics
