#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "tests/engine/model/pose_fixture.h"

namespace {

using Motion = uModel::Motion;
using Joint = uModel::Joint;
using kx::test::constantTrack;
using kx::test::keyedTrack;
using kx::test::LmtMotion;
using kx::test::PoseJoint;
namespace mt = nMotionTrack;

class PoseSampling : public kx::test::PoseFixture {};

void expectQuat(const KxQuaternion& q, std::array<float, 4> e, const char* what)
{
    EXPECT_NEAR(q.x, e[0], 1e-5f) << what;
    EXPECT_NEAR(q.y, e[1], 1e-5f) << what;
    EXPECT_NEAR(q.z, e[2], 1e-5f) << what;
    EXPECT_NEAR(q.w, e[3], 1e-5f) << what;
}

void expectVec(const KxVector3& v, std::array<float, 3> e, const char* what)
{
    EXPECT_NEAR(v.x, e[0], 1e-5f) << what;
    EXPECT_NEAR(v.y, e[1], 1e-5f) << what;
    EXPECT_NEAR(v.z, e[2], 1e-5f) << what;
}

} // namespace

TEST_F(PoseSampling, LayersWriteBlendAddAndOverride)
{
    // Motion 0 turns every joint by q1 and moves joints 0 and 1; motion 1
    // turns them by q2 (q1 . q2 < 0) and moves joint 0; motion 2 is the
    // identity everywhere.
    const std::array<float, 4> q1{0, 0.6f, 0, 0.8f}, q2{0, -0.8f, 0, -0.6f};
    LmtMotion a, b, still;
    a.frameCount = b.frameCount = still.frameCount = 11;
    for (uint8_t j = 10; j < 13; ++j) {
        a.tracks.push_back(constantTrack(mt::KIND_JOINT_ROTATION, j, q1));
        b.tracks.push_back(constantTrack(mt::KIND_JOINT_ROTATION, j, q2));
        still.tracks.push_back(constantTrack(mt::KIND_JOINT_ROTATION, j, {0, 0, 0, 1}));
        still.tracks.push_back(constantTrack(mt::KIND_JOINT_TRANSLATION, j, {0, 0, 0, 0}));
    }
    a.tracks.push_back(constantTrack(mt::KIND_JOINT_TRANSLATION, 10, {1, 2, 3, 0}));
    a.tracks.push_back(constantTrack(mt::KIND_JOINT_TRANSLATION, 11, {1, 2, 3, 0}));
    b.tracks.push_back(constantTrack(mt::KIND_JOINT_TRANSLATION, 10, {3, 2, 1, 0}));
    rModel* resource = model(kx::test::poseChain(3));
    rMotionList* list = motions({a, b, still});
    const float h = 0.70710678f;

    struct Case {
        std::string name;
        std::function<void(uModel&)> setup;
        std::function<void(const uModel&)> check;
    };
    const Case cases[] = {
        {"one layer writes every joint", [](uModel&) {},
         [&](const uModel& u) {
             for (const Joint& j : u.mJoints) {
                 expectQuat(j.mQuat, q1, "rotation");
                 expectVec(j.mScale, {1, 1, 1}, "scale");
             }
             expectVec(u.mJoints[1].mTrans, {1, 2, 3}, "translation");
             expectVec(u.mJoints[2].mTrans, {0, 1, 0}, "no track: the offset");
         }},
        {"an identity rest pose", [](uModel& u) { u.mMotionCalcFlag |= uModel::CALC_IDENTITY_REST; },
         [](const uModel& u) {
             expectVec(u.mJoints[2].mTrans, {0, 0, 0}, "no track: zero");
         }},
        {"a second layer at half weight",
         [](uModel& u) {
             u.setMotion(1, 0x001, 0, 0, 1, 0);
             u.mMotion[1].mBlend = 0.5f;
         },
         [&](const uModel& u) {
             expectQuat(u.mJoints[0].mQuat, {0, h, 0, h}, "midpoint of q1 and -q2");
             expectVec(u.mJoints[0].mTrans, {2, 2, 2}, "halfway");
             expectVec(u.mJoints[1].mTrans, {1, 2, 3}, "no track on the second layer: unchanged");
         }},
        {"an additive identity layer",
         [](uModel& u) {
             u.setMotion(1, 0x002, 0, 0, 1, Motion::ATTR_ADDITIVE);
             u.mMotion[1].mBlend = 0.3f;
         },
         [&](const uModel& u) {
             expectQuat(u.mJoints[0].mQuat, q1, "unchanged");
             expectVec(u.mJoints[0].mTrans, {1, 2, 3}, "unchanged");
         }},
        {"an override layer",
         [](uModel& u) {
             u.setMotion(1, 0x001, 0, 0, 1, Motion::ATTR_OVERRIDE);
             u.mMotion[1].mBlend = 0.5f;
         },
         [&](const uModel& u) {
             expectQuat(u.mJoints[0].mQuat, q2, "written as sampled");
             expectVec(u.mJoints[0].mTrans, {3, 2, 1}, "written");
             expectVec(u.mJoints[1].mTrans, {0, 1, 0}, "a written joint without the track: the offset");
         }},
        {"a joint not animated by motions",
         [](uModel& u) {
             u.mJoints[1].mAttr |= Joint::ATTR_NO_MOTION;
             u.mJoints[1].mTrans = {7, 7, 7};
         },
         [](const uModel& u) {
             expectVec(u.mJoints[1].mTrans, {7, 7, 7}, "kept");
             expectQuat(u.mJoints[1].mQuat, {0, 0, 0, 1}, "kept");
         }},
    };
    for (const Case& c : cases) {
        for (bool full : {false, true}) {
            SCOPED_TRACE(c.name + (full ? " (full sampler)" : ""));
            uModel u;
            u.setModel(resource);
            u.setMotionList(0, list);
            for (Joint& j : u.mJoints)
                j.mScale = {5, 5, 5};
            if (full)
                u.mMotionCalcFlag |= uModel::CALC_FULL_SAMPLER;
            ASSERT_TRUE(u.setMotion(0, 0x000, 0, 0, 1, 0));
            c.setup(u);
            u.updateMotion();
            c.check(u);
        }
    }
}

TEST_F(PoseSampling, PlainAndFullSamplersAgreeWhereNoFullOneIsNeeded)
{
    // Keyed rotations and translations on four joints over three layers.
    auto motion = [](float k) {
        LmtMotion m;
        m.frameCount = 21;
        m.loopFrame = 0;
        for (uint8_t j = 10; j < 14; ++j) {
            const float a = 0.1f * float(j - 9) * k;
            m.tracks.push_back(keyedTrack(mt::KIND_JOINT_ROTATION, j,
                                          {{{a, 0.2f, -a, 0.9f}, 7}, {{-a, 0.5f, a, 0.7f}, 13}, {{0, 0, a, 1}, 0}}));
            m.tracks.push_back(
                keyedTrack(mt::KIND_JOINT_TRANSLATION, j, {{{a, 1, 2, 0}, 20}, {{3, a, 1, 0}, 0}}, 0.75f));
        }
        return m;
    };
    rModel* resource = model(kx::test::poseChain(4));
    rMotionList* list = motions({motion(1.0f), motion(-2.0f), motion(0.5f)});
    uModel plain, full;
    for (uModel* u : {&plain, &full}) {
        u->setModel(resource);
        u->setMotionList(0, list);
        u->setMotion(0, 0x000, 0, 0, 1, 0);
        u->setMotion(1, 0x001, 0, 3, 0.5f, 0);
        u->setMotion(2, 0x002, 0, 5, 1.5f, Motion::ATTR_ADDITIVE);
        u->mMotion[1].mBlend = 0.4f;
        u->mMotion[2].mBlend = 0.7f;
    }
    full.mMotionCalcFlag |= uModel::CALC_FULL_SAMPLER;
    for (int frame = 0; frame < 25; ++frame) {
        plain.updateMotion();
        full.updateMotion();
        for (uint32_t j = 0; j < 4; ++j) {
            const Joint &p = plain.mJoints[j], &f = full.mJoints[j];
            EXPECT_EQ(std::memcmp(&p.mQuat, &f.mQuat, sizeof(KxQuaternion)), 0) << frame << " " << j;
            EXPECT_EQ(std::memcmp(&p.mTrans, &f.mTrans, 12), 0) << frame << " " << j;
            EXPECT_EQ(std::memcmp(&p.mScale, &f.mScale, 12), 0) << frame << " " << j;
        }
    }
    EXPECT_NE(plain.mJoints[3].mQuat.x, 0.0f) << "the poses moved";
}

namespace {

using Mat = std::array<std::array<double, 4>, 4>;

Mat identity()
{
    Mat m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
    return m;
}

Mat mul(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Mat transpose(const Mat& a)
{
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[j][i];
    return r;
}

// Row-vector rotation matrix of a unit quaternion, translation in row 3.
Mat pose(std::array<double, 4> q, std::array<double, 3> t)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0},
             {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0},
             {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0},
             {t[0], t[1], t[2], 1}}};
}

// The frame a bind matrix's rotation rows give, at unit length.
Mat bindFrame(const std::array<float, 9>& rows)
{
    Mat f = identity();
    for (int r = 0; r < 3; ++r) {
        const double len = std::sqrt(double(rows[r * 3]) * rows[r * 3] + double(rows[r * 3 + 1]) * rows[r * 3 + 1] +
                                     double(rows[r * 3 + 2]) * rows[r * 3 + 2]);
        for (int c = 0; c < 3; ++c)
            f[r][c] = rows[r * 3 + c] / len;
    }
    return f;
}

std::array<float, 9> rotZ(double deg, double scale = 1)
{
    const double a = deg * M_PI / 180, c = std::cos(a) * scale, s = std::sin(a) * scale;
    return {float(c), float(s), 0, float(-s), float(c), 0, 0, 0, float(scale)};
}

std::array<float, 9> rotX(double deg)
{
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, float(c), float(s), 0, float(-s), float(c)};
}

// The rotation of a matrix's upper 3x3 (Shepperd's method), up to sign.
std::array<double, 4> quatOf(const Mat& m)
{
    const double t = m[0][0] + m[1][1] + m[2][2];
    std::array<double, 4> q;
    if (t > 0) {
        const double s = std::sqrt(t + 1) * 2;
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, s / 4};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {s / 4, (m[0][1] + m[1][0]) / s, (m[2][0] + m[0][2]) / s, (m[1][2] - m[2][1]) / s};
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    } else {
        const double s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[2][0] + m[0][2]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[0][1] - m[1][0]) / s};
    }
    return q;
}

} // namespace

TEST_F(PoseSampling, MirroredLayersPlayTheSymmetricJointsTracks)
{
    // A root, two arms (1 and 2) and two hands (3 under 1, 4 under 2),
    // each side with its own bind frame; the right hand's rows are scaled.
    const std::vector<PoseJoint> joints{
        {0xFF, {0, 0, 0}, 0xFF, rotZ(0)}, {0, {2, 0, 0}, 2, rotZ(30)},     {0, {-2, 0, 0}, 1, rotZ(-40)},
        {1, {1, 0, 0}, 4, rotX(20)},      {2, {-1, 0, 0}, 3, rotZ(50, 2)},
    };
    const std::array<double, 4> qArm{0.1, 0.2, 0.3, 0.9}, qHand{-0.4, 0.1, 0.2, 0.8};
    auto unit = [](std::array<double, 4> q) {
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        return std::array<float, 4>{float(q[0] / n), float(q[1] / n), float(q[2] / n), float(q[3] / n)};
    };
    const std::array<float, 4> arm = unit(qArm), hand = unit(qHand);
    LmtMotion m;
    m.frameCount = 2;
    m.tracks = {constantTrack(mt::KIND_JOINT_ROTATION, 11, arm),
                constantTrack(mt::KIND_JOINT_TRANSLATION, 11, {3, 1, 2, 0}),
                constantTrack(mt::KIND_JOINT_ROTATION, 13, hand),
                constantTrack(mt::KIND_JOINT_TRANSLATION, 13, {1, -1, 0.5f, 0}),
                constantTrack(mt::KIND_JOINT_ROTATION, 10, {0, 0.6f, 0, 0.8f})};
    uModel u;
    u.setModel(model(kx::test::poseSkeleton(joints)));
    u.setMotionList(0, motions({m}));
    ASSERT_TRUE(u.setMotion(0, 0x000, 0, 0, 1, Motion::ATTR_MIRROR));
    u.updateMotion();

    const Mat d = {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    auto reference = [&](uint32_t j, std::array<float, 4> q, std::array<float, 3> t) {
        const uint32_t s = joints[j].symmetry, pj = joints[j].parent, ps = joints[s].parent;
        const Mat L = pose({q[0], q[1], q[2], q[3]}, {t[0], t[1], t[2]});
        return mul(mul(mul(mul(mul(mul(transpose(bindFrame(joints[j].bindRows)), d), bindFrame(joints[s].bindRows)), L),
                           transpose(bindFrame(joints[ps].bindRows))),
                       d),
                   bindFrame(joints[pj].bindRows));
    };
    struct Expect {
        uint32_t joint;
        std::array<float, 4> q;
        std::array<float, 3> t;
    };
    // Joint 1 has no tracks of its partner: the partner's rest pose, mirrored.
    const Expect expects[] = {{2, arm, {3, 1, 2}}, {4, hand, {1, -1, 0.5f}}, {1, {0, 0, 0, 1}, {-2, 0, 0}}};
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.joint);
        const Mat ref = reference(e.joint, e.q, e.t);
        const Joint& j = u.mJoints[e.joint];
        EXPECT_NEAR(j.mTrans.x, ref[3][0], 1e-4);
        EXPECT_NEAR(j.mTrans.y, ref[3][1], 1e-4);
        EXPECT_NEAR(j.mTrans.z, ref[3][2], 1e-4);
        const std::array<double, 4> q = quatOf(ref);
        const double dot = q[0] * j.mQuat.x + q[1] * j.mQuat.y + q[2] * j.mQuat.z + q[3] * j.mQuat.w;
        EXPECT_NEAR(std::abs(dot), 1.0, 1e-4);
    }
    expectQuat(u.mJoints[0].mQuat, {0, 0.6f, 0, 0.8f}, "no partner: its own tracks");

    // With identity bind frames the conversion is the reflection through x = 0.
    std::vector<PoseJoint> plain = joints;
    for (PoseJoint& p : plain)
        p.bindRows = rotZ(0);
    uModel v;
    v.setModel(model(kx::test::poseSkeleton(plain)));
    v.setMotionList(0, u.getMotionList(0));
    ASSERT_TRUE(v.setMotion(0, 0x000, 0, 0, 1, Motion::ATTR_MIRROR));
    v.updateMotion();
    expectVec(v.mJoints[2].mTrans, {-3, 1, 2}, "reflected translation");
    expectQuat(v.mJoints[2].mQuat, {arm[0], -arm[1], -arm[2], arm[3]}, "reflected rotation");
}

TEST_F(PoseSampling, AimJointsPointFromTheLimbOrigin)
{
    // Joint 1 (type 5) makes its parent, joint 0, the aim origin; joint 2
    // (type 20) aims at its sampled point from there.
    LmtMotion m;
    m.frameCount = 2;
    m.tracks = {constantTrack(mt::KIND_JOINT_TRANSLATION, 10, {0, 5, 0, 0}),
                constantTrack(mt::KIND_JOINT_ROTATION, 11, {0, 0, 0, 1}, 1.0f, 5),
                constantTrack(mt::KIND_JOINT_TRANSLATION, 12, {10, 0, 0, 0}, 1.0f, 20)};
    uModel u;
    u.setModel(model(kx::test::poseChain(3)));
    u.setMotionList(0, motions({m}));
    u.mPos = {1, 2, 3};
    ASSERT_TRUE(u.setMotion(0, 0x000, 0, 0, 1, Motion::ATTR_NO_ROOT));
    u.updateMotion();
    // Origin (1, 7, 3), target (11, 2, 3).
    const float len = std::sqrt(125.0f);
    EXPECT_NEAR(u.mJoints[2].mLength, len, 1e-4f);
    expectVec(u.mJoints[2].mTrans, {10 / len, -5 / len, 0}, "unit direction");
    EXPECT_EQ(u.mLimbSolveRequest, 1);
    EXPECT_EQ(u.mJoints[1].mType, 5);
    EXPECT_EQ(u.mJoints[2].mType, 20);
}

class CrossFade : public kx::test::PoseFixture {};

TEST_F(CrossFade, StartsAtTheCapturedPoseAndEndsAtTheSampledOne)
{
    LmtMotion moved;
    moved.frameCount = 31;
    moved.tracks = {constantTrack(mt::KIND_JOINT_TRANSLATION, 10, {10, 0, 0, 0}),
                    constantTrack(mt::KIND_JOINT_ROTATION, 10, {0, 0.6f, 0, 0.8f})};
    uModel u;
    u.setModel(model(kx::test::poseChain(2)));
    u.setMotionList(0, motions({moved}));
    ASSERT_TRUE(u.setMotion(0, 0x000, 0, 0, 1, 0));
    u.updateMotion();
    u.updateLocalMatrix();
    ASSERT_EQ(u.mJoints[0].mTrans.x, 10.0f);

    // Stopping the only motion with 10 frames fades to the rest pose.
    u.setMotion(0, 0xFFFF, 10, 0, 1, 0);
    const Motion& layer = u.getMotionLayer(0);
    float rate = 1.0f;
    for (int k = 1; k <= 10; ++k) {
        u.updateMotion();
        u.updateLocalMatrix();
        EXPECT_LT(layer.mInterRate, rate) << k;
        rate = layer.mInterRate;
        EXPECT_NEAR(u.mJoints[0].mTrans.x, 10.0f * rate, 1e-4f) << k;
        EXPECT_NEAR(u.mJoints[1].mTrans.y, 1.0f, 1e-6f) << "rest and captured poses agree " << k;
    }
    EXPECT_EQ(rate, 0.0f);
    EXPECT_EQ(u.mJoints[0].mTrans.x, 0.0f) << "the rest pose at the end";
    EXPECT_EQ(u.mJointCapture[0].mLayer, -1) << "released when the fade ends";

    // Rates 1 and 0 on a fading layer, and a joint kept out of fades.
    ASSERT_TRUE(u.setMotion(0, 0x000, 0, 0, 1, 0));
    u.updateMotion();
    u.mJointCapture[0].mLayer = 0;
    u.mJointCapture[0].mTrans = {4, 5, 6, 0};
    u.mJointCapture[0].mQuat = {0, 0, 0.6f, 0.8f};
    u.mJointCapture[0].mScale = {2, 2, 2, 0};
    u.mMotion[0].mState |= Motion::STATE_INTERPOLATE;
    u.mStickyAttr = 0x40;
    const Joint sampled = u.mJoints[0];
    u.mMotion[0].mInterRate = 0.0f;
    u.blendInterPose();
    expectVec(u.mJoints[0].mTrans, {10, 0, 0}, "rate 0 leaves the sampled pose");
    u.mMotion[0].mInterRate = 1.0f;
    u.blendInterPose();
    expectVec(u.mJoints[0].mTrans, {4, 5, 6}, "rate 1 gives the captured pose");
    expectQuat(u.mJoints[0].mQuat, {0, 0, 0.6f, 0.8f}, "rate 1");
    expectVec(u.mJoints[0].mScale, {2, 2, 2}, "rate 1");
    u.mJoints[0] = sampled;
    u.mJoints[0].mAttr |= Joint::ATTR_NO_BLEND;
    u.blendInterPose();
    expectVec(u.mJoints[0].mTrans, {10, 0, 0}, "excluded from fades");
    EXPECT_EQ(u.mStickyAttr, 0x40u);
    u.mMotion[0].mState &= ~Motion::STATE_INTERPOLATE;
    u.blendInterPose();
    EXPECT_EQ(u.mStickyAttr, 0u) << "no layer fades: the sticky attributes go";
}
