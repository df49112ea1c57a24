#include "engine/physics/joint_kernels.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/physics/constraint.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_dispatch.h"
#include "tests/engine/physics/solver_test_util.h"

namespace {

using namespace nPhysics;
using solver_test::BodyDesc;
using solver_test::makeFixedBody;
using solver_test::makeSolverBody;

constexpr float kTol = 1e-5f;

// Ball joint record: anchors in the bodies' frames.
JointRecord ballJoint(const KxVector3& anchorA, const KxVector3& anchorB, float erp = 0.0f, float softness = 0.0f)
{
    JointRecord r{};
    r.mItem.setState(3, Constraint::KIND_BALL_JOINT, 1);
    r.mParam[0] = KxVector4(anchorA, 0.0f);
    r.mParam[1] = KxVector4(anchorB, 0.0f);
    r.mErrorReduction = erp;
    r.mSoftness = softness;
    return r;
}

// Motor record about Z: rows 0 and 1 keep the axes aligned, row 2 drives within (lower, upper).
JointRecord motor(float lower, float upper)
{
    JointRecord r{};
    r.mItem.setState(3, Constraint::KIND_MOTOR, 1);
    r.mParam[0] = KxVector4(0, 0, 1, 0);
    r.mParam[1] = KxVector4(0, 0, 1, 0);
    r.mParam[2] = KxVector4(-lower, -upper, 0, 0);
    return r;
}

struct JointPair {
    SolverBody bodies[2];
    VelocityDelta deltas[2]{};
    JointRecord record;
    SolverJob job;
    SolverItem item{0, 0, 1};

    JointPair(const JointRecord& r, const SolverBody& a, const SolverBody& b) : record(r)
    {
        bodies[0] = a;
        bodies[1] = b;
        job.mpBodies = bodies;
        job.mpDeltas = deltas;
        job.mpJointRecords = &record;
    }
    void prepare() { prepareJoints(&item, 1, job); }
    void solve(int sweeps = 1)
    {
        for (int s = 0; s < sweeps; ++s) {
            solveJoints(&item, 1, job);
        }
    }
};

TEST(JointDispatch, SolveIndexFromKindAndFixedBodies)
{
    struct Case {
        int32_t kind;
        bool fixedA;
        bool fixedB;
        uint32_t k;
    };
    for (const Case c : {Case{0, false, false, 0}, Case{0, false, true, 1}, Case{1, true, false, 6},
                         Case{3, true, true, 15}, Case{6, false, true, 25}, Case{5, true, false, 22}}) {
        JointRecord r = c.kind < 2 ? ballJoint({}, {}) : motor(-1, 1);
        r.mItem.setState(3, static_cast<uint32_t>(c.kind), 1);
        JointPair p(r, c.fixedA ? makeFixedBody() : makeSolverBody({}),
                    c.fixedB ? makeFixedBody() : makeSolverBody({}));
        p.prepare();
        EXPECT_EQ(p.record.mItem.getSolveIndex(), c.k);
        EXPECT_EQ(p.record.mItem.getKind(), static_cast<uint32_t>(c.kind));
        EXPECT_EQ(p.record.mItem.getRowCount(), 3u);
    }
}

TEST(JointDispatch, BothFixedAndKindsWithoutKernelsDoNothing)
{
    for (const uint32_t kind : {0u, 4u, 7u}) {
        JointRecord r = ballJoint({1, 0, 0}, {0, 0, 0});
        r.mItem.setState(3, kind, 1);
        r.mRows[0].mAxis.w = 3.0f;
        const bool bothFixed = kind == 0;
        BodyDesc moving;
        moving.linear = {1, 2, 3};
        JointPair p(r, bothFixed ? makeFixedBody() : makeSolverBody(moving),
                    bothFixed ? makeFixedBody({1, 1, 1}) : makeSolverBody({}));
        p.prepare();
        p.solve(3);
        EXPECT_EQ(p.record.mRows[0].mAxis.w, 3.0f);
        EXPECT_EQ(p.deltas[0].mLinear.lengthSq(), 0.0f);
        EXPECT_EQ(p.deltas[1].mAngular.lengthSq(), 0.0f);
    }
}

TEST(JointKernels, TargetFromSoftnessAndErrorReduction)
{
    struct Case {
        float erp;
        float softness;
    };
    // A at x = 0.1 with the anchor at its centre; B at 0 moving at −x.
    const KxVector3 error{0.1f, 0, 0};
    const KxVector3 velocity{0.5f, 0, -0.25f}; // relative, A minus B
    for (const Case c : {Case{0, 0}, Case{0.2f, 0}, Case{0, 1}, Case{0.2f, 0.5f}, Case{1, 1}}) {
        BodyDesc a;
        a.position = error;
        a.linear = {0.25f, 0, 0};
        BodyDesc b;
        b.inverseMass = 3.0f;
        b.linear = {-0.25f, 0, 0.25f};
        JointPair p(ballJoint({}, {}, c.erp, c.softness), makeSolverBody(a), makeSolverBody(b));
        p.prepare();
        const float m = 0.25f; // 1 / (1 + 3): zero arms
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.record.mRows[i].mEffectiveMass, m, kTol);
            const float expected = (-(1.0f - c.softness) * velocity[i] - c.erp * error[i]) * m;
            EXPECT_NEAR(p.record.mRows[i].mTarget, expected, kTol) << c.erp << " " << c.softness << " row " << i;
        }
    }
}

TEST(JointKernels, LowerLevelIsScaledForThisRecordOnly)
{
    for (const bool linear : {true, false}) {
        BodyDesc a;
        a.level = 3;
        a.inverseMass = 2.0f;
        a.inverseInertia = 4.0f;
        BodyDesc b;
        b.level = 5;
        b.inverseInertia = 4.0f;
        JointPair p(linear ? ballJoint({}, {}) : motor(-1, 1), makeSolverBody(a), makeSolverBody(b));
        p.job.mParam.mMassScale = 0.5f;
        p.prepare();
        EXPECT_FLOAT_EQ(p.record.mInverseInertiaA[1].y, 2.0f);
        EXPECT_FLOAT_EQ(p.record.mInverseInertiaB[1].y, 4.0f);
        if (linear) {
            EXPECT_FLOAT_EQ(p.record.mInverseInertiaA[0].w, 1.0f);
            EXPECT_FLOAT_EQ(p.record.mInverseInertiaB[0].w, 1.0f);
        }
        EXPECT_FLOAT_EQ(p.bodies[0].mInverseInertia[1].y, 4.0f);
    }
}

// Solving a hand-filled record of one row along x at zero arms.
struct RowCase {
    float lower;
    float upper;
    float target;
    float impulse; // after one sweep
};

TEST(JointKernels, SolvingClampsTheImpulseIntoItsBounds)
{
    for (const RowCase c : {RowCase{0, 0, 5, 0}, RowCase{-kUnbounded, kUnbounded, 5, 5},
                            RowCase{-kUnbounded, kUnbounded, -5, -5}, RowCase{-1, 2, 5, 2}, RowCase{-1, 2, -5, -1}}) {
        for (const bool linear : {true, false}) {
            JointRecord r{};
            r.mItem.setState(1, linear ? 0 : 2, 1);
            r.mRows[0].mAxis = {1, 0, 0, 0};
            r.mRows[0].mTarget = c.target;
            r.mRows[0].mEffectiveMass = 0.5f;
            r.mRows[0].setBounds(c.lower, c.upper);
            for (int i = 0; i < 3; ++i) {
                r.mInverseInertiaA[i] = r.mInverseInertiaB[i] = KxVector4();
                (&r.mInverseInertiaA[i].x)[i] = 1.0f;
                (&r.mInverseInertiaB[i].x)[i] = 1.0f;
            }
            r.mInverseInertiaA[0].w = 1.0f;
            r.mInverseInertiaB[0].w = 1.0f;
            VelocityDelta dA{};
            VelocityDelta dB{};
            SolverParam param;
            (linear ? solveJointLinear : solveJointAngular)(r, dA, dB, param);
            EXPECT_NEAR(r.mRows[0].mAxis.w, c.impulse, kTol);
            const KxVector4& changeA = linear ? dA.mLinear : dA.mAngular;
            const KxVector4& changeB = linear ? dB.mLinear : dB.mAngular;
            EXPECT_NEAR(changeA.x, c.impulse, kTol);
            EXPECT_NEAR(changeB.x, -c.impulse, kTol);
        }
    }
}

TEST(JointKernels, RowCountThreeComputesFourLanesButSolvesThree)
{
    BodyDesc a;
    a.linear = {1, 1, 1};
    JointPair p(ballJoint({}, {}), makeSolverBody(a), makeSolverBody({}));
    p.prepare();
    EXPECT_NEAR(p.record.mRows[3].mEffectiveMass, 0.5f, kTol);
    // A row past the count is never read by solving.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    p.record.mRows[3].mAxis = {nan, nan, nan, nan};
    p.record.mRows[3].mTarget = nan;
    p.solve(2);
    solver_test::expectFinite(p.deltas[0]);
    EXPECT_NEAR(p.deltas[0].mLinear.x - p.deltas[1].mLinear.x, -1.0f, 1e-4f);

    JointRecord empty = ballJoint({}, {});
    empty.mItem.setState(0, 0, 1);
    empty.mRows[0].mAxis = {1, 0, 0, 2.0f};
    VelocityDelta dA{};
    VelocityDelta dB{};
    solveJointLinear(empty, dA, dB, SolverParam{});
    EXPECT_EQ(dA.mLinear.lengthSq() + dB.mLinear.lengthSq(), 0.0f);
}

TEST(JointKernels, FixedVariantsNeverTouchTheFixedDeltaAndUseItsPose)
{
    for (const bool linear : {true, false}) {
        for (const bool fixedA : {false, true}) {
            BodyDesc moving;
            moving.position = {0.2f, 0, 0};
            moving.linear = {0.5f, -0.2f, 0.1f};
            moving.angular = {0.1f, 0.3f, -0.2f};
            const SolverBody fixed = makeFixedBody({0, 0.1f, 0});
            JointRecord r = linear ? ballJoint({0, 0.5f, 0}, {0.1f, 0.4f, 0}) : motor(-0.1f, 0.1f);
            r.mRows[0].mAxis.w = 0.3f;
            JointPair p(r, fixedA ? fixed : makeSolverBody(moving), fixedA ? makeSolverBody(moving) : fixed);
            const int fixedIndex = fixedA ? 0 : 1;
            p.deltas[fixedIndex] = solver_test::poisonedDelta();
            p.prepare();
            p.solve(5);
            EXPECT_TRUE(std::isnan(p.deltas[fixedIndex].mLinear.x) && std::isnan(p.deltas[fixedIndex].mAngular.y));
            solver_test::expectFinite(p.deltas[1 - fixedIndex]);
            const KxVector4* fixedRows = fixedA ? p.record.mInverseInertiaA : p.record.mInverseInertiaB;
            EXPECT_EQ(fixedRows[0].lengthSq() + fixedRows[1].lengthSq() + fixedRows[2].lengthSq(), 0.0f);
            if (linear) {
                // With no error reduction the sweeps cancel the anchor's velocity.
                const SolverBody& body = p.bodies[1 - fixedIndex];
                const VelocityDelta& d = p.deltas[1 - fixedIndex];
                const KxVector3 arm =
                    p.record.mParam[fixedA ? JointRecord::kArmBParam : JointRecord::kArmAParam].getVector3();
                const KxVector3 v = body.getLinearVelocity() + d.mLinear.getVector3() +
                                    (body.getAngularVelocity() + d.mAngular.getVector3()).cross(arm);
                EXPECT_LT(v.length(), 0.05f);
            }
        }
    }
}

TEST(JointKernels, ZeroRowsAndMasslessBodiesGiveNoNaN)
{
    for (const bool linear : {true, false}) {
        BodyDesc massless;
        massless.inverseMass = 0.0f;
        massless.inverseInertia = 0.0f;
        massless.linear = {1, 2, 3};
        massless.angular = {0.5f, 0, 0};
        JointPair p(linear ? ballJoint({}, {}, 0.5f) : motor(-1, 1), makeSolverBody(massless),
                    makeSolverBody(massless));
        p.prepare();
        p.solve(3);
        for (const JointRow& row : p.record.mRows) {
            EXPECT_TRUE(std::isfinite(row.mEffectiveMass) && std::isfinite(row.mTarget));
        }
        solver_test::expectFinite(p.deltas[0]);
        solver_test::expectFinite(p.deltas[1]);

        // A zero axis: K is 0 as well.
        JointRecord r{};
        r.mItem.setState(1, linear ? 0 : 2, 1);
        r.mRows[0].mAxis = {0, 0, 0, 1.0f};
        r.mRows[0].mTarget = 1.0f;
        r.mRows[0].setBounds(-kUnbounded, kUnbounded);
        VelocityDelta dA{};
        VelocityDelta dB{};
        (linear ? solveJointLinear : solveJointAngular)(r, dA, dB, SolverParam{});
        solver_test::expectFinite(dA);
        solver_test::expectFinite(dB);
    }
}

} // namespace
