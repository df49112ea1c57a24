#include "engine/physics/cone_twist.h"

#include <gtest/gtest.h>

#include "engine/physics/physics_math.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using namespace physics_test;

struct Limits {
    float span;
    float friction;
    float lower;
    float upper;
};

struct Expected {
    KxVector3 row0;
    KxVector3 row1;
    KxVector3 row2;
    float swingError;
    float twistError;
    float bounds[3][2];
};

TEST(PhysicsConeTwist, RowsMatchTheWorkedCases)
{
    const float f = 0.2f, big = kUnbounded;
    const float s3 = std::sin(0.3f), c3 = std::cos(0.3f);
    struct Case {
        const char* what;
        KxQuaternion orientationA;
        KxQuaternion orientationB;
        Limits limits;
        KxVector3 previousRow0;
        Expected expected;
    };
    const Case cases[] = {
        {"identical frames: no swing, row 0 kept",
         {},
         {},
         {0.5f, f, -0.3f, 0.3f},
         kX,
         {kX, kZ, {0, -1, 0}, 0, 0, {{-f, f}, {-f, f}, {-f, f}}}},
        {"identical frames keep another previous axis",
         {},
         {},
         {0.5f, f, -0.3f, 0.3f},
         kY,
         {kY, kZ, kX, 0, 0, {{-f, f}, {-f, f}, {-f, f}}}},
        {"swing 0.6 about X past a span of 0.5",
         {},
         axisAngle(kX, 0.6f),
         {0.5f, f, -0.3f, 0.3f},
         kY,
         {{-1, 0, 0}, {0, -s3, c3}, {0, c3, s3}, 0.6f - 0.5f - kMargin, 0, {{-big, 0}, {-f, f}, {-f, f}}}},
        {"swing inside the cone",
         {},
         axisAngle(kX, 0.4f),
         {0.5f, f, -0.3f, 0.3f},
         kY,
         {{-1, 0, 0},
          {0, -std::sin(0.2f), std::cos(0.2f)},
          {0, std::cos(0.2f), std::sin(0.2f)},
          0,
          0,
          {{-f, f}, {-f, f}, {-f, f}}}},
        {"swing measured in A's frame",
         axisAngle(kZ, kPi / 2),
         quatMul(axisAngle(kZ, kPi / 2), axisAngle(kX, 0.6f)),
         {0.5f, f, -0.3f, 0.3f},
         kX,
         {{0, -1, 0}, {s3, 0, c3}, {-c3, 0, s3}, 0.6f - 0.5f - kMargin, 0, {{-big, 0}, {-f, f}, {-f, f}}}},
        {"twist below the lower limit",
         {},
         {},
         {0.5f, f, 0.2f, 0.4f},
         kX,
         {kX, kZ, {0, -1, 0}, 0, 0.2f - kMargin, {{-f, f}, {-big, f}, {-f, f}}}},
        {"twist above the upper limit has no margin",
         {},
         axisAngle(kZ, 0.45f),
         {0.5f, f, 0.2f, 0.4f},
         kX,
         {kX, kZ, {0, -1, 0}, 0, -0.05f, {{-f, f}, {-f, big}, {-f, f}}}},
        {"both twist limits active: the lower one's error",
         {},
         axisAngle(kZ, 0.2f),
         {0.5f, f, 0.3f, 0.1f},
         kX,
         {kX, kZ, {0, -1, 0}, 0, 0.1f - kMargin, {{-f, f}, {-big, big}, {-f, f}}}},
        {"a span of 0 locks the swing at rest",
         {},
         {},
         {0.0f, f, -0.3f, 0.3f},
         kX,
         {kX, kZ, {0, -1, 0}, 0, 0, {{-big, 0}, {-f, f}, {-f, f}}}},
        {"half a turn swings about the kept row-0 axis",
         {},
         {1, 0, 0, 0},
         {0.5f, f, -0.3f, 0.3f},
         kX,
         {kX, kY, kZ, kPi - 0.5f - kMargin, 0, {{-big, 0}, {-f, f}, {-f, f}}}},
        {"half a turn about another kept axis",
         {},
         {0, 1, 0, 0},
         {0.5f, f, -0.3f, 0.3f},
         kY,
         {kY, {-1, 0, 0}, kZ, kPi - 0.5f - kMargin, 0, {{-big, 0}, {-f, f}, {-f, f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JointRecord record;
        record.mParam[0] = asVector4(KxQuaternion::IDENTITY);
        record.mParam[1] = asVector4(KxQuaternion::IDENTITY);
        record.mParam[2] = KxVector4(c.limits.span, c.limits.friction, -c.limits.lower, c.limits.upper);
        record.mRows[0].setAxis(c.previousRow0);
        record.mRows[0].mAxis.w = 3.0f; // an impulse the rows must keep
        const SolverBody a = makeBody({}, c.orientationA), b = makeBody({5, 0, 0}, c.orientationB);
        const physics_test::Rows out = runRows(&Constraint::ConeTwist::prepareRows, record, a, b);

        physics_test::expectFinite(out.posErr);
        expectNear(record.mRows[0].getAxis(), c.expected.row0);
        expectNear(record.mRows[1].getAxis(), c.expected.row1);
        expectNear(record.mRows[2].getAxis(), c.expected.row2);
        EXPECT_EQ(record.mRows[0].mAxis.w, 3.0f);
        EXPECT_NEAR(out.posErr.x, c.expected.swingError, 1e-5f);
        EXPECT_NEAR(out.posErr.y, c.expected.twistError, 1e-5f);
        EXPECT_EQ(out.posErr.z, 0.0f);
        for (int i = 0; i < 3; ++i)
            expectBounds(record.mRows[i], c.expected.bounds[i][0], c.expected.bounds[i][1]);
    }
}

TEST(PhysicsConeTwist, VelocityTermsProjectTheRelativeSpinLessTheTarget)
{
    JointRecord record;
    record.mParam[0] = asVector4(KxQuaternion::IDENTITY);
    record.mParam[1] = asVector4(KxQuaternion::IDENTITY);
    record.mParam[2] = KxVector4(0.5f, 0.1f, 0.3f, 0.3f);
    record.mParam[7] = KxVector4(0.0f, 0.0f, 0.5f, 0.0f);
    record.mRows[0].setAxis(kX);
    const SolverBody a = makeBody({}, {}, {}, {2, 0, 1});
    const SolverBody b = makeBody({}, {}, {}, {0, 1, 0});
    const physics_test::Rows out = runRows(&Constraint::ConeTwist::prepareRows, record, a, b);
    // Rows X, Z, −Y against (2, −1, 0.5).
    expectNear(out.velTerm.getVector3(), {2, 0.5f, 1});
}

class PhysicsConeTwistSetup : public physics_test::PhysicsFixture {};

TEST_F(PhysicsConeTwistSetup, FillsBothRecordsAndTheSettersWriteTheirParameters)
{
    place(0, {0, 1, 0}, {});
    auto* joint = static_cast<Constraint::ConeTwist*>(mSystem.createConstraint(Constraint::ConeTwist::DTI()));
    Constraint::ConeTwist::Desc desc;
    desc.mAnchor = {0, 2, 0};
    desc.mpBodyA = &mBodies[0];
    desc.mErrorReduction = 0.05f;
    desc.mSoftness = 0.5f;
    desc.mFrameA = axisAngle(kX, 0.5f);
    desc.mFrameB = axisAngle(kY, 0.5f);
    desc.mSwingSpan = 0.7f;
    desc.mTwistLower = -0.2f;
    desc.mTwistUpper = 0.3f;
    desc.mFriction = 0.01f;
    joint->setup(desc);

    const JointRecord& ball = *joint->getRecord();
    const JointRecord& angular = *joint->getAngularRecord();
    expectNear(ball.mParam[0].getVector3(), {0, 1, 0});
    expectNear(ball.mParam[1].getVector3(), {0, 2, 0});
    EXPECT_EQ(ball.mItem.getKind(), 0u);
    EXPECT_EQ(angular.mItem.getKind(), 2u);
    EXPECT_EQ(angular.mItem.getRowCount(), 3u);
    EXPECT_EQ(angular.mItem.getEnabled(), 1);
    EXPECT_EQ(angular.mItem.mBodyA, 0u);
    EXPECT_EQ(angular.mItem.mBodyB, mSystem.getStaticBodyIndex());
    EXPECT_EQ(mSystem.findJointItem(&angular)->mState, angular.mItem.mState);
    EXPECT_EQ(angular.mParam[0].x, desc.mFrameA.x);
    EXPECT_EQ(angular.mParam[1].y, desc.mFrameB.y);
    EXPECT_EQ(angular.mParam[2].x, 0.7f);
    EXPECT_EQ(angular.mParam[2].y, 0.01f);
    EXPECT_EQ(angular.mParam[2].z, 0.2f);
    EXPECT_EQ(angular.mParam[2].w, 0.3f);
    EXPECT_EQ(angular.mErrorReduction, 0.05f);
    EXPECT_EQ(angular.mSoftness, 0.5f);
    for (int i = 0; i < 3; ++i)
        expectNear(angular.mRows[i].getAxis(), KxVector3::AXES[i]);

    joint->setTargetVelocities({1, 2, 3}, {4, 5, 6});
    joint->setFrameB(axisAngle(kZ, 1.0f));
    expectNear(ball.mParam[7].getVector3(), {1, 2, 3});
    expectNear(angular.mParam[7].getVector3(), {4, 5, 6});
    EXPECT_FLOAT_EQ(angular.mParam[1].z, std::sin(0.5f));
}

} // namespace
