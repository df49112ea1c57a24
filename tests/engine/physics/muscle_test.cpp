#include "engine/physics/muscle.h"

#include <gtest/gtest.h>

#include "engine/physics/physics_math.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using namespace physics_test;

TEST(PhysicsMuscle, RowsMatchTheWorkedCases)
{
    const KxVector3 keptRow0(0, 1, 0), keptRow1(1, 0, 0);
    struct Case {
        const char* what;
        KxQuaternion orientationB;
        KxQuaternion target;
        float e0;
        float e2;
        KxVector3 row0;
        KxVector3 row1;
        KxVector3 row2;
        float axisTolerance = 1e-5f;
    };
    const float s = std::sin(0.15f), c = std::cos(0.15f);
    const Case cases[] = {
        {"B turned 0.3 about frame X", axisAngle(kX, 0.3f), {}, 0.3f - kMargin, 0, {-1, 0, 0}, {0, -c, -s}, {0, -s, c}},
        // The swing axis divides by sin(acos(w)), which loses digits this close to w = 1.
        {"B turned 0.03: inside the dead zone",
         axisAngle(kX, 0.03f),
         {},
         0,
         0,
         {-1, 0, 0},
         {0, -std::cos(0.015f), -std::sin(0.015f)},
         {0, -std::sin(0.015f), std::cos(0.015f)},
         1e-3f},
        {"twist towards a target 0.5 about Z: rows 0 and 1 kept", axisAngle(kZ, 0.2f), axisAngle(kZ, 0.5f), 0,
         0.3f - kMargin, keptRow0, keptRow1, kZ},
        {"negative twist", {}, axisAngle(kZ, -0.5f), 0, -0.5f + kMargin, keptRow0, keptRow1, kZ},
        {"twist inside the dead zone", {}, axisAngle(kZ, 0.04f), 0, 0, keptRow0, keptRow1, kZ},
        // The halfway direction of a half turn about Y is Y × Z.
        {"half a turn swings about the kept row-0 axis", {0, 1, 0, 0}, {}, kPi - kMargin, 0, keptRow0, kZ, kX},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        JointRecord record;
        record.mParam[0] = asVector4(KxQuaternion::IDENTITY);
        record.mParam[1] = asVector4(KxQuaternion::IDENTITY);
        record.mParam[2] = asVector4(cs.target);
        record.mParam[3] = KxVector4(10, 20, 30, 0);
        record.mRows[0].setAxis(keptRow0);
        record.mRows[1].setAxis(keptRow1);
        const physics_test::Rows out =
            runRows(&Constraint::Muscle::prepareRows, record, makeBody({}, {}), makeBody({}, cs.orientationB));
        physics_test::expectFinite(out.posErr);
        EXPECT_NEAR(out.posErr.x, cs.e0, 1e-5f);
        EXPECT_EQ(out.posErr.y, 0.0f);
        EXPECT_NEAR(out.posErr.z, cs.e2, 1e-5f);
        expectNear(record.mRows[0].getAxis(), cs.row0, cs.axisTolerance);
        expectNear(record.mRows[1].getAxis(), cs.row1, cs.axisTolerance);
        expectNear(record.mRows[2].getAxis(), cs.row2);
        expectBounds(record.mRows[0], -10, 10);
        expectBounds(record.mRows[1], -20, 20);
        expectBounds(record.mRows[2], -30, 30);
    }
}

TEST(PhysicsMuscle, TargetIsGivenInFrameAAndVelocityTermsSubtractTheTarget)
{
    // Frame A is turned a quarter about X, so its Z axis is body Y. The
    // target is given in body A's axes: 0.4 about body Y, a twist about frame
    // Z, which B turned 0.4 about Y meets.
    const KxQuaternion frameA = axisAngle(kX, -kPi / 2);
    JointRecord record;
    record.mParam[0] = asVector4(frameA);
    record.mParam[1] = asVector4(frameA);
    record.mParam[2] = asVector4(axisAngle(kY, 0.4f));
    record.mParam[3] = KxVector4(1, 1, 1, 0);
    record.mParam[7] = KxVector4(0, 0.5f, 0, 0);
    const SolverBody a = makeBody({}, {}, {}, {0, 2, 0});
    const SolverBody b = makeBody({}, axisAngle(kY, 0.4f));
    const physics_test::Rows out = runRows(&Constraint::Muscle::prepareRows, record, a, b);
    EXPECT_NEAR(out.posErr.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.posErr.z, 0.0f, 1e-5f);
    expectNear(record.mRows[2].getAxis(), kY);
    EXPECT_NEAR(out.velTerm.z, 1.5f, 1e-5f);
}

class PhysicsMuscleSetup : public physics_test::PhysicsFixture {};

TEST_F(PhysicsMuscleSetup, FillsTheRecordButNotTheBodyPointers)
{
    auto* muscle = static_cast<Constraint::Muscle*>(mSystem.createConstraint(Constraint::Muscle::DTI()));
    Constraint::Muscle::Desc desc;
    desc.mpBodyA = &mBodies[2];
    desc.mpBodyB = &mBodies[3];
    desc.mErrorReduction = 0.1f;
    desc.mSoftness = -0.25f;
    desc.mFrameA = axisAngle(kX, 0.1f);
    desc.mFrameB = axisAngle(kY, 0.2f);
    desc.mSwingStrength = 1.0f;
    desc.mTwistStrength = 2.0f;
    desc.mPerpendicularStrength = 3.0f;
    muscle->setup(desc);

    const JointRecord& r = *muscle->getRecord();
    EXPECT_EQ(muscle->mpBodyA, nullptr);
    EXPECT_EQ(muscle->mpBodyB, nullptr);
    EXPECT_EQ(r.mItem.mBodyA, 2u);
    EXPECT_EQ(r.mItem.mBodyB, 3u);
    EXPECT_EQ(r.mItem.getKind(), 5u);
    EXPECT_EQ(r.mItem.getRowCount(), 3u);
    EXPECT_EQ(r.mItem.getEnabled(), 1);
    EXPECT_EQ(r.mParam[0].x, desc.mFrameA.x);
    EXPECT_EQ(r.mParam[1].y, desc.mFrameB.y);
    EXPECT_EQ(r.mParam[2].w, 1.0f);
    // Strengths in row order: swing, perpendicular, twist.
    EXPECT_EQ(r.mParam[3].x, 1.0f);
    EXPECT_EQ(r.mParam[3].y, 3.0f);
    EXPECT_EQ(r.mParam[3].z, 2.0f);
    EXPECT_EQ(r.mSoftness, -0.25f);

    muscle->setTargetOrientation(axisAngle(kZ, 1.0f));
    muscle->setTargetVelocity({0, 0, 7});
    EXPECT_FLOAT_EQ(r.mParam[2].z, std::sin(0.5f));
    EXPECT_EQ(r.mParam[7].z, 7.0f);
}

} // namespace
