#include "engine/physics/hinge.h"

#include <gtest/gtest.h>

#include "engine/physics/motor.h"
#include "engine/physics/physics_math.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using namespace physics_test;

JointRecord hingeRecord(const KxVector3& axisA, const KxVector3& axisB, float friction, float lower, float upper)
{
    JointRecord record;
    record.mParam[0] = KxVector4(axisA, 0.0f);
    record.mParam[1] = KxVector4(axisB, 0.0f);
    record.mParam[2] = KxVector4(0.0f, friction, -lower, upper);
    return record;
}

TEST(PhysicsHinge, RowsMatchTheWorkedCases)
{
    const float f = 0.1f, big = kUnbounded;
    const KxQuaternion turn03 = axisAngle(kZ, 0.3f);
    struct Case {
        const char* what;
        KxQuaternion orientationB;
        float e0;
        float e1;
        float e2;
        KxVector3 row2;
        float lower;
        float upper;
    };
    const Case cases[] = {
        {"turned 0.3 inside [-0.2, 0.4]", turn03, 0, 0, 0, kZ, -f, f},
        {"turned 0.5 past the upper limit", axisAngle(kZ, 0.5f), 0, 0, 0.4f - 0.5f + kMargin, kZ, -f, big},
        {"turned -0.3 past the lower limit", axisAngle(kZ, -0.3f), 0, 0, -0.2f + 0.3f - kMargin, kZ, -big, f},
        {"turned 0.43 past the upper limit, inside the margin", axisAngle(kZ, 0.43f), 0, 0, 0, kZ, -f, big},
        {"the same 0.3 turn given as the negated quaternion",
         {-turn03.x, -turn03.y, -turn03.z, -turn03.w},
         0,
         0,
         0,
         kZ,
         -f,
         f},
        {"B tilted 0.2 about X: axes misaligned",
         axisAngle(kX, 0.2f),
         0,
         -std::sin(0.2f),
         0,
         {0, -std::sin(0.1f), std::cos(0.1f)},
         -f,
         f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointRecord record = hingeRecord(kZ, kZ, f, -0.2f, 0.4f);
        record.mParam[7] = KxVector4(5, 5, 5, 0); // the hinge has no target velocity
        const SolverBody a = makeBody({}, {}, {}, {0, 0, 1});
        const SolverBody b = makeBody({}, c.orientationB);
        const physics_test::Rows out = runRows(&Constraint::Hinge::prepareRows, record, a, b);
        EXPECT_NEAR(out.posErr.x, c.e0, 1e-5f);
        EXPECT_NEAR(out.posErr.y, c.e1, 1e-4f);
        EXPECT_NEAR(out.posErr.z, c.e2, 1e-5f);
        EXPECT_EQ(out.posErr.w, out.posErr.z);
        expectNear(record.mRows[0].getAxis(), {0, -1, 0});
        expectNear(record.mRows[1].getAxis(), {1, 0, 0});
        expectNear(record.mRows[2].getAxis(), c.row2);
        expectBounds(record.mRows[0], -big, big);
        expectBounds(record.mRows[1], -big, big);
        expectBounds(record.mRows[2], c.lower, c.upper);
        EXPECT_NEAR(out.velTerm.z, c.row2.z, 1e-5f) << "A's spin about the row-2 axis";
    }
}

TEST(PhysicsHinge, BothLimitsActiveTakeTheLowerError)
{
    JointRecord record = hingeRecord(kZ, kZ, 0.1f, 0.3f, 0.1f);
    const physics_test::Rows out =
        runRows(&Constraint::Hinge::prepareRows, record, makeBody({}, {}), makeBody({}, axisAngle(kZ, 0.2f)));
    EXPECT_NEAR(out.posErr.z, 0.3f - 0.2f - kMargin, 1e-5f);
    expectBounds(record.mRows[2], -kUnbounded, kUnbounded);
}

TEST(PhysicsHinge, AlignedAxesAndEqualOrientationsGiveNoErrorForRandomPoses)
{
    physics_test::RandomPoses random(11);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const KxQuaternion common = random.orientation();
        const KxVector3 axis = random.unitVector();
        JointRecord record = hingeRecord(axis, axis, 0.1f, -0.5f, 0.5f);
        const physics_test::Rows out = runRows(&Constraint::Hinge::prepareRows, record,
                                               makeBody(random.vector(5), common), makeBody(random.vector(5), common));
        EXPECT_NEAR(out.posErr.x, 0.0f, 1e-5f);
        EXPECT_NEAR(out.posErr.y, 0.0f, 1e-5f);
        EXPECT_NEAR(out.posErr.z, 0.0f, 1e-5f);
        expectBounds(record.mRows[2], -0.1f, 0.1f); // θ = 0 is inside the limits
    }
}

// Rows 0 and 1 of the hinge and the motor span the plane across A's world axis.
TEST(PhysicsHinge, HingeAndMotorCrossRowsAreUnitOrthogonalAndAcrossAsAxis)
{
    physics_test::RandomPoses random(12);
    for (Constraint::RowFunction fn : {&Constraint::Hinge::prepareRows, &Constraint::Motor::prepareRows}) {
        for (int i = 0; i < 200; ++i) {
            SCOPED_TRACE(i);
            JointRecord record = hingeRecord(random.unitVector(), random.unitVector(), 0.1f, -0.5f, 0.5f);
            const SolverBody a = makeBody({}, random.orientation());
            const SolverBody b = makeBody({}, random.orientation());
            runRows(fn, record, a, b);
            const KxVector3 axisA = quatRotate(a.mOrientation, record.mParam[0].getVector3());
            const KxVector3 p = record.mRows[0].getAxis(), q = record.mRows[1].getAxis();
            EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
            EXPECT_NEAR(q.length(), 1.0f, 1e-5f);
            EXPECT_NEAR(p.dot(q), 0.0f, 1e-5f);
            EXPECT_NEAR(p.dot(axisA), 0.0f, 1e-5f);
            EXPECT_NEAR(q.dot(axisA), 0.0f, 1e-5f);
        }
    }
}

class PhysicsHingeSetup : public physics_test::PhysicsFixture {};

TEST_F(PhysicsHingeSetup, StoresTheAxisInEachBodysFrame)
{
    place(0, {}, axisAngle(kZ, 1.5707964f));
    place(1, {}, axisAngle(kX, 1.5707964f));
    struct Case {
        const char* what;
        RigidBody* bodyB;
        KxVector3 axisB;
    };
    const Case cases[] = {
        {"two bodies", &mBodies[1], {0, 0, -1}},
        {"to the world", nullptr, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* hinge = static_cast<Constraint::Hinge*>(mSystem.createConstraint(Constraint::Hinge::DTI()));
        Constraint::Hinge::Desc desc;
        desc.mAxis = {0, 1, 0};
        desc.mpBodyA = &mBodies[0];
        desc.mpBodyB = c.bodyB;
        desc.mErrorReduction = 0.3f;
        desc.mLowerLimit = -0.5f;
        desc.mUpperLimit = 1.0f;
        desc.mFriction = 0.02f;
        hinge->setup(desc);
        const JointRecord& r = *hinge->getAngularRecord();
        expectNear(r.mParam[0].getVector3(), {1, 0, 0});
        expectNear(r.mParam[1].getVector3(), c.axisB);
        EXPECT_EQ(r.mParam[2].x, 0.0f);
        EXPECT_EQ(r.mParam[2].y, 0.02f);
        EXPECT_EQ(r.mParam[2].z, 0.5f);
        EXPECT_EQ(r.mParam[2].w, 1.0f);
        EXPECT_EQ(r.mItem.getKind(), 3u);
        EXPECT_EQ(r.mItem.getRowCount(), 3u);
        EXPECT_EQ(r.mItem.getEnabled(), 1);
        EXPECT_EQ(r.mErrorReduction, 0.3f);
        expectNear(r.mRows[3].getAxis(), kZ);
        EXPECT_EQ(hinge->getRecord()->mItem.getKind(), 0u);
        EXPECT_EQ(mSystem.findJointItem(&r)->mState, r.mItem.mState);
        mSystem.releaseConstraint(hinge);
    }
}

} // namespace
