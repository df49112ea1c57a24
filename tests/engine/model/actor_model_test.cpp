#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/model/actor_model.h"
#include "tests/engine/model/pose_fixture.h"

namespace {

using kx::test::poseChain;

class ActorModel : public kx::test::PoseFixture {
protected:
    static void expectMatrix(const KxMatrix44& got, const KxMatrix44& want)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << r << "," << c;
    }
    // The unit's matrices from its current pose.
    static void evaluate(uModel& unit)
    {
        unit.updateLocalMatrix();
        unit.updateWorldMatrix();
    }
};

TEST_F(ActorModel, ConstraintHooksFollowTheirJointNumber)
{
    // Joints are numbered 10, 11 and 12.
    uActorModel actor;
    actor.setModel(model(poseChain(3)));
    uActorModel::Constraint& a = actor.mConstraint[0];
    uActorModel::Constraint& b = actor.mConstraint[1];
    auto hookOf = [&](uint32_t joint) { return actor.getJoint(joint)->mpConstraint; };

    a.setJntNo(11);
    EXPECT_EQ(hookOf(1), &a);
    a.setJntNo(12);
    EXPECT_EQ(hookOf(1), nullptr) << "the old joint is unhooked";
    EXPECT_EQ(hookOf(2), &a);
    b.setJntNo(12);
    a.setJntNo(10);
    EXPECT_EQ(hookOf(2), &b) << "another record's hook stays";
    EXPECT_EQ(hookOf(0), &a);
    a.setJntNo(uActorModel::kNoJointNo);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(hookOf(i), &a) << "hooked nowhere, joint " << i;
    a.setJntNo(0x10B);
    EXPECT_EQ(hookOf(1), &a) << "the low byte names the joint";
    EXPECT_EQ(a.getJntNo(), 0x10Bu);

    // A record of no model only keeps the number.
    uActorModel::Constraint loose;
    loose.setJntNo(11);
    EXPECT_EQ(loose.getJntNo(), 11u);
    EXPECT_EQ(hookOf(1), &a);
}

TEST_F(ActorModel, ConstrainedJointsTakeTheParentsJoint)
{
    rModel* skeleton = model(poseChain(3));
    uModel parentModel;
    parentModel.setModel(model(poseChain(4)));
    parentModel.mPos = {5, 0, 0};
    parentModel.mQuat = {0, 0.6f, 0, 0.8f};
    evaluate(parentModel);
    uCoord parentCoord;
    parentCoord.mPos = {0, 7, 0};
    parentCoord.updateLocalMatrix();
    parentCoord.updateWorldMatrix();
    // The unconstrained pose for comparison.
    uModel free;
    free.setModel(skeleton);
    evaluate(free);

    struct Case {
        const char* name;
        cUnit* parent;
        const KxMatrix44* pinned; // null: as evaluated
    };
    const Case cases[] = {
        {"no parent", nullptr, nullptr},
        {"model parent", &parentModel, &parentModel.mJoints[3].mWmat},
        {"coord parent", &parentCoord, &parentCoord.getWorldMatrixRef()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uActorModel actor;
        actor.setModel(skeleton);
        actor.mConstraint[0].mParentJntNo = 13;
        actor.mConstraint[0].setJntNo(11);
        actor.mpParent = c.parent;
        evaluate(actor);
        if (!c.pinned) {
            for (uint32_t i = 0; i < 3; ++i)
                expectMatrix(actor.mJoints[i].mWmat, free.mJoints[i].mWmat);
            continue;
        }
        expectMatrix(actor.mJoints[1].mWmat, *c.pinned);
        // The child follows its pinned parent joint.
        KxMatrix44 child = *c.pinned;
        child.m[3][0] += c.pinned->m[1][0];
        child.m[3][1] += c.pinned->m[1][1];
        child.m[3][2] += c.pinned->m[1][2];
        expectMatrix(actor.mJoints[2].mWmat, child);
    }
}

TEST_F(ActorModel, MatricesAreBuiltAtTheOffsetsAndTheUnitKeepsItsOwn)
{
    uActorModel actor;
    actor.setModel(model(poseChain(2)));
    actor.mPos = {1, 2, 3};
    actor.mQuat = {0, 0.28f, 0, 0.96f};
    actor.mOffsetPos = {0, 10, 0};
    actor.mOffsetAngle = {0, 0.5f, 0};
    const KxVector3 pos = actor.mPos;
    const KxQuaternion quat = actor.mQuat;

    // The same unit placed by hand at the offsets.
    uModel expected;
    expected.setModel(actor.getModel());
    expected.mPos = pos + actor.mOffsetPos;
    expected.mQuat = quat;
    expected.setAngle(expected.getAngle() + actor.mOffsetAngle);
    evaluate(expected);

    for (int frame = 0; frame < 3; ++frame) {
        actor.move();
        expectMatrix(actor.getWorldMatrixRef(), expected.getWorldMatrixRef());
        expectMatrix(actor.mJoints[1].mWmat, expected.mJoints[1].mWmat);
        EXPECT_EQ(actor.mPos.y, pos.y) << "frame " << frame;
        EXPECT_EQ(actor.mQuat.y, quat.y) << "frame " << frame;
        EXPECT_EQ(actor.mQuat.w, quat.w) << "frame " << frame;
    }
}

TEST_F(ActorModel, LayersStartFrozenWithAbsoluteScaledRootMotion)
{
    uActorModel actor;
    for (uint32_t i = 0; i < uModel::kMotionLayerNum; ++i)
        EXPECT_EQ(actor.getMotionLayer(i).mAttr, 0x2090u) << i;
    KxPropertyList list;
    actor.registerProperties(&list);
    for (const char* name : {"mOffsetPos", "mOffsetAngle", "mpMontage", "mMontageNo", "mConstraint"})
        EXPECT_NE(list.find(name), nullptr) << name;
    EXPECT_EQ(list.find("mConstraint")->getCount(), 64u);
}

} // namespace
