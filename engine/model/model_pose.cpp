#include <array>
#include <cassert>

#include "engine/model/model.h"
#include "engine/model/model_resource.h"
#include "engine/model/motion_math.h"

namespace {

namespace mt = nMotionTrack;
using namespace nMotionMath;
using Motion = uModel::Motion;
using Joint = uModel::Joint;
using JointWork = uModel::JointWork;

constexpr float kEpsilon = 1.1920929e-07f;
// Joint types of the aim joint and of the joints whose parent becomes the
// aim origin.
constexpr uint8_t kAimType = 20;

bool isAimOriginType(uint8_t type)
{
    auto in = [type](uint8_t lo, uint8_t hi) { return type >= lo && type <= hi; };
    return in(5, 6) || in(15, 18) || in(21, 22) || in(44, 51);
}

KxQuaternion toQuat(const KxVector4& v)
{
    return {v.x, v.y, v.z, v.w};
}

KxVector3 toVec3(const KxVector4& v)
{
    return {v.x, v.y, v.z};
}

KxMatrix44 poseMatrix(const KxQuaternion& q, const KxVector3& t)
{
    KxMatrix44 m;
    m.setQuaternion(q);
    m.setRow(3, {t.x, t.y, t.z, 1.0f});
    return m;
}

// The rotation rows of a joint's inverse bind matrix at unit length: the
// joint's frame for the mirror conversion; the identity for no joint.
KxMatrix44 bindFrame(const rModel* model, uint32_t index, uint32_t jointNum)
{
    KxMatrix44 f;
    if (!model || index >= jointNum)
        return f;
    const KxMatrix44& b = model->getJointInvBindMatrix()[index];
    for (int r = 0; r < 3; ++r) {
        KxVector3 row{b.m[r][0], b.m[r][1], b.m[r][2]};
        const float len = row.length();
        if (len > 0.0f)
            row *= 1.0f / len;
        f.setRow(r, {row.x, row.y, row.z, 0.0f});
    }
    return f;
}

KxMatrix44 transposed(const KxMatrix44& m)
{
    KxMatrix44 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = m.m[c][r];
    return t;
}

// A layer's sampled pose for one joint: rotation, translation, scale and the
// weights the blend gives them.
struct Sample {
    KxQuaternion rot;
    KxVector3 trans;
    KxVector3 scale{1.0f, 1.0f, 1.0f};
};

// This update's sampled local poses by joint index (a zero rotation reads
// as the identity matrix), for the aim origin.
struct LocalPose {
    KxQuaternion rot{0.0f, 0.0f, 0.0f, 0.0f};
    KxVector3 trans;
};

} // namespace

KxQuaternion uModel::getBindQuat(uint32_t index) const
{
    const rModel* model = getModel();
    if ((mMotionCalcFlag & CALC_IDENTITY_REST) || !model)
        return KxQuaternion::IDENTITY;
    return matrixToQuat(model->getJointLocalMatrix()[index]);
}

void uModel::mirrorJointPose(const Joint& joint, KxVector3& trans, KxQuaternion& rot) const
{
    const rModel* model = getModel();
    const uint32_t n = uint32_t(mJoints.size());
    const uint32_t j = mJointNumberTable[joint.mNo];
    const uint32_t s = joint.mSymmetry;
    const uint32_t pj = joint.mParent;
    const uint32_t ps = s < n ? mJoints[s].mParent : kNoJoint;
    KxMatrix44 d;
    d.m[0][0] = -1.0f;
    const KxMatrix44 m = transposed(bindFrame(model, j, n)) * d * bindFrame(model, s, n) * poseMatrix(rot, trans) *
                         transposed(bindFrame(model, ps, n)) * d * bindFrame(model, pj, n);
    trans = {m.m[3][0], m.m[3][1], m.m[3][2]};
    rot = matrixToQuat(m);
}

namespace {

// The layers into the joints. The plain form reads rotation and translation
// only; the full one adds scale, mirrored layers, limb requests and aim
// joints.
template <bool kFull>
void samplePose(uModel& model)
{
    const uint32_t n = uint32_t(model.mJoints.size());
    // Joint indices are bytes: the resource refuses larger skeletons.
    assert(n <= uModel::kJointNumberNum);
    std::array<LocalPose, uModel::kJointNumberNum> table;
    KxMatrix44 unit;
    KxVector3 origin;
    if constexpr (kFull) {
        unit = poseMatrix(model.mQuat, model.mPos);
        model.mLimbSolveRequest = 0;
        origin = model.mPos;
    }
    bool first = true;
    for (uint32_t i = 0; i < model.mBlendNum; ++i) {
        Motion& m = model.mMotion[i];
        if (m.mMotionNo == Motion::kNoMotion)
            continue;
        const bool override = (m.mAttr & Motion::ATTR_OVERRIDE) != 0;
        const bool write = first || override;
        const bool writesDefaults = first && !override;
        const bool additive = (m.mAttr & Motion::ATTR_ADDITIVE) != 0;
        const bool neutral = additive || (model.mMotionCalcFlag & uModel::CALC_IDENTITY_REST);
        const bool mirroring = kFull && (m.mAttr & Motion::ATTR_MIRROR);
        const uint32_t workNum = std::min<uint32_t>(n, uint32_t(m.mJointWork.size()));
        first = false;
        for (uint32_t j = 0; j < workNum; ++j) {
            Joint& joint = model.mJoints[j];
            if (joint.mAttr & Joint::ATTR_NO_MOTION)
                continue;
            const bool partner = mirroring && joint.mSymmetry < workNum;
            const uint32_t src = partner ? joint.mSymmetry : j;
            JointWork& w = m.mJointWork[src];
            if (!(w.mFlags & JointWork::TRACK_ANY) && !writesDefaults)
                continue;
            Sample s;
            s.rot = w.mRot.mpTrack ? toQuat(mt::evalTrack(w.mRot, m.mSampleFrame))
                                   : (neutral ? KxQuaternion::IDENTITY : model.getBindQuat(src));
            s.trans = w.mTrans.mpTrack ? toVec3(mt::evalTrack(w.mTrans, m.mSampleFrame))
                                       : (neutral ? KxVector3{} : model.mJoints[src].mOffset);
            const float wr = w.mRot.mWeight * m.mBlend;
            const float wt = w.mTrans.mWeight * m.mBlend;
            if constexpr (kFull) {
                if (partner)
                    model.mirrorJointPose(joint, s.trans, s.rot);
                if (w.mScale.mpTrack)
                    s.scale = toVec3(mt::evalTrack(w.mScale, m.mSampleFrame));
                table[j] = {s.rot, s.trans};
                if (joint.mType != 0)
                    model.mLimbSolveRequest = 1;
                if (isAimOriginType(joint.mType)) {
                    KxMatrix44 chain;
                    uint32_t p = joint.mParent;
                    for (uint32_t guard = 0; p < n && guard < n; ++guard, p = model.mJoints[p].mParent)
                        chain = chain * poseMatrix(table[p].rot, table[p].trans);
                    origin = (chain * unit).transformPoint({});
                }
                if (joint.mType == kAimType) {
                    const KxVector3 to = unit.transformPoint(s.trans) - origin;
                    const float len = to.length();
                    s.trans = len >= kEpsilon ? to * (1.0f / len) : to;
                    joint.mLength = write ? len : joint.mLength + (len - joint.mLength) * wt;
                }
            }
            if (write) {
                joint.mQuat = s.rot;
                joint.mTrans = s.trans;
                joint.mScale = s.scale;
            } else if (additive) {
                joint.mQuat = multiply(normalize(nlerp(KxQuaternion::IDENTITY, s.rot, wr)), joint.mQuat);
                joint.mTrans += s.trans * wt;
                if constexpr (kFull) {
                    const float ws = w.mScale.mWeight * m.mBlend;
                    const KxVector3 one{1.0f, 1.0f, 1.0f};
                    const KxVector3 f = one + (s.scale - one) * ws;
                    joint.mScale = {joint.mScale.x * f.x, joint.mScale.y * f.y, joint.mScale.z * f.z};
                }
            } else {
                joint.mQuat = normalize(nlerp(joint.mQuat, s.rot, wr));
                joint.mTrans += (s.trans - joint.mTrans) * wt;
                if constexpr (kFull)
                    joint.mScale += (s.scale - joint.mScale) * (w.mScale.mWeight * m.mBlend);
            }
            if (kFull && joint.mType == kAimType)
                joint.mTrans.normalize();
        }
    }
}

} // namespace

void uModel::calcJointPose()
{
    samplePose<false>(*this);
}

void uModel::calcJointPoseEx()
{
    samplePose<true>(*this);
}

void uModel::blendInterPose()
{
    bool fading = false;
    for (uint32_t i = 0; i < mBlendNum; ++i)
        fading |= (mMotion[i].mState & Motion::STATE_INTERPOLATE) != 0;
    if (!fading) {
        mStickyAttr = 0;
        return;
    }
    for (uint32_t j = 0; j < mJoints.size() && j < mJointCapture.size(); ++j) {
        const JointCapture& w = mJointCapture[j];
        Joint& joint = mJoints[j];
        if (w.mLayer < 0 || uint32_t(w.mLayer) >= kMotionLayerNum ||
            (joint.mAttr & (Joint::ATTR_NO_MOTION | Joint::ATTR_NO_BLEND)))
            continue;
        const float a = mMotion[w.mLayer].mInterRate;
        if (a == 0.0f)
            continue;
        joint.mQuat = normalize(nlerp(joint.mQuat, w.mQuat, a));
        joint.mTrans += (KxVector3{w.mTrans.x, w.mTrans.y, w.mTrans.z} - joint.mTrans) * a;
        joint.mScale += (KxVector3{w.mScale.x, w.mScale.y, w.mScale.z} - joint.mScale) * a;
    }
}
