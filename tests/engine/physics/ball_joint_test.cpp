#include "engine/physics/ball_joint.h"

#include <gtest/gtest.h>

#include "engine/math/matrix44.h"
#include "engine/physics/physics_math.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using namespace physics_test;

const KxQuaternion kQuarterZ = axisAngle({0, 0, 1}, 1.5707964f);

TEST(PhysicsBallJoint, RowsMatchTheWorkedExample)
{
    struct Case {
        const char* what;
        SolverBody a;
        SolverBody b;
        KxVector3 anchorA;
        KxVector3 anchorB;
        KxVector3 target;
        KxVector3 rA;
        KxVector3 rB;
        KxVector3 posErr;
        KxVector3 velTerm;
    };
    const Case cases[] = {
        {"body A turned about Z, world anchor at the origin",
         makeBody({1, 2, 3}, kQuarterZ, {0.1f, 0, 0}, {0, 0, 1}),
         makeBody({}, {}),
         {1, 0, 0},
         {},
         {},
         {0, 1, 0},
         {},
         {1, 3, 3},
         {-0.9f, 0, 0}},
        {"with a target velocity",
         makeBody({1, 2, 3}, kQuarterZ, {0.1f, 0, 0}, {0, 0, 1}),
         makeBody({}, {}),
         {1, 0, 0},
         {},
         {0.5f, 0, 0.25f},
         {0, 1, 0},
         {},
         {1, 3, 3},
         {-1.4f, 0, -0.25f}},
        {"two bodies: B's arm and spin count against A's",
         makeBody({0, 0, 0}, {}, {0, 1, 0}, {}),
         makeBody({2, 0, 0}, kQuarterZ, {0, 0, 1}, {0, 0, 1}),
         {1, 0, 0},
         {0, 1, 0},
         {},
         {1, 0, 0},
         {-1, 0, 0},
         {0, 0, 0},
         {0, 2, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointRecord record;
        record.mParam[0] = KxVector4(c.anchorA, 0.0f);
        record.mParam[1] = KxVector4(c.anchorB, 0.0f);
        record.mParam[7] = KxVector4(c.target, 0.0f);
        const physics_test::Rows out = runRows(&Constraint::BallJoint::prepareRows, record, c.a, c.b);
        expectNear(record.mParam[2].getVector3(), c.rA);
        expectNear(record.mParam[3].getVector3(), c.rB);
        expectNear(out.posErr.getVector3(), c.posErr);
        expectNear(out.velTerm.getVector3(), c.velTerm);
        for (int i = 0; i < 3; ++i) {
            expectNear(record.mRows[i].getAxis(), KxVector3::AXES[i]);
            physics_test::expectBounds(record.mRows[i], -kUnbounded, kUnbounded);
        }
    }
}

class PhysicsBallJointSetup : public physics_test::PhysicsFixture {};

TEST_F(PhysicsBallJointSetup, AnchorsGoIntoTheBodiesFramesAndTheItemIsWritten)
{
    place(1, {1, 2, 3}, kQuarterZ);
    place(2, {0, 0, 5}, {});
    struct Case {
        const char* what;
        RigidBody* bodyB;
        uint32_t indexB;
        KxVector3 anchorB;
    };
    const Case cases[] = {
        {"two bodies", &mBodies[2], 2, {2, 3, -1}},
        {"to the world", nullptr, mSystem.getStaticBodyIndex(), {2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* joint = static_cast<Constraint::BallJoint*>(mSystem.createConstraint(Constraint::BallJoint::DTI()));
        Constraint::BallJoint::Desc desc;
        desc.mAnchor = {2, 3, 4};
        desc.mpBodyA = &mBodies[1];
        desc.mpBodyB = c.bodyB;
        desc.mErrorReduction = 0.2f;
        desc.mSoftness = 0.1f;
        joint->setup(desc);

        const JointRecord& r = *joint->getRecord();
        // (2, 3, 4) − (1, 2, 3) = (1, 1, 1), turned back a quarter about Z.
        expectNear(r.mParam[0].getVector3(), {1, -1, 1});
        expectNear(r.mParam[1].getVector3(), c.anchorB);
        EXPECT_EQ(r.mItem.mBodyA, 1u);
        EXPECT_EQ(r.mItem.mBodyB, c.indexB);
        EXPECT_EQ(r.mItem.getRowCount(), 3u);
        EXPECT_EQ(r.mItem.getKind(), 0u);
        EXPECT_EQ(r.mItem.getEnabled(), 1);
        const JointItem& dense = *mSystem.findJointItem(&r);
        EXPECT_EQ(dense.mState, r.mItem.mState);
        EXPECT_EQ(dense.mBodyB, c.indexB);
        EXPECT_EQ(r.mErrorReduction, 0.2f);
        EXPECT_EQ(r.mSoftness, 0.1f);
        EXPECT_EQ(joint->mpBodyA, &mBodies[1]);
        EXPECT_EQ(joint->mpBodyB, c.bodyB);

        // At the set-up poses the anchors coincide.
        JointRecord copy = r;
        const physics_test::Rows out = runRows(&Constraint::BallJoint::prepareRows, copy, *mSystem.getSolverBody(1),
                                               c.bodyB ? *mSystem.getSolverBody(2) : SolverBody{});
        expectNear(out.posErr.getVector3(), {});

        joint->setLocalAnchorA({7, 0, 0});
        joint->setLocalAnchorB({0, 8, 0});
        joint->setTargetVelocity({0, 0, 9});
        expectNear(r.mParam[0].getVector3(), {7, 0, 0});
        expectNear(r.mParam[1].getVector3(), {0, 8, 0});
        expectNear(r.mParam[7].getVector3(), {0, 0, 9});
        mSystem.releaseConstraint(joint);
    }
}

TEST_F(PhysicsBallJointSetup, AMissingBodyAStandsForTheWorldInsteadOfCrashing)
{
    auto* joint = static_cast<Constraint::BallJoint*>(mSystem.createConstraint(Constraint::BallJoint::DTI()));
    Constraint::BallJoint::Desc desc;
    desc.mAnchor = {2, 3, 4};
    desc.mpBodyB = &mBodies[1];
    joint->setup(desc);
    const JointRecord& r = *joint->getRecord();
    EXPECT_EQ(r.mItem.mBodyA, mSystem.getStaticBodyIndex());
    EXPECT_EQ(r.mItem.mBodyB, 1u);
    expectNear(r.mParam[0].getVector3(), {2, 3, 4});
}

TEST_F(PhysicsBallJointSetup, AnInvalidJointIgnoresSetUpAndSetters)
{
    while (mSystem.allocJointRecord()) {}
    Constraint::BallJoint joint;
    ASSERT_EQ(joint.mKind, Constraint::KIND_INVALID);
    Constraint::BallJoint::Desc desc;
    desc.mpBodyA = &mBodies[0];
    joint.setup(desc);
    joint.setLocalAnchorA({1, 0, 0});
    joint.setLocalAnchorB({1, 0, 0});
    joint.setTargetVelocity({1, 0, 0});
    joint.setEnabled(1);
    EXPECT_EQ(joint.isEnabled(), 0);
    EXPECT_EQ(joint.mpBodyA, nullptr);
    for (uint32_t i = 0; i < mSystem.getJointItemCount(); ++i)
        EXPECT_EQ(mSystem.getJointItems()[i].mState, 0u);
}

// Random poses: the position error is the world anchor difference, worked
// out here through the rotation matrices.
TEST(PhysicsBallJoint, PositionErrorIsTheWorldAnchorDifferenceForRandomPoses)
{
    physics_test::RandomPoses random(31);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const SolverBody a = makeBody(random.vector(10.0f), random.orientation());
        const SolverBody b = makeBody(random.vector(10.0f), random.orientation());
        JointRecord record;
        const KxVector3 anchorA = random.vector(2.0f), anchorB = random.vector(2.0f);
        record.mParam[0] = KxVector4(anchorA, 0.0f);
        record.mParam[1] = KxVector4(anchorB, 0.0f);
        const physics_test::Rows out = runRows(&Constraint::BallJoint::prepareRows, record, a, b);

        KxMatrix44 ma, mb;
        ma.setQuaternion(a.mOrientation);
        ma.setRow(3, KxVector4(a.getPosition(), 1.0f));
        mb.setQuaternion(b.mOrientation);
        mb.setRow(3, KxVector4(b.getPosition(), 1.0f));
        expectNear(out.posErr.getVector3(), ma.transformPoint(anchorA) - mb.transformPoint(anchorB), 1e-4f);
    }
}

} // namespace
