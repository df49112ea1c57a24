#include "engine/physics/contact_kernels.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/solver_dispatch.h"
#include "tests/engine/physics/solver_test_util.h"

namespace {

using namespace nPhysics;
using solver_test::BodyDesc;
using solver_test::makeFixedBody;
using solver_test::makeSolverBody;
using solver_test::PointDesc;

constexpr float kTol = 1e-5f;

// A job over two bodies and one manifold, run through the dispatch loops.
struct OnePair {
    SolverBody bodies[2];
    VelocityDelta deltas[2]{};
    ContactManifold manifold{};
    SolverJob job;
    SolverItem item{0, 0, 1};

    OnePair(const SolverBody& a, const SolverBody& b)
    {
        bodies[0] = a;
        bodies[1] = b;
        manifold.mBodyA = 0;
        manifold.mBodyB = 1;
        job.mpBodies = bodies;
        job.mpDeltas = deltas;
        job.mpManifolds = &manifold;
    }
    void addPoint(const PointDesc& p)
    {
        const uint32_t i = manifold.getPointCount();
        solver_test::setPoint(manifold, i, p);
        manifold.setPointCount(i + 1);
    }
    void prepare() { prepareContacts(&item, 1, job); }
    void solve(int sweeps = 1)
    {
        for (int s = 0; s < sweeps; ++s) {
            solveContacts(&item, 1, job);
        }
    }
    const ContactRow& row(uint32_t point, uint32_t r) const { return manifold.mRows[point][r]; }
};

TEST(ContactDispatch, KernelIndexFromFlagsIsStoredInTheStateWord)
{
    struct Case {
        uint32_t flagsA;
        uint32_t flagsB;
        uint32_t k;
    };
    constexpr uint32_t F = SolverBody::kFixed;
    constexpr uint32_t C = SolverBody::kFrictionCurve;
    for (const Case c : {Case{0, 0, 0}, Case{0, F, 1}, Case{F, 0, 2}, Case{F, F, 3}, Case{C, 0, 4}, Case{0, C, 4},
                         Case{C, F, 5}, Case{F, C | 0, 6}, Case{C | F, C | F, 7}, Case{0x8 | 0x2, 0x10, 0}}) {
        BodyDesc a;
        a.flags = c.flagsA;
        BodyDesc b;
        b.flags = c.flagsB;
        OnePair p(makeSolverBody(a), makeSolverBody(b));
        p.manifold.mState = (0x2u << 28) | 0x00ABCDEFu | (0xFu << 24);
        p.prepare();
        EXPECT_EQ(p.manifold.getKernelIndex(), c.k) << c.flagsA << " " << c.flagsB;
        EXPECT_EQ(p.manifold.mState & ~ContactManifold::kKernelMask, (0x2u << 28) | 0x00ABCDEFu);
    }
}

TEST(ContactDispatch, BothFixedTouchesNothingAndSolvingUsesTheStoredIndex)
{
    PointDesc pt;
    pt.impulse[0] = 2.0f;
    pt.separation = -0.5f;
    OnePair p(makeFixedBody(), makeFixedBody({0, -1, 0}));
    p.addPoint(pt);
    const ContactManifold before = p.manifold;
    p.deltas[0] = p.deltas[1] = solver_test::poisonedDelta();
    p.prepare();
    p.solve(3);
    EXPECT_EQ(p.manifold.getKernelIndex(), 3u);
    EXPECT_EQ(p.row(0, ROW_NORMAL).getImpulse(), 2.0f);
    EXPECT_TRUE(solver_test::sameBits(p.manifold.mMass, before.mMass));
    EXPECT_TRUE(std::isnan(p.deltas[0].mLinear.x) && std::isnan(p.deltas[1].mLinear.x));

    // Fixed bit changed after preparation: the stored index still rules.
    BodyDesc a;
    a.linear = {0, -1, 0};
    OnePair q(makeSolverBody(a), makeFixedBody({0, -1, 0}));
    q.addPoint(PointDesc{});
    q.prepare();
    q.bodies[1].setSolverFlags(0);
    q.deltas[1] = solver_test::poisonedDelta();
    q.solve();
    EXPECT_EQ(q.manifold.getKernelIndex(), 1u);
    EXPECT_TRUE(std::isnan(q.deltas[1].mLinear.x));
    solver_test::expectFinite(q.deltas[0]);
}

TEST(ContactKernels, FixedVariantsNeverReadOrWriteTheFixedDelta)
{
    for (const uint32_t curve : {0u, SolverBody::kFrictionCurve}) {
        for (const bool fixedA : {false, true}) {
            BodyDesc moving;
            moving.linear = {0.5f, fixedA ? 1.0f : -1.0f, 0.2f};
            moving.flags = curve;
            PointDesc pt;
            pt.armA = {0.3f, -0.5f, 0.1f};
            pt.armB = {-0.2f, 0.5f, 0.4f};
            pt.impulse[0] = 0.1f;
            pt.impulse[1] = 0.05f;
            OnePair p(fixedA ? makeFixedBody() : makeSolverBody(moving),
                      fixedA ? makeSolverBody(moving) : makeFixedBody());
            p.addPoint(pt);
            const int fixedIndex = fixedA ? 0 : 1;
            p.deltas[fixedIndex] = solver_test::poisonedDelta();
            p.prepare();
            p.solve(4);
            EXPECT_TRUE(std::isnan(p.deltas[fixedIndex].mLinear.x) && std::isnan(p.deltas[fixedIndex].mAngular.w));
            solver_test::expectFinite(p.deltas[1 - fixedIndex]);
            EXPECT_GT(p.row(0, ROW_NORMAL).getImpulse(), 0.0f);
        }
    }
}

TEST(ContactKernels, LowerLevelBodyIsScaledForThisContactOnly)
{
    struct Case {
        int32_t levelA;
        int32_t levelB;
        float massA; // expected lanes 2 and 3
        float massB;
    };
    for (const Case c : {Case{1, 2, 0.5f, 2.0f}, Case{2, 1, 1.0f, 1.0f}, Case{3, 3, 1.0f, 2.0f}}) {
        BodyDesc a;
        a.level = c.levelA;
        a.inverseInertia = 4.0f;
        BodyDesc b;
        b.level = c.levelB;
        b.inverseMass = 2.0f;
        b.inverseInertia = 4.0f;
        OnePair p(makeSolverBody(a), makeSolverBody(b));
        p.job.mParam.mMassScale = 0.5f;
        PointDesc pt;
        pt.armA = {1, 0, 0};
        pt.armB = {1, 0, 0};
        p.addPoint(pt);
        p.prepare();
        EXPECT_FLOAT_EQ(p.manifold.mMass.z, c.massA);
        EXPECT_FLOAT_EQ(p.manifold.mMass.w, c.massB);
        // rA × n = (1,0,0) × (0,1,0) = (0,0,1); its response is I⁻¹ times that.
        const float inertiaA = c.levelA < c.levelB ? 2.0f : 4.0f;
        const float inertiaB = c.levelB < c.levelA ? 2.0f : 4.0f;
        EXPECT_FLOAT_EQ(p.row(0, ROW_NORMAL).mResponseA.z, inertiaA);
        EXPECT_FLOAT_EQ(p.row(0, ROW_NORMAL).mResponseB.z, inertiaB);
        EXPECT_FLOAT_EQ(p.bodies[0].getInverseMass(), 1.0f);
    }
}

TEST(ContactKernels, NormalTargetCarriesRestitutionAndBias)
{
    struct Case {
        float separation;
        float biasBase;
        float restitutionLane; // material x of both bodies: 1 + restitution
        float approach;        // normal velocity of A towards B (negative)
        float target;          // with effective mass 1
    };
    for (const Case c : {Case{0.0f, 0.0f, 1.0f, -2.0f, 2.0f}, Case{-0.1f, 0.0f, 1.0f, 0.0f, 0.03f},
                         Case{-0.1f, 0.0f, 1.0f, -2.0f, 2.03f}, Case{0.2f, 0.0f, 1.0f, -1.0f, 1.0f},
                         Case{-0.5f, -0.3f * 0.1f, 1.0f, 0.0f, 0.12f}, Case{0.0f, 0.0f, 1.5f, -2.0f, 3.0f}}) {
        BodyDesc a;
        a.linear = {0, c.approach, 0};
        a.material = {c.restitutionLane, 0.5f, 0.2f, 0.0f};
        BodyDesc floor;
        floor.material = a.material;
        floor.inverseMass = 0;
        floor.inverseInertia = 0;
        floor.flags = SolverBody::kFixed;
        OnePair p(makeSolverBody(a), makeSolverBody(floor));
        p.job.mParam.mContactBiasBase = c.biasBase;
        PointDesc pt;
        pt.separation = c.separation;
        p.addPoint(pt);
        p.prepare();
        EXPECT_NEAR(p.row(0, ROW_NORMAL).mResponseB.w, 1.0f, kTol);
        EXPECT_NEAR(p.row(0, ROW_NORMAL).mResponseA.w, c.target, kTol) << c.separation << " " << c.approach;
        EXPECT_NEAR(p.row(0, ROW_FRICTION1).mResponseA.w, 0.0f, kTol);
    }
}

// A sliding box on a fixed floor: A moves along t1 while pressing down.
OnePair slidingPair(uint32_t flags, const KxVector3& slide)
{
    BodyDesc a;
    a.linear = KxVector3(slide.x, -1.0f, slide.z);
    a.flags = flags;
    OnePair p(makeSolverBody(a), makeFixedBody());
    p.addPoint(PointDesc{});
    return p;
}

TEST(ContactKernels, PlainFrictionClampsSetsTheSlidingMaskAndTurnsKinetic)
{
    OnePair p = slidingPair(0, {3.0f, 0, 0});
    p.prepare();
    EXPECT_FLOAT_EQ(p.manifold.mFrictionBounds.x, 0.5f);
    EXPECT_FLOAT_EQ(p.manifold.mFrictionBounds.y, -0.5f);
    p.solve();
    EXPECT_NEAR(p.row(0, ROW_NORMAL).getImpulse(), 1.0f, kTol);
    EXPECT_NEAR(p.row(0, ROW_FRICTION1).getImpulse(), -0.5f, kTol);
    EXPECT_EQ(p.manifold.getSlidingMask(), 0xFFFFFFFFu);
    // Next step: kinetic friction.
    p.deltas[0] = {};
    p.prepare();
    EXPECT_FLOAT_EQ(p.manifold.mFrictionBounds.x, 0.2f);
    EXPECT_FLOAT_EQ(p.manifold.mFrictionBounds.w, -0.2f);

    // Within the bounds: no mask, static friction next step.
    OnePair q = slidingPair(0, {0.1f, 0, 0});
    q.prepare();
    q.solve(3);
    EXPECT_EQ(q.manifold.getSlidingMask(), 0u);
    EXPECT_NEAR(q.row(0, ROW_FRICTION1).getImpulse(), -0.1f, kTol);
    q.prepare();
    EXPECT_FLOAT_EQ(q.manifold.mFrictionBounds.x, 0.5f);
}

TEST(ContactKernels, CurveFrictionUsesTheCurveOnlyWhenSlidingAndClampsToACone)
{
    KxHermiteCurve curve{};
    curve.x[0] = 0.0f;
    curve.x[1] = 1.0f;
    curve.y[0] = 0.5f;
    curve.y[1] = 0.25f;

    // Rolling slowly (|u|² ≤ 1): combined static friction unchanged.
    OnePair slow = slidingPair(SolverBody::kFrictionCurve, {0.6f, 0, 0.8f});
    slow.job.mParam.mFrictionCurve = curve;
    slow.prepare();
    EXPECT_FLOAT_EQ(slow.manifold.mFrictionBounds.x, 0.5f);
    EXPECT_FLOAT_EQ(slow.manifold.mFrictionBounds.y, 0.5f);

    // Sliding fast: μ = static × 2 × curve(1); impulses scaled along their own direction.
    OnePair fast = slidingPair(SolverBody::kFrictionCurve, {3.0f, 0, 4.0f});
    fast.job.mParam.mFrictionCurve = curve;
    fast.prepare();
    const float mu = 0.5f * 2.0f * curve.evaluate(1.0f);
    EXPECT_NEAR(fast.manifold.mFrictionBounds.x, mu, kTol);
    EXPECT_NEAR(fast.manifold.mFrictionBounds.w, mu, kTol);
    fast.solve();
    const float lambda = fast.row(0, ROW_NORMAL).getImpulse();
    EXPECT_NEAR(lambda, 1.0f, kTol);
    EXPECT_NEAR(fast.row(0, ROW_FRICTION1).getImpulse(), -0.6f * mu * lambda, 1e-4f);
    EXPECT_NEAR(fast.row(0, ROW_FRICTION2).getImpulse(), -0.8f * mu * lambda, 1e-4f);
    EXPECT_EQ(fast.manifold.getSlidingMask(), 0u);
}

TEST(ContactKernels, ZeroNormalImpulseGivesNoFriction)
{
    for (const uint32_t flags : {0u, SolverBody::kFrictionCurve}) {
        // Separating: the normal row clamps to 0, so friction is bounded by 0.
        BodyDesc a;
        a.linear = {2.0f, 1.0f, 0.5f};
        a.flags = flags;
        OnePair p(makeSolverBody(a), makeFixedBody());
        PointDesc pt;
        pt.separation = 0.5f;
        p.addPoint(pt);
        p.prepare();
        p.solve(2);
        EXPECT_EQ(p.row(0, ROW_NORMAL).getImpulse(), 0.0f);
        EXPECT_EQ(p.row(0, ROW_FRICTION1).getImpulse(), 0.0f);
        EXPECT_EQ(p.row(0, ROW_FRICTION2).getImpulse(), 0.0f);
        EXPECT_EQ(p.deltas[0].mLinear.x, 0.0f);
    }
}

TEST(ContactKernels, CountZeroIsPreparedButAppliesNothing)
{
    for (const uint32_t flags : {0u, SolverBody::kFrictionCurve}) {
        BodyDesc a;
        a.linear = {1, -1, 0};
        a.flags = flags;
        BodyDesc b;
        b.inverseMass = 3.0f;
        OnePair p(makeSolverBody(a), makeSolverBody(b));
        p.manifold.setSlidingMask(0xFFFFFFFFu);
        p.prepare();
        EXPECT_FLOAT_EQ(p.manifold.mMass.z, 1.0f);
        EXPECT_FLOAT_EQ(p.manifold.mMass.w, 3.0f);
        EXPECT_GT(p.manifold.mFrictionBounds.x, 0.0f);
        p.solve();
        EXPECT_EQ(p.manifold.getSlidingMask(), flags ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(p.deltas[0].mLinear.lengthSq(), 0.0f);
        EXPECT_EQ(p.deltas[1].mAngular.lengthSq(), 0.0f);
    }
}

TEST(ContactKernels, WarmStartAppliesTheKeptImpulses)
{
    BodyDesc a;
    BodyDesc b;
    b.inverseMass = 0.5f;
    OnePair p(makeSolverBody(a), makeSolverBody(b));
    PointDesc pt;
    pt.armA = {0, -1, 0};
    pt.armB = {0, 1, 0};
    pt.impulse[ROW_NORMAL] = 2.0f;
    pt.impulse[ROW_FRICTION1] = 0.5f;
    p.addPoint(pt);
    p.prepare();
    // Linear: A += d·mA·λ, B −= d·mB·λ; arms along the normal give no normal torque.
    solver_test::expectFinite(p.deltas[0]);
    EXPECT_NEAR(p.deltas[0].mLinear.x, 0.5f, kTol);
    EXPECT_NEAR(p.deltas[0].mLinear.y, 2.0f, kTol);
    EXPECT_NEAR(p.deltas[1].mLinear.x, -0.25f, kTol);
    EXPECT_NEAR(p.deltas[1].mLinear.y, -1.0f, kTol);
    // Friction along x at arm (0,−1,0): torque I⁻¹(rA × t1)·λ = (0,0,1)·0.5.
    EXPECT_NEAR(p.deltas[0].mAngular.z, 0.5f, kTol);
    EXPECT_NEAR(p.deltas[1].mAngular.z, 0.5f, kTol);
}

TEST(ContactKernels, DegenerateInputGivesNoNaN)
{
    for (const uint32_t flags : {0u, SolverBody::kFrictionCurve}) {
        // Zero normal, zero friction directions, zero masses, coincident points.
        BodyDesc a;
        a.inverseMass = 0.0f;
        a.inverseInertia = 0.0f;
        a.linear = {1, 2, 3};
        a.flags = flags;
        BodyDesc b = a;
        OnePair p(makeSolverBody(a), makeSolverBody(b));
        PointDesc pt;
        pt.normal = {};
        pt.t1 = {};
        pt.t2 = {};
        p.addPoint(pt);
        p.addPoint(pt);
        p.prepare();
        p.solve(3);
        solver_test::expectFinite(p.deltas[0]);
        solver_test::expectFinite(p.deltas[1]);
        for (uint32_t r = 0; r < ROW_COUNT; ++r) {
            EXPECT_TRUE(std::isfinite(p.row(1, r).mResponseB.w));
            EXPECT_TRUE(std::isfinite(p.row(1, r).getImpulse()));
        }
        EXPECT_TRUE(std::isfinite(p.manifold.mFrictionBounds.x));
    }
}

TEST(ContactDispatch, ItemsRunInArrayOrderAgainstTheDeltasLeftBefore)
{
    // Two contacts share body 1: the order of the items changes the result.
    auto run = [](bool reversed) {
        SolverBody bodies[3];
        BodyDesc s;
        s.linear = {0, -1, 0};
        bodies[0] = makeSolverBody(s);
        s.linear = {0, 0.5f, 0};
        bodies[1] = makeSolverBody(s);
        s.linear = {0, 2.0f, 0};
        bodies[2] = makeSolverBody(s);
        VelocityDelta deltas[3]{};
        ContactManifold manifolds[2]{};
        for (ContactManifold& m : manifolds) {
            solver_test::setPoint(m, 0, PointDesc{});
            m.setPointCount(1);
        }
        SolverJob job;
        job.mpBodies = bodies;
        job.mpDeltas = deltas;
        job.mpManifolds = manifolds;
        SolverItem items[2] = {{0, 0, 1}, {1, 1, 2}};
        if (reversed) {
            std::swap(items[0], items[1]);
        }
        prepareContacts(items, 2, job);
        solveContacts(items, 2, job);
        return deltas[1].mLinear.y;
    };
    EXPECT_NE(run(false), run(true));
}

} // namespace
