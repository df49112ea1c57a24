#include "engine/physics/contact_kernels.h"

#include <algorithm>
#include <cmath>

#include "engine/math/simd4.h"
#include "engine/physics/kernel_variant.h"
#include "engine/physics/physics_math.h"

namespace nPhysics {

namespace {

using Fixed = FixedBody;

constexpr float kBiasFactor = 0.3f;
// Above this squared tangential speed at the mean point a friction-curve contact counts its sliding.
constexpr float kCurveSlideThreshold = 1.0f;

// Mass and inertia of both bodies for one item: a fixed body's are zero, and
// between movable bodies of different levels the lower one's are scaled.
struct PairMass {
    float mA;
    float mB;
    KxVector4 inertiaA[3];
    KxVector4 inertiaB[3];
};

template <Fixed F>
PairMass loadPairMass(const SolverBody& a, const SolverBody& b, const SolverParam& param)
{
    PairMass m{a.getInverseMass(),
               b.getInverseMass(),
               {a.mInverseInertia[0], a.mInverseInertia[1], a.mInverseInertia[2]},
               {b.mInverseInertia[0], b.mInverseInertia[1], b.mInverseInertia[2]}};
    if constexpr (F == Fixed::A) {
        m.mA = 0.0f;
        m.inertiaA[0] = m.inertiaA[1] = m.inertiaA[2] = KxVector4();
    } else if constexpr (F == Fixed::B) {
        m.mB = 0.0f;
        m.inertiaB[0] = m.inertiaB[1] = m.inertiaB[2] = KxVector4();
    } else if (a.getLevel() != b.getLevel()) {
        const float s = param.mMassScale;
        float& mass = a.getLevel() < b.getLevel() ? m.mA : m.mB;
        KxVector4(&rows)[3] = a.getLevel() < b.getLevel() ? m.inertiaA : m.inertiaB;
        mass *= s;
        for (KxVector4& row : rows) {
            row = row * s;
        }
    }
    return m;
}

[[gnu::always_inline]] inline KxVector3 pointVelocity(const SolverBody& body, const KxVector3& arm)
{
    return body.getLinearVelocity() + body.getAngularVelocity().cross(arm);
}

// The friction coefficient of a friction-curve contact from how much its mean point slides rather than rolls.
float curveFriction(const ContactManifold& m, uint32_t count, const SolverBody& a, const SolverBody& b, float staticMu,
                    const SolverParam& param)
{
    if (count == 0) {
        return staticMu;
    }
    KxVector3 armA;
    KxVector3 armB;
    KxVector3 normal;
    for (uint32_t i = 0; i < count; ++i) {
        armA += m.mArmA[i].getVector3();
        armB += m.mArmB[i].getVector3();
        normal += m.mRows[i][ROW_NORMAL].mDirection.getVector3();
    }
    const float inv = 1.0f / static_cast<float>(count);
    armA *= inv;
    armB *= inv;
    normal = normalizeRefined(normal);
    const KxVector3 w = pointVelocity(a, armA) - pointVelocity(b, armB);
    const KxVector3 u = w - normal * w.dot(normal);
    const float u2 = u.lengthSq();
    if (!(u2 > kCurveSlideThreshold)) {
        return staticMu;
    }
    const KxVector3 linear = a.getLinearVelocity() - b.getLinearVelocity();
    const KxVector3 g = linear - normal * linear.dot(normal);
    const float denominator = std::max(u2, g.lengthSq());
    const float ratio = std::sqrt(u2 * refineReciprocal(reciprocal(denominator), denominator));
    return staticMu * 2.0f * param.mFrictionCurve.evaluate(ratio);
}

// The four velocity changes of an item in lane registers for one sweep; a
// fixed body's stay zero and are neither loaded nor stored.
template <Fixed F>
struct DeltaLanes {
    using S = KxSimd4;
    S::F4 vA = S::splat(0.0f);
    S::F4 wA = S::splat(0.0f);
    S::F4 vB = S::splat(0.0f);
    S::F4 wB = S::splat(0.0f);

    DeltaLanes(const VelocityDelta& a, const VelocityDelta& b)
    {
        if constexpr (F != Fixed::A) {
            vA = S::loadF(&a.mLinear.x);
            wA = S::loadF(&a.mAngular.x);
        }
        if constexpr (F != Fixed::B) {
            vB = S::loadF(&b.mLinear.x);
            wB = S::loadF(&b.mAngular.x);
        }
    }
    // The w lanes pick up products of the rows' w lanes on the way: written back as 0.
    void store(VelocityDelta& a, VelocityDelta& b) const
    {
        if constexpr (F != Fixed::A) {
            S::storeF(&a.mLinear.x, S::clearW(vA));
            S::storeF(&a.mAngular.x, S::clearW(wA));
        }
        if constexpr (F != Fixed::B) {
            S::storeF(&b.mLinear.x, S::clearW(vB));
            S::storeF(&b.mAngular.x, S::clearW(wB));
        }
    }
    // Velocity change along d at the point as the item's bodies see it:
    // d·(vA − vB) + (rA × d)·ωA − (rB × d)·ωB, the arms' crosses taken off the
    // chain of dependent updates.
    float along(S::F4 d, S::F4 rA, S::F4 rB) const
    {
        if constexpr (F == Fixed::B) {
            return S::dot3(S::add(S::mul(d, vA), S::mul(S::cross(rA, d), wA)), S::splat(1.0f));
        } else if constexpr (F == Fixed::A) {
            return -S::dot3(S::add(S::mul(d, vB), S::mul(S::cross(rB, d), wB)), S::splat(1.0f));
        } else {
            const S::F4 linear = S::mul(d, S::sub(vA, vB));
            const S::F4 angular = S::sub(S::mul(S::cross(rA, d), wA), S::mul(S::cross(rB, d), wB));
            return S::dot3(S::add(linear, angular), S::splat(1.0f));
        }
    }
    // d and the responses are the row's as loaded before its impulse was
    // rewritten (reloading a vector right after a store into it would stall).
    void apply(S::F4 d, S::F4 responseA, S::F4 responseB, float mA, float mB, float impulse)
    {
        const S::F4 change = S::splat(impulse);
        if constexpr (F != Fixed::A) {
            vA = S::add(vA, S::mul(d, S::splat(mA * impulse)));
            wA = S::add(wA, S::mul(responseA, change));
        }
        if constexpr (F != Fixed::B) {
            vB = S::sub(vB, S::mul(d, S::splat(mB * impulse)));
            wB = S::sub(wB, S::mul(responseB, change));
        }
    }
};

template <bool Curve, Fixed F>
void prepareContact(ContactManifold& m, const SolverBody& a, const SolverBody& b, VelocityDelta& dA, VelocityDelta& dB,
                    const SolverParam& param)
{
    const uint32_t count = m.getPointCount();
    for (uint32_t i = 1; i < count; ++i) {
        KxSimd4::prefetch(&m.mRows[i][0]);
    }
    const PairMass pm = loadPairMass<F>(a, b, param);
    const KxVector4 x{a.mMaterial.x * b.mMaterial.x, a.mMaterial.y * b.mMaterial.y, a.mMaterial.z * b.mMaterial.z,
                      0.0f};
    // √x: exact for the plain kind, x·(refined 1/√x) for the friction-curve kind.
    auto root = [](float v) {
        if constexpr (Curve) {
            return v * refineReciprocalSqrt(reciprocalSqrt(v), v);
        } else {
            return std::sqrt(v);
        }
    };
    const KxVector3 material{root(x.x), root(x.y), root(x.z)};
    const float restitution = material.x;
    float mu;
    if constexpr (Curve) {
        mu = curveFriction(m, count, a, b, material.y, param);
        m.mFrictionBounds = {mu, mu, mu, mu};
    } else {
        mu = m.getSlidingMask() != 0 ? material.z : material.y;
        m.mFrictionBounds = {mu, -mu, mu, -mu};
    }
    m.mMass.z = pm.mA;
    m.mMass.w = pm.mB;

    using S = KxSimd4;
    DeltaLanes<F> lanes(dA, dB);

    for (uint32_t i = 0; i < count; ++i) {
        const KxVector3 rA = m.mArmA[i].getVector3();
        const KxVector3 rB = m.mArmB[i].getVector3();
        const KxVector3 v = pointVelocity(a, rA) - pointVelocity(b, rB);
        const float bias = std::max(0.0f, param.mContactBiasBase - kBiasFactor * m.mSeparation[i]);
        for (uint32_t r = 0; r < ROW_COUNT; ++r) {
            ContactRow& row = m.mRows[i][r];
            const KxVector3 d = row.mDirection.getVector3();
            const KxVector3 cA = rA.cross(d);
            const KxVector3 cB = rB.cross(d);
            const KxVector3 kA = applyInverseInertia(pm.inertiaA, cA);
            const KxVector3 kB = applyInverseInertia(pm.inertiaB, cB);
            const float k = cA.dot(kA) + cB.dot(kB) + pm.mA + pm.mB;
            float effectiveMass = reciprocal(k);
            if constexpr (Curve) {
                effectiveMass = refineReciprocal(effectiveMass, k);
            }
            const float target = (-restitution * v.dot(d) + (r == ROW_NORMAL ? bias : 0.0f)) * effectiveMass;
            row.mResponseA = KxVector4(kA, target);
            row.mResponseB = KxVector4(kB, effectiveMass);
            lanes.apply(S::loadF(&row.mDirection.x), S::loadF(&kA.x), S::loadF(&kB.x), pm.mA, pm.mB, row.getImpulse());
        }
    }
    lanes.store(dA, dB);
}

template <bool Curve, Fixed F>
void solveContact(ContactManifold& m, VelocityDelta& deltaA, VelocityDelta& deltaB, const SolverParam&)
{
    using S = KxSimd4;
    const uint32_t count = m.getPointCount();
    for (uint32_t i = 1; i < count; ++i) {
        S::prefetch(&m.mRows[i][0]);
    }
    DeltaLanes<F> lanes(deltaA, deltaB);
    const float mA = m.mMass.z;
    const float mB = m.mMass.w;
    const KxVector4 bounds = m.mFrictionBounds;
    uint32_t sliding = 0;
    // One row of the sweep: its direction, kept impulse and unclamped candidate.
    struct RowState {
        S::F4 d;
        float impulse;
        float candidate;
    };
    auto begin = [&](const ContactRow& row, S::F4 rA, S::F4 rB) {
        const S::F4 d = S::loadF(&row.mDirection.x);
        const float impulse = row.getImpulse();
        return RowState{d, impulse, impulse + row.mResponseA.w - row.mResponseB.w * lanes.along(d, rA, rB)};
    };
    auto apply = [&](ContactRow& row, const RowState& state, float impulse) {
        row.mDirection.w = impulse;
        lanes.apply(state.d, S::loadF(&row.mResponseA.x), S::loadF(&row.mResponseB.x), mA, mB, impulse - state.impulse);
    };

    for (uint32_t i = 0; i < count; ++i) {
        const S::F4 rA = S::loadF(&m.mArmA[i].x);
        const S::F4 rB = S::loadF(&m.mArmB[i].x);
        ContactRow* rows = m.mRows[i];
        const RowState n = begin(rows[ROW_NORMAL], rA, rB);
        const float normal = std::max(0.0f, n.candidate);
        apply(rows[ROW_NORMAL], n, normal);
        if constexpr (Curve) {
            const RowState f1 = begin(rows[ROW_FRICTION1], rA, rB);
            const RowState f2 = begin(rows[ROW_FRICTION2], rA, rB);
            float c1 = f1.candidate;
            float c2 = f2.candidate;
            const float limit = bounds.x * normal;
            const float lengthSq = c1 * c1 + c2 * c2;
            if (limit * limit < lengthSq) {
                const float s = limit * reciprocalSqrt(lengthSq);
                c1 *= s;
                c2 *= s;
            }
            apply(rows[ROW_FRICTION1], f1, c1);
            apply(rows[ROW_FRICTION2], f2, c2);
        } else {
            const float hi[2] = {bounds.x * normal, bounds.z * normal};
            const float lo[2] = {bounds.y * normal, bounds.w * normal};
            for (uint32_t f = 0; f < 2; ++f) {
                ContactRow& row = rows[ROW_FRICTION1 + f];
                const RowState state = begin(row, rA, rB);
                const float c = state.candidate;
                if (c > hi[f] || c < lo[f]) {
                    sliding = 0xFFFFFFFFu;
                }
                apply(row, state, std::min(std::max(c, lo[f]), hi[f]));
            }
        }
    }
    if constexpr (!Curve) {
        m.setSlidingMask(sliding);
    }
    lanes.store(deltaA, deltaB);
}

} // namespace

void prepareContactPlain(ContactManifold& m, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                         VelocityDelta& dB, const SolverParam& p)
{
    prepareContact<false, Fixed::NONE>(m, a, b, dA, dB, p);
}
void prepareContactPlainFixedB(ContactManifold& m, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                               VelocityDelta& dB, const SolverParam& p)
{
    prepareContact<false, Fixed::B>(m, a, b, dA, dB, p);
}
void prepareContactPlainFixedA(ContactManifold& m, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                               VelocityDelta& dB, const SolverParam& p)
{
    prepareContact<false, Fixed::A>(m, a, b, dA, dB, p);
}
void prepareContactCurve(ContactManifold& m, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                         VelocityDelta& dB, const SolverParam& p)
{
    prepareContact<true, Fixed::NONE>(m, a, b, dA, dB, p);
}
void prepareContactCurveFixedB(ContactManifold& m, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                               VelocityDelta& dB, const SolverParam& p)
{
    prepareContact<true, Fixed::B>(m, a, b, dA, dB, p);
}
void prepareContactCurveFixedA(ContactManifold& m, const SolverBody& a, const SolverBody& b, VelocityDelta& dA,
                               VelocityDelta& dB, const SolverParam& p)
{
    prepareContact<true, Fixed::A>(m, a, b, dA, dB, p);
}

void solveContactPlain(ContactManifold& m, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveContact<false, Fixed::NONE>(m, dA, dB, p);
}
void solveContactPlainFixedB(ContactManifold& m, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveContact<false, Fixed::B>(m, dA, dB, p);
}
void solveContactPlainFixedA(ContactManifold& m, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveContact<false, Fixed::A>(m, dA, dB, p);
}
void solveContactCurve(ContactManifold& m, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveContact<true, Fixed::NONE>(m, dA, dB, p);
}
void solveContactCurveFixedB(ContactManifold& m, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveContact<true, Fixed::B>(m, dA, dB, p);
}
void solveContactCurveFixedA(ContactManifold& m, VelocityDelta& dA, VelocityDelta& dB, const SolverParam& p)
{
    solveContact<true, Fixed::A>(m, dA, dB, p);
}

} // namespace nPhysics
