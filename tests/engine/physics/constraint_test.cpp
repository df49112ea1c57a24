#include "engine/physics/constraint.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/axis.h"
#include "engine/physics/ball_joint.h"
#include "engine/physics/cone_twist.h"
#include "engine/physics/hinge.h"
#include "engine/physics/motor.h"
#include "engine/physics/muscle.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using namespace nPhysics;
using physics_test::expectNear;

TEST(PhysicsConstraint, PlaneSpaceGivesTheWorkedPairs)
{
    struct Case {
        const char* what;
        KxVector3 n;
        KxVector3 p;
        KxVector3 q;
    };
    const Case cases[] = {
        {"Z", {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {"X", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"-Z", {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"short vector along Z", {0, 0, 0.5f}, {0, -1, 0}, {1, 0, 0}},
        {"zero vector: the pair of Z", {0, 0, 0}, {0, -1, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxVector3 p, q;
        Constraint::planeSpace(c.n, p, q);
        expectNear(p, c.p);
        expectNear(q, c.q);
    }
}

TEST(PhysicsConstraint, PlaneSpaceIsOrthonormalForRandomUnitVectors)
{
    physics_test::RandomPoses random(7);
    for (int i = 0; i < 500; ++i) {
        const KxVector3 n = random.unitVector();
        KxVector3 p, q;
        Constraint::planeSpace(n, p, q);
        SCOPED_TRACE(i);
        EXPECT_NEAR(p.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(q.length(), 1.0f, 1e-5f);
        EXPECT_NEAR(p.dot(q), 0.0f, 1e-5f);
        EXPECT_NEAR(p.dot(n), 0.0f, 1e-5f);
        EXPECT_NEAR(q.dot(n), 0.0f, 1e-5f);
    }
}

TEST(PhysicsConstraint, RotationAngleIsTwiceTheArcCosineOfTheScalarPart)
{
    struct Case {
        const char* what;
        float w;
        float angle;
    };
    const Case cases[] = {
        {"identity", 1.0f, 0.0f},
        {"half turn", 0.0f, 3.1415927f},
        {"0.3 rad", std::cos(0.15f), 0.3f},
        {"0.3 rad, other hemisphere", -std::cos(0.15f), 0.3f},
        {"rounding past 1", 1.0000001f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(Constraint::rotationAngle(c.w), c.angle, 1e-5f);
    }
}

TEST(PhysicsConstraint, KindTableHoldsEachKindsRowFunction)
{
    struct Case {
        uint32_t kind;
        Constraint::RowFunction fn;
    };
    const Case cases[] = {
        {0, &Constraint::BallJoint::prepareRows},
        {1, &Constraint::Axis::prepareRows},
        {2, &Constraint::ConeTwist::prepareRows},
        {3, &Constraint::Hinge::prepareRows},
        {4, nullptr},
        {5, &Constraint::Muscle::prepareRows},
        {6, &Constraint::Motor::prepareRows},
        {7, nullptr},
        {8, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(Constraint::getRowFunction(c.kind), c.fn);
    }
}

// Zero quaternions (frames, targets, body orientations), zero axes and
// coincident anchors: every kind's rows and outputs stay finite.
TEST(PhysicsConstraint, DegenerateInputGivesFiniteRows)
{
    const KxQuaternion zero(0, 0, 0, 0);
    struct Case {
        const char* what;
        KxQuaternion orientationA;
        KxQuaternion orientationB;
        uint32_t rowCount;
    };
    const Case cases[] = {
        {"all zero", zero, zero, 3},
        {"zero parameters, unit bodies", {}, {}, 3},
        {"zero body A only", zero, {}, 3},
        {"with a spring row", zero, zero, 4},
    };
    for (uint32_t kind = 0; kind < 8; ++kind) {
        const Constraint::RowFunction fn = Constraint::getRowFunction(kind);
        if (!fn)
            continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ": " << c.what);
            JointRecord record;
            record.mItem.setState(c.rowCount, kind, 1);
            const SolverBody a = physics_test::makeBody({1, 2, 3}, c.orientationA, {1, 0, 0}, {0, 1, 0});
            const SolverBody b = physics_test::makeBody({1, 2, 3}, c.orientationB);
            for (int step = 0; step < 2; ++step) {
                const physics_test::Rows out = physics_test::runRows(fn, record, a, b);
                physics_test::expectFinite(out.posErr);
                physics_test::expectFinite(out.velTerm);
                for (const JointRow& row : record.mRows) {
                    physics_test::expectFinite(row.mAxis);
                    EXPECT_FALSE(std::isnan(row.mLower) || std::isnan(row.mUpper));
                }
                for (const KxVector4& p : record.mParam)
                    physics_test::expectFinite(p);
            }
        }
    }
}

class PhysicsConstraintEnable : public physics_test::PhysicsFixture {};

TEST_F(PhysicsConstraintEnable, WritesTheHalfWordOfEveryRecordAndItem)
{
    struct Case {
        const char* what;
        const KxDTI* type;
        uint32_t records;
    };
    const Case cases[] = {
        {"ball joint", &Constraint::BallJoint::DTI(), 1},
        {"cone-twist", &Constraint::ConeTwist::DTI(), 2},
        {"hinge", &Constraint::Hinge::DTI(), 2},
        {"muscle", &Constraint::Muscle::DTI(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Constraint::Object* o = mSystem.createConstraint(*c.type);
        ASSERT_NE(o->getRecord(), nullptr);
        std::vector<JointRecord*> records{o->getRecord()};
        if (c.records == 2)
            records.push_back(static_cast<Constraint::BallJoint*>(o)->getAngularRecord());
        for (JointRecord* r : records) {
            // Enabled, with the other fields of the state word set.
            r->mItem.mState = 0x00010523;
            mSystem.findJointItem(r)->mState = 0x00010523;
        }

        o->setEnabled(0);
        EXPECT_EQ(o->isEnabled(), 0);
        for (JointRecord* r : records) {
            EXPECT_EQ(r->mItem.mState, 0x0523u) << "only the enabled half-word changes";
            EXPECT_EQ(mSystem.findJointItem(r)->mState, 0x0523u);
        }
        o->setEnabled(0xBEEF);
        EXPECT_EQ(o->isEnabled(), 0xBEEF);
        for (JointRecord* r : records) {
            EXPECT_EQ(r->mItem.getEnabled(), 0xBEEF);
            EXPECT_EQ(mSystem.findJointItem(r)->getEnabled(), 0xBEEF);
        }
        mSystem.releaseConstraint(o);
        mSystem.preStep();
    }
}

} // namespace
