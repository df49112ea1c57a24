#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/engine/model/pose_fixture.h"

namespace {

using Motion = uModel::Motion;
using JointWork = uModel::JointWork;
using Work = uModel::JointCapture;
using kx::test::constantTrack;
using kx::test::keyedTrack;
using kx::test::LmtMotion;
namespace mt = nMotionTrack;

class MotionBinding : public kx::test::PoseFixture {};

// One rotation track (weight 0.5, so preparation shows as weight 1) on the
// first of five chained joints, with the joint type byte given.
LmtMotion limbMotion(uint8_t type)
{
    LmtMotion m;
    m.frameCount = 2;
    m.tracks = {constantTrack(mt::KIND_JOINT_ROTATION, 10, {0, 0, 0, 1}, 0.5f, type)};
    return m;
}

} // namespace

TEST_F(MotionBinding, LimbRolesPrepareTheJointsAfterAConstrainedOne)
{
    struct Row {
        uint8_t type;
        uint32_t prepared;            // joints from the constrained one on with full-weight cursors
        std::array<uint8_t, 3> roles; // mType written into J1..J3 (0: untouched)
        bool firstOnlyMarked;
    };
    const Row rows[] = {
        {3, 3, {0x02, 0x13, 0x02}, false},  {4, 3, {0x02, 0x13, 0x02}, false},  {7, 2, {0x02, 0x13, 0}, false},
        {34, 2, {0x02, 0x13, 0}, false},    {41, 2, {0x02, 0x13, 0}, false},    {5, 2, {0x02, 0x14, 0}, false},
        {22, 2, {0x02, 0x14, 0}, false},    {47, 2, {0x02, 0x14, 0}, false},    {51, 2, {0x02, 0x14, 0}, false},
        {11, 3, {0x02, 0x02, 0x13}, false}, {14, 3, {0x02, 0x02, 0x13}, false}, {15, 3, {0x02, 0x02, 0x14}, false},
        {49, 3, {0x02, 0x02, 0x14}, false}, {23, 1, {0, 0, 0}, true},           {40, 1, {0, 0, 0}, true},
        {1, 0, {0, 0, 0}, false},           {19, 0, {0, 0, 0}, false},          {42, 0, {0, 0, 0}, false},
        {52, 0, {0, 0, 0}, false},          {200, 0, {0, 0, 0}, false},
    };
    rModel* resource = model(kx::test::poseChain(5));
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        uModel unit;
        unit.setModel(resource);
        unit.mJoints[0].mTrans = {7, 7, 7};
        unit.setMotionList(0, motions({limbMotion(row.type)}));
        ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
        unit.updateMotion();
        EXPECT_EQ(unit.mJoints[0].mType, row.type);
        EXPECT_EQ(unit.mJoints[0].mTrans.y, 0.0f) << "a new type puts the joint at its offset";
        EXPECT_EQ((unit.mMotionCalcFlag & uModel::CALC_LIMB_JOINTS) != 0, true);
        const Motion& layer = unit.getMotionLayer(0);
        for (uint32_t k = 1; k <= 3; ++k)
            EXPECT_EQ(unit.mJoints[k].mType, row.roles[k - 1]) << "J" << k;
        for (uint32_t k = 0; k < 5; ++k) {
            const JointWork& w = layer.mJointWork[k];
            const bool prepared = row.prepared != 0 && k <= row.prepared;
            const bool full = prepared && !(k == 1 && row.firstOnlyMarked);
            EXPECT_EQ((w.mFlags & JointWork::TRACK_LIMB) != 0, prepared) << k;
            EXPECT_EQ(w.mRot.mWeight, full ? 1.0f : (k == 0 ? 0.5f : 0.0f)) << k;
            EXPECT_EQ(w.mTrans.mWeight, full ? 1.0f : 0.0f) << k;
            EXPECT_EQ((w.mFlags & 0x30) == 0x30, full) << "full-weight flags follow the cursors " << k;
        }
    }
    uModel plain;
    plain.setModel(resource);
    plain.setMotionList(0, motions({limbMotion(2)}));
    ASSERT_TRUE(plain.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    plain.updateMotion();
    EXPECT_EQ(plain.mJoints[0].mType, 0) << "type byte 2 keeps the joint's type";
    EXPECT_EQ(plain.mMotionCalcFlag & uModel::CALC_LIMB_JOINTS, 0u);
}

TEST_F(MotionBinding, PreparedJointsPastTheNumberMapAreNotRead)
{
    // Joint 0 is numbered 254 and joint 1 255: a limb joint of type 3
    // prepares numbers 255, 256 and 257, of which only 255 exists.
    kx::test::ModDesc desc = kx::test::poseChain(3);
    desc.joints[0].number = 254;
    desc.joints[1].number = 255;
    desc.jointNumbers.fill(0xFF);
    desc.jointNumbers[254] = 0;
    desc.jointNumbers[255] = 1;
    desc.jointNumbers[0] = 2;
    desc.jointNumbers[1] = 2;
    uModel unit;
    unit.setModel(model(desc));
    LmtMotion m;
    m.frameCount = 2;
    m.tracks = {constantTrack(mt::KIND_JOINT_ROTATION, 254, {0, 0, 0, 1}, 0.5f, 3),
                constantTrack(mt::KIND_ROOT_TRANSLATION, 0xFF, {1, 0, 0, 0})};
    unit.setMotionList(0, motions({m}));
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.updateMotion();
    EXPECT_EQ(unit.mJoints[1].mType, 0x02);
    EXPECT_EQ(unit.mJoints[2].mType, 0) << "numbers past 255 do not wrap round to 0 and 1";
    EXPECT_EQ(unit.getMotionLayer(0).mJointWork[2].mFlags, 0u);
    EXPECT_NE(unit.getMotionLayer(0).mRootTransCursor.mpTrack, nullptr) << "root tracks bind without a joint";
}

TEST_F(MotionBinding, CapturesThePoseOnScreenForTheDrivingLayer)
{
    // Motion 0 turns every joint; motion 1 moves joint 0 only; motion 2
    // turns joint 1 at full weight.
    LmtMotion all, moveRoot, turnOne;
    all.frameCount = moveRoot.frameCount = turnOne.frameCount = 11;
    for (uint8_t j = 0; j < 3; ++j)
        all.tracks.push_back(constantTrack(mt::KIND_JOINT_ROTATION, uint8_t(10 + j), {0, 0.6f, 0, 0.8f}));
    moveRoot.tracks = {constantTrack(mt::KIND_JOINT_TRANSLATION, 10, {0, 4, 0, 0})};
    turnOne.tracks = {constantTrack(mt::KIND_JOINT_ROTATION, 11, {0.6f, 0, 0, 0.8f})};
    uModel unit;
    unit.setModel(model(kx::test::poseChain(3)));
    unit.setMotionList(0, motions({all, moveRoot, turnOne}));
    auto driving = [&unit](uint32_t j) { return unit.mJointCapture[j].mLayer; };

    ASSERT_TRUE(unit.setMotion(0, 0x000, 6.0f, 0.0f, 1.0f, 0));
    unit.updateMotion();
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(driving(j), -1) << "layer 0 from nothing fades nothing";
    EXPECT_FLOAT_EQ(unit.mJoints[2].mQuat.y, 0.6f);

    // Layer 1 turns joint 1 at full weight and does not restart below.
    ASSERT_TRUE(unit.setMotion(1, 0x002, 0.0f, 0.0f, 1.0f, 0));
    unit.updateMotion();
    unit.mJoints[0].mTrans = {1, 2, 3};
    const KxQuaternion shown = unit.mJoints[2].mQuat;
    ASSERT_TRUE(unit.setMotion(0, 0x001, 6.0f, 0.0f, 1.0f, 0));
    unit.updateMotion();
    EXPECT_EQ(driving(0), 0) << "the old motion turned it";
    EXPECT_EQ(driving(1), -1) << "covered at full weight by layer 1";
    EXPECT_EQ(driving(2), 0);
    EXPECT_EQ(unit.mJointCapture[0].mTrans.y, 2.0f) << "the pose before the new motion";
    EXPECT_EQ(unit.mJointCapture[2].mQuat.y, shown.y);
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(unit.mJointCapture[j].mFlags, 0u) << "work flags end every binding cleared";
    EXPECT_NE(unit.mStickyAttr & Motion::ATTR_NO_LOOP, 0u) << "the layers' attributes stay sticky";

    // Without interpolation frames nothing is captured, and the layer's
    // fade ends at once, releasing its joints.
    unit.mJoints[0].mTrans = {4, 4, 4};
    ASSERT_TRUE(unit.setMotion(0, 0x000, 0.0f, 0.0f, 1.0f, 0));
    unit.updateMotion();
    EXPECT_EQ(unit.mJointCapture[0].mTrans.y, 2.0f);
    EXPECT_EQ(driving(0), -1);
    // A layer of weight 0 above layer 0 captures nothing either.
    ASSERT_TRUE(unit.setMotion(2, 0x000, 6.0f, 0.0f, 1.0f, 0));
    unit.mMotion[2].mBlend = 0.0f;
    unit.updateMotion();
    EXPECT_EQ(driving(1), -1);

    // Stopping every motion fades all joints to the rest pose from layer 0.
    unit.setMotion(1, 0xFFFF, 6.0f, 0.0f, 1.0f, 0);
    unit.setMotion(2, 0xFFFF, 6.0f, 0.0f, 1.0f, 0);
    unit.setMotion(0, 0xFFFF, 6.0f, 0.0f, 1.0f, 0);
    const KxVector3 before = unit.mJoints[0].mTrans;
    unit.updateMotion();
    for (uint32_t j = 0; j < 3; ++j)
        EXPECT_EQ(driving(j), 2) << "the highest pending layer drives";
    EXPECT_EQ(unit.mJointCapture[0].mTrans.y, before.y);
    EXPECT_EQ(unit.mJoints[0].mTrans.y, 0.0f) << "the joints are in the rest pose";
    EXPECT_EQ(unit.mMotionCalcFlag & uModel::CALC_POSED, 0u);
}

namespace {

// Root translation from 'from' to 'to' over frames 0-30.
LmtMotion walk(std::array<float, 4> from, std::array<float, 4> to, int32_t loopFrame)
{
    LmtMotion m;
    m.frameCount = 31;
    m.loopFrame = loopFrame;
    m.tracks = {keyedTrack(mt::KIND_ROOT_TRANSLATION, 0xFF, {{from, 30}, {to, 0}})};
    return m;
}

constexpr uint32_t kWalk = 0x000;     // +x 100 over 30 frames, looping at 0
constexpr uint32_t kWalkZ = 0x001;    // +z 60, looping at 0
constexpr uint32_t kFromFive = 0x002; // +x from 5 to 105, once

} // namespace

class RootMotion : public kx::test::PoseFixture {
protected:
    RootMotion()
    {
        mUnit.setModel(model(kx::test::poseChain(2)));
        mUnit.setMotionList(0, motions({walk({0, 0, 0, 0}, {100, 0, 0, 0}, 0), walk({0, 0, 0, 0}, {0, 0, 60, 0}, 0),
                                        walk({5, 0, 0, 0}, {105, 0, 0, 0}, -1)}));
    }
    uModel mUnit;
};

TEST_F(RootMotion, MovesTheUnitByTheBlendedRootOfEachUpdate)
{
    constexpr float s = 100.0f / 30.0f;
    const KxQuaternion quarterY{0, 0.70710678f, 0, 0.70710678f};
    struct Case {
        std::string name;
        std::function<void(uModel&)> start;
        std::vector<KxVector3> positions; // after each update
    };
    const Case cases[] = {
        {"a walking loop across its wrap",
         [](uModel& u) { u.setMotion(0, kWalk, 0, 28, 1, 0); },
         {{0, 0, 0}, {s, 0, 0}, {2 * s, 0, 0}, {3 * s, 0, 0}}},
        {"no root motion",
         [](uModel& u) { u.setMotion(0, kWalk, 0, 0, 1, Motion::ATTR_NO_ROOT); },
         {{0, 0, 0}, {0, 0, 0}}},
        {"two relative layers, the second at half weight",
         [](uModel& u) {
             u.setMotion(0, kWalk, 0, 0, 1, 0);
             u.setMotion(1, kWalkZ, 0, 0, 1, 0);
             u.mMotion[1].mBlend = 0.5f;
         },
         {{0, 0, 0}, {s / 2, 0, 1}, {s, 0, 2}}},
        {"mirrored data",
         [](uModel& u) { u.setMotion(0, kWalk, 0, 0, 1, Motion::ATTR_MIRROR); },
         {{0, 0, 0}, {-s, 0, 0}}},
        {"mirrored root only",
         [](uModel& u) { u.setMotion(0, kWalk, 0, 0, 1, Motion::ATTR_MIRROR_ROOT); },
         {{0, 0, 0}, {-s, 0, 0}}},
        {"absolute",
         [](uModel& u) {
             u.mScale = {2, 2, 2};
             u.setMotion(0, kWalk, 0, 10, 1, Motion::ATTR_ABSOLUTE);
         },
         {{10 * s, 0, 0}, {11 * s, 0, 0}}},
        {"absolute scaled",
         [](uModel& u) {
             u.mScale = {2, 2, 2};
             u.setMotion(0, kWalk, 0, 10, 1, Motion::ATTR_ABSOLUTE_SCALED);
         },
         {{20 * s, 0, 0}, {22 * s, 0, 0}}},
        {"the previous pose from zero",
         [](uModel& u) { u.setMotion(0, kWalk, 0, 10, 1, Motion::ATTR_ROOT_FROM_ZERO); },
         {{10 * s, 0, 0}, {11 * s, 0, 0}}},
        {"one step back at the start frame",
         [](uModel& u) { u.setMotion(0, kFromFive, 0, 0, 1, Motion::ATTR_ROOT_STEP_BACK); },
         {{5, 0, 0}, {5 + s, 0, 0}}},
        {"one step back inside the motion",
         [](uModel& u) { u.setMotion(0, kFromFive, 0, 10, 1, Motion::ATTR_ROOT_STEP_BACK); },
         {{s, 0, 0}, {2 * s, 0, 0}}},
        {"continuing the previous motion's remaining root",
         [](uModel& u) {
             u.setMotion(0, kFromFive, 0, 0, 1, 0);
             for (int i = 0; i < 3; ++i)
                 u.updateMotion();
             u.mPos = {};
             u.setMotion(0, kWalk, 0, 10, 1, Motion::ATTR_ROOT_CONTINUE);
         },
         {{s, 0, 0}, {2 * s, 0, 0}}},
        {"without continuing",
         [](uModel& u) {
             u.setMotion(0, kFromFive, 0, 0, 1, 0);
             for (int i = 0; i < 3; ++i)
                 u.updateMotion();
             u.mPos = {};
             u.setMotion(0, kWalk, 0, 10, 1, 0);
         },
         {{0, 0, 0}, {s, 0, 0}}},
        {"in the unit's frame with the translation scale on its local axes",
         [quarterY](uModel& u) {
             u.mQuat = quarterY;
             u.mNullTransScale = {0.5f, 1, 1};
             u.setMotion(0, kWalk, 0, 0, 1, 0);
         },
         {{0, 0, 0}, {0, 0, -s / 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uModel& u = mUnit;
        u.mPos = {};
        u.mQuat = KxQuaternion::IDENTITY;
        u.mScale = {1, 1, 1};
        u.mNullTransScale = {1, 1, 1};
        for (uint32_t i = 0; i < uModel::kMotionLayerNum; ++i)
            u.setMotion(i, 0xFFFF, 0, 0, 1, 0);
        u.updateMotion();
        c.start(u);
        for (size_t k = 0; k < c.positions.size(); ++k) {
            const KxVector3 before = u.mPos;
            u.updateMotion();
            EXPECT_NEAR(u.mPos.x, c.positions[k].x, 1e-3f) << "update " << k;
            EXPECT_NEAR(u.mPos.y, c.positions[k].y, 1e-3f) << "update " << k;
            EXPECT_NEAR(u.mPos.z, c.positions[k].z, 1e-3f) << "update " << k;
            const bool absolute = (u.mMotion[0].mAttr & (Motion::ATTR_ABSOLUTE | Motion::ATTR_ABSOLUTE_SCALED)) != 0;
            const KxVector3 d = absolute ? KxVector3{} : u.mPos - before;
            EXPECT_NEAR(u.mDeltaPos.x, d.x, 1e-4f) << "update " << k;
            EXPECT_NEAR(u.mDeltaPos.z, d.z, 1e-4f) << "update " << k;
        }
    }
}

TEST_F(RootMotion, RootRotationTurnsTheUnitOrSetsIt)
{
    // A quarter turn about y over 30 frames.
    LmtMotion turn;
    turn.frameCount = 31;
    turn.tracks = {
        keyedTrack(mt::KIND_ROOT_ROTATION, 0xFF, {{{0, 0, 0, 1}, 30}, {{0, 0.70710678f, 0, 0.70710678f}, 0}}, 1.0f, 6)};
    mUnit.setMotionList(1, motions({turn}));
    ASSERT_TRUE(mUnit.setMotion(0, 0x100, 0, 0, 1, 0));
    // Frames 0-30 sampled, then the end again.
    for (int i = 0; i < 32; ++i)
        mUnit.updateMotion();
    EXPECT_NEAR(mUnit.mQuat.y, 0.70710678f, 1e-3f) << "the per-update turns add up to the motion's";
    EXPECT_NEAR(mUnit.mQuat.w, 0.70710678f, 1e-3f);
    EXPECT_NEAR(mUnit.mDeltaQuat.w, 1.0f, 1e-6f) << "the end holds";

    ASSERT_TRUE(mUnit.setMotion(0, 0x100, 0, 15, 1, Motion::ATTR_SET_ROTATION | Motion::ATTR_ROOT_FROM_ZERO));
    mUnit.updateMotion();
    // Frame 15: an eighth turn.
    EXPECT_NEAR(mUnit.mQuat.y, 0.38268343f, 1e-3f) << "set to the root turn, not added";
    EXPECT_NEAR(mUnit.mQuat.w, 0.92387953f, 1e-3f);
    EXPECT_EQ(mUnit.mDeltaQuat.w, 1.0f);
}
