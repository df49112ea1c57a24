#include "engine/physics/cns_ragdoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/property/property_list.h"
#include "engine/framework/resource.h"
#include "engine/physics/ragdoll.h"

namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

// An active model: joint 0 (number 10) a root, joint 1 (number 11) its child.
class TwoJointModel : public uModel {
public:
    TwoJointModel()
    {
        mJoints.resize(2);
        for (uint32_t i = 0; i < 2; ++i) {
            mJoints[i].mNo = uint8_t(10 + i);
            mJoints[i].mpOwner = this;
            mJointNumberTable[10 + i] = uint8_t(i);
        }
        mJoints[1].mParent = 0;
        setState(STATE_ACTIVE);
        updateJointOrder();
    }
};

// Rotation about a unit axis (Rodrigues), row-vector convention, scaled
// per row and moved to t.
KxMatrix44 frame(KxVector3 axis, float angle, KxVector3 t, KxVector3 scale = {1, 1, 1})
{
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    // Column-vector rotation R; row vectors use its transpose.
    const float r[3][3] = {{c + x * x * k, x * y * k - z * s, x * z * k + y * s},
                           {y * x * k + z * s, c + y * y * k, y * z * k - x * s},
                           {z * x * k - y * s, z * y * k + x * s, c + z * z * k}};
    const float sc[3] = {scale.x, scale.y, scale.z};
    KxMatrix44 m = KxMatrix44::IDENTITY;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            m.m[row][col] = r[col][row] * sc[row];
    }
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

// Halfway between two rotations (3x3 with unit rows): a * R(axis, angle / 2)
// where a^T b = R(axis, angle).
KxMatrix44 halfway(const KxMatrix44& a, const KxMatrix44& b)
{
    float r[3][3] = {};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k)
                r[i][j] += a.m[k][i] * b.m[k][j]; // a^T b, row-vector form
        }
    }
    const float angle = std::acos(std::clamp((r[0][0] + r[1][1] + r[2][2] - 1) / 2, -1.0f, 1.0f));
    KxVector3 axis{r[1][2] - r[2][1], r[2][0] - r[0][2], r[0][1] - r[1][0]};
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = {axis.x / len, axis.y / len, axis.z / len};
    KxMatrix44 out = a * frame(axis, angle / 2, {});
    for (int c = 0; c < 3; ++c)
        out.m[3][c] = (a.m[3][c] + b.m[3][c]) / 2;
    return out;
}

void expectNear(const KxMatrix44& got, const KxMatrix44& want, const char* what)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got.m[r][c], want.m[r][c], 2e-4f) << what << " [" << r << "][" << c << "]";
    }
}

KxMatrix44 withRowScale(KxMatrix44 m, KxVector3 s)
{
    const float sc[3] = {s.x, s.y, s.z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m.m[r][c] *= sc[r];
    }
    return m;
}

struct Rig {
    Rig()
    {
        ragdoll.mpResource = &resource;
        ragdoll.mpModel = &model;
        ragdoll.mRagdollFlags = uRagdoll::FLAG_SIMULATE;
        ragdoll.mBodyMatrices = {KxMatrix44::IDENTITY, body};
        cns.mpRagdoll = &ragdoll;
        cns.mBodyNo = 1;
        model.mJoints[0].mWmat = frame({0, 0, 1}, 30 * kDeg, {1, 2, 3}, {2, 2, 2});
        model.mJoints[1].mWmat = animated;
    }
    cResource resource;
    TwoJointModel model;
    uRagdoll ragdoll;
    uCnsRagdoll cns;
    const KxMatrix44 body = frame({1, 0, 0}, 50 * kDeg, {4, -1, 2});
    const KxMatrix44 animated = frame({0, 1, 0}, 40 * kDeg, {3, 3, 0}, {0.5f, 0.5f, 0.5f});
};

TEST(CnsRagdoll, BlendsTheBodyPoseIntoTheJointKeepingItsScale)
{
    const KxMatrix44 unitAnimated = frame({0, 1, 0}, 40 * kDeg, {3, 3, 0});
    struct Case {
        const char* what;
        float weight;
        KxMatrix44 want;
    };
    const Rig reference;
    const Case cases[] = {
        {"weight 0 keeps the animated pose", 0.0f, reference.animated},
        {"weight 1 takes the body with the joint's scale", 1.0f, withRowScale(reference.body, {0.5f, 0.5f, 0.5f})},
        {"weight 0.5 is halfway", 0.5f, withRowScale(halfway(unitAnimated, reference.body), {0.5f, 0.5f, 0.5f})},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.cns.mBlendWeight = c.weight;
        rig.cns.update(rig.model.mJoints[1], rig.model);
        expectNear(rig.model.mJoints[1].mWmat, c.want, c.what);
        expectNear(rig.cns.mMat, rig.body, "mMat is the body's matrix");
    }
}

TEST(CnsRagdoll, RootJointBlendsAgainstTheModelMatrix)
{
    Rig rig;
    rig.model.mPos = KxVector3(5, 0, -2);
    rig.model.mScale = KxVector3(3, 3, 3);
    rig.model.move();
    rig.model.mJoints[0].mWmat = rig.animated;
    rig.cns.mBlendWeight = 0.5f;
    rig.cns.update(rig.model.mJoints[0], rig.model);
    const KxMatrix44 unitAnimated = frame({0, 1, 0}, 40 * kDeg, {3, 3, 0});
    expectNear(rig.model.mJoints[0].mWmat, withRowScale(halfway(unitAnimated, rig.body), {0.5f, 0.5f, 0.5f}), "root");
}

TEST(CnsRagdoll, DoesNothingUnlessEnabledAndSimulating)
{
    struct Case {
        const char* what;
        bool enable;
        uint32_t flags;
        bool changes;
    };
    const Case cases[] = {{"disabled", false, uRagdoll::FLAG_SIMULATE, false},
                          {"ragdoll not simulating", true, 0x40, false},
                          {"driven simulation", true, uRagdoll::FLAG_SIMULATE_DRIVEN, true}};
    for (const Case& c : cases) {
        Rig rig;
        rig.cns.mEnable = c.enable;
        rig.ragdoll.mRagdollFlags = c.flags;
        rig.cns.update(rig.model.mJoints[1], rig.model);
        const bool changed = std::fabs(rig.model.mJoints[1].mWmat.m[3][0] - rig.animated.m[3][0]) > 1e-3f;
        EXPECT_EQ(changed, c.changes) << c.what;
    }
    // Without a resource the body reads as the identity.
    Rig rig;
    rig.ragdoll.mpResource = nullptr;
    rig.cns.update(rig.model.mJoints[1], rig.model);
    expectNear(rig.cns.mMat, KxMatrix44::IDENTITY, "identity body");
}

TEST(CnsRagdoll, JointOrParentScaledToNothingWritesNoNaN)
{
    for (int which = 0; which < 2; ++which) {
        Rig rig;
        rig.model.mJoints[which].mWmat = frame({0, 0, 1}, 10 * kDeg, {1, 1, 1}, {0, 0, 0});
        rig.cns.mBlendWeight = 0.5f;
        rig.cns.update(rig.model.mJoints[1], rig.model);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                ASSERT_TRUE(std::isfinite(rig.model.mJoints[1].mWmat.m[r][c])) << which << " " << r << c;
        }
    }
}

TEST(CnsRagdoll, JointPropertyAttachesAndRefusesBadNumbers)
{
    TwoJointModel model;
    uCnsRagdoll cns;
    KxPropertyList list;
    cns.registerProperties(&list);
    const KxProperty* joint = list.find("Joint");
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(list.find("mMat"), nullptr);
    EXPECT_EQ(cns.getPriority(), 1000);
    EXPECT_FLOAT_EQ(cns.mBlendSpeed, 0.02f);
    EXPECT_FLOAT_EQ(cns.mBlendWeight, 1.0f);

    ASSERT_TRUE(cns.attachByJointNo(&model, 10));
    EXPECT_TRUE(cns.setJoint(11));
    EXPECT_EQ(joint->getS32(), 11);
    EXPECT_EQ(cns.getJoint(), &model.mJoints[1]);
    EXPECT_EQ(model.mJoints[0].mpConstraint, nullptr) << "left joint 10";
    for (int32_t bad : {300, 12, -1}) {
        joint->setS32(bad);
        EXPECT_EQ(cns.getJoint(), &model.mJoints[1]) << bad;
        EXPECT_EQ(joint->getS32(), 11) << bad;
    }
    cns.detachJoint();
    EXPECT_EQ(model.mJoints[1].mpConstraint, nullptr);
    cns.reattach();
    ASSERT_NE(model.mJoints[1].mpConstraint, nullptr);
    EXPECT_EQ(model.mJoints[1].mpConstraint->getChain(), &cns);
}

} // namespace
