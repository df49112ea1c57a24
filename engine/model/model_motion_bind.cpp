#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/model/model.h"
#include "engine/model/motion_math.h"

namespace {

namespace mt = nMotionTrack;
using namespace nMotionMath;
using Motion = uModel::Motion;
using JointWork = uModel::JointWork;
using Work = uModel::JointCapture;

constexpr float kEpsilon = 1.1920929e-07f;

// Role codes a limb-constraint joint writes into the joints after it.
constexpr uint8_t kRoleMember = 0x02;
constexpr uint8_t kRoleEndA = 0x13;
constexpr uint8_t kRoleEndB = 0x14;

// What binding a joint of a limb-constraint type prepares: how many joints
// after it take part, the roles written into them, and whether the first
// one after it is only marked (no full-weight cursors).
struct LimbRole {
    uint32_t prepared = 0;
    uint8_t roles[3] = {};
    uint32_t roleNum = 0;
    bool markOnlyFirst = false;
};

LimbRole limbRole(uint8_t type)
{
    auto in = [type](uint8_t lo, uint8_t hi) { return type >= lo && type <= hi; };
    if (in(3, 4))
        return {3, {kRoleMember, kRoleEndA, kRoleMember}, 3};
    if (in(7, 10) || in(29, 34) || type == 41)
        return {2, {kRoleMember, kRoleEndA}, 2};
    if (in(5, 6) || in(17, 18) || in(21, 22) || in(44, 47) || in(50, 51))
        return {2, {kRoleMember, kRoleEndB}, 2};
    if (in(11, 14))
        return {3, {kRoleMember, kRoleMember, kRoleEndA}, 3};
    if (in(15, 16) || in(48, 49))
        return {3, {kRoleMember, kRoleMember, kRoleEndB}, 3};
    if (in(23, 28) || in(35, 40))
        return {1, {}, 0, true};
    return {};
}

bool mirrored(const Motion& m)
{
    return (m.mAttr & (Motion::ATTR_MIRROR | Motion::ATTR_MIRROR_ROOT)) != 0;
}

// A root pose read from the tracks; the layer's own cursors keep their
// place for the sequential sampling.
struct RootPose {
    KxVector3 trans;
    KxQuaternion rot = KxQuaternion::IDENTITY;
};

RootPose rootAt(const Motion& m, float frame)
{
    mt::TrackCursor t = m.mRootTransCursor, r = m.mRootRotCursor;
    const KxVector4 tv = mt::evalTrack(t, frame), rv = mt::evalTrack(r, frame);
    return {{tv.x, tv.y, tv.z}, {rv.x, rv.y, rv.z, rv.w}};
}

RootPose mirroredRootAt(const Motion& m, float frame)
{
    RootPose p = rootAt(m, frame);
    if (mirrored(m)) {
        p.trans = mirror(p.trans);
        p.rot = mirror(p.rot);
    }
    return p;
}

void setTrackFlags(JointWork& work)
{
    const mt::TrackCursor* cursors[3] = {&work.mRot, &work.mTrans, &work.mScale};
    work.mFlags &= JointWork::TRACK_LIMB;
    for (uint32_t c = 0; c < 3; ++c) {
        if (cursors[c]->mWeight != 0.0f)
            work.mFlags |= JointWork::TRACK_ROT << c;
        if (cursors[c]->mWeight == 1.0f)
            work.mFlags |= JointWork::FULL_ROT << c;
    }
}

// Components the joint work animates that the full-weight bits do not cover.
bool uncovered(uint32_t trackFlags, uint32_t workFlags)
{
    return (trackFlags & JointWork::TRACK_ANY & ~(workFlags & Work::FULL_MASK)) != 0;
}

} // namespace

void uModel::bindMotion()
{
    int32_t first = -1, pending = -1;
    for (uint32_t i = 0; i < mBlendNum; ++i) {
        if (first < 0 && mMotion[i].mMotionNo != Motion::kNoMotion)
            first = int32_t(i);
        if (pending < 0 && (mMotion[i].mState & Motion::STATE_RESTART))
            pending = int32_t(i);
    }
    const uint32_t jointNum = uint32_t(std::min(mJoints.size(), mJointCapture.size()));
    if (first < 0) {
        // Nothing plays: fade from the pose on screen into the rest pose.
        mMotionCalcFlag &= ~CALC_POSED;
        if (!getModel() || pending < 0)
            return;
        int32_t highest = pending;
        for (int32_t i = int32_t(mBlendNum) - 1; i >= pending; --i) {
            if (mMotion[i].mState & Motion::STATE_RESTART) {
                highest = i;
                break;
            }
        }
        for (int32_t i = highest; i >= pending; --i)
            mMotion[i].mState &= ~Motion::STATE_RESTART;
        for (uint32_t j = 0; j < jointNum; ++j) {
            Work& w = mJointCapture[j];
            const Joint& joint = mJoints[j];
            w.mQuat = joint.mQuat;
            w.mTrans = {joint.mTrans.x, joint.mTrans.y, joint.mTrans.z, 0.0f};
            w.mScale = {joint.mScale.x, joint.mScale.y, joint.mScale.z, 0.0f};
            w.mFlags &= Work::KEPT;
            w.mLayer = highest;
        }
        mStickyAttr |= mMotionCalcFlag & CALC_ATTR_MASK;
        resetJointPose();
        return;
    }
    mMotionCalcFlag |= CALC_POSED;
    for (int32_t i = int32_t(mBlendNum) - 1; i >= pending; --i) {
        Motion& m = mMotion[i];
        const bool holds = m.mMotionNo != Motion::kNoMotion;
        if (!(m.mState & Motion::STATE_RESTART)) {
            if (holds && m.mBlend == 1.0f) {
                for (uint32_t j = 0; j < jointNum && j < m.mJointWork.size(); ++j) {
                    Work& w = mJointCapture[j];
                    if (!(w.mFlags & (Work::CAPTURE | Work::CAPTURED | Work::KEPT)))
                        w.mFlags |= (m.mJointWork[j].mFlags >> JointWork::FULL_SHIFT) & Work::FULL_MASK;
                }
            }
            continue;
        }
        m.mState &= ~Motion::STATE_RESTART;
        const bool capture = m.mInterFrame > kEpsilon && (m.mBlend > 0.0f || i == first);
        if (capture) {
            for (uint32_t j = 0; j < jointNum && j < m.mJointWork.size(); ++j) {
                Work& w = mJointCapture[j];
                if (w.mFlags & (Work::CAPTURE | Work::CAPTURED | Work::KEPT))
                    continue;
                if (w.mLayer == i || uncovered(m.mJointWork[j].mFlags, w.mFlags))
                    w.mFlags |= Work::CAPTURE;
            }
        }
        m.mRootTrans = m.mPrevTrans = m.mBaseTrans = {};
        m.mRootQuat = m.mPrevQuat = m.mBaseQuat = KxQuaternion::IDENTITY;
        mt::initTrackCursor(m.mRootTransCursor, nullptr);
        mt::initTrackCursor(m.mRootRotCursor, nullptr);
        std::fill(std::begin(m.mpSequence), std::end(m.mpSequence), nullptr);
        m.mKeyFrameNum = 0;
        m.mpKeyFrameTable = nullptr;
        std::fill(m.mJointWork.begin(), m.mJointWork.end(), JointWork{});
        bindMotionLayer(m, getMotion(m.mMotionNo));
        if (m.mInterCount != 0.0f)
            m.mState |= Motion::STATE_INTERPOLATE;
        if (!capture)
            continue;
        for (uint32_t j = 0; j < jointNum && j < m.mJointWork.size(); ++j) {
            Work& w = mJointCapture[j];
            if (w.mFlags & (Work::CAPTURED | Work::KEPT))
                continue;
            if (!(w.mFlags & Work::CAPTURE) && !uncovered(m.mJointWork[j].mFlags, w.mFlags))
                continue;
            const Joint& joint = mJoints[j];
            w.mQuat = joint.mQuat;
            if (m.mInterCount != 0.0f) {
                w.mFlags |= Work::CAPTURED;
                w.mTrans = {joint.mTrans.x, joint.mTrans.y, joint.mTrans.z, 0.0f};
                w.mScale = {joint.mScale.x, joint.mScale.y, joint.mScale.z, 0.0f};
                w.mLayer = i;
            } else {
                w.mLayer = -1;
            }
        }
    }
    mStickyAttr |= mMotionCalcFlag & CALC_ATTR_MASK;
    for (uint32_t j = 0; j < jointNum; ++j)
        mJointCapture[j].mFlags &= Work::KEPT;
}

void uModel::bindMotionLayer(Motion& m, const rMotionList::Motion* motion)
{
    if (!motion)
        return;
    mt::initTrackCursor(m.mRootTransCursor, nullptr);
    mt::initTrackCursor(m.mRootRotCursor, nullptr);
    m.mFrameMax = float(motion->getFrameCount()) - 1.0f;
    for (uint32_t k = 0; k < kSequencePageNum; ++k)
        m.mpSequence[k] = motion->hasSequence() ? &motion->getSequenceBlock(k) : nullptr;
    m.mKeyFrameNum = std::min(motion->getCurveNum(), KeyFrameNum);
    m.mpKeyFrameTable = motion->getCurves();
    if (motion->getLoopFrame() < 0) {
        m.mAttr |= Motion::ATTR_NO_LOOP;
        m.mLoopFrame = 0.0f;
    } else {
        m.mLoopFrame = float(motion->getLoopFrame());
    }
    if (motion->getFlags() & rMotionList::FLAG_FULL_SAMPLER)
        m.mAttr |= Motion::ATTR_FULL_SAMPLER;
    if (motion->getFlags() & rMotionList::FLAG_FULL_PRODUCT)
        m.mAttr |= Motion::ATTR_FULL_PRODUCT;

    const uint32_t jointNum = std::min<uint32_t>(uint32_t(mJoints.size()), uint32_t(m.mJointWork.size()));
    auto indexOf = [&](uint32_t number) -> uint32_t {
        // Numbers past the map name no joint.
        if (number >= kJointNumberNum)
            return kNoJoint;
        const uint8_t index = mJointNumberTable[number];
        return index < jointNum ? index : kNoJoint;
    };
    for (uint32_t t = 0; t < motion->getTrackNum(); ++t) {
        const mt::Track& track = motion->getTrack(t);
        const uint32_t number = track.getJointNo();
        const uint32_t index = indexOf(number);
        JointWork* work = index != kNoJoint ? &m.mJointWork[index] : nullptr;
        switch (track.getKind()) {
            case mt::KIND_JOINT_ROTATION:
                if (work)
                    mt::initTrackCursor(work->mRot, &track);
                break;
            case mt::KIND_JOINT_TRANSLATION:
                if (work)
                    mt::initTrackCursor(work->mTrans, &track);
                break;
            case mt::KIND_JOINT_SCALE:
                if (work)
                    mt::initTrackCursor(work->mScale, &track);
                m.mAttr |= Motion::ATTR_SCALE_TRACKS;
                break;
            case mt::KIND_ROOT_ROTATION:
                mt::initTrackCursor(m.mRootRotCursor, &track);
                break;
            case mt::KIND_ROOT_TRANSLATION:
                mt::initTrackCursor(m.mRootTransCursor, &track);
                break;
            default:
                break;
        }
        if (!work)
            continue;
        Joint& joint = mJoints[index];
        const uint8_t type = track.getJointType();
        if (type != 2 && type != joint.mType) {
            joint.mType = type;
            joint.mTrans = joint.mOffset;
        }
        if (joint.mType != 0)
            mMotionCalcFlag |= CALC_LIMB_JOINTS;
        const LimbRole role = limbRole(joint.mType);
        for (uint32_t k = 0; k <= role.prepared && role.prepared != 0; ++k) {
            const uint32_t prepared = indexOf(number + k);
            if (prepared == kNoJoint)
                continue;
            JointWork& w = m.mJointWork[prepared];
            if (k >= 1 && k - 1 < role.roleNum)
                mJoints[prepared].mType = role.roles[k - 1];
            if (!(k == 1 && role.markOnlyFirst)) {
                w.mRot.mWeight = 1.0f;
                w.mTrans.mWeight = 1.0f;
            }
            w.mFlags |= JointWork::TRACK_LIMB;
            if (&w != work)
                setTrackFlags(w);
        }
        setTrackFlags(*work);
    }

    // What one loop adds, and the root pose the first update measures from.
    const RootPose loopStart = rootAt(m, m.mLoopFrame), loopEnd = rootAt(m, m.mFrameMax);
    m.mBaseTrans = (m.mAttr & Motion::ATTR_NO_LOOP_TRANS) ? KxVector3{} : loopEnd.trans - loopStart.trans;
    m.mBaseQuat =
        (m.mAttr & Motion::ATTR_NO_LOOP_ROT) ? KxQuaternion::IDENTITY : multiply(inverse(loopStart.rot), loopEnd.rot);
    if (mirrored(m)) {
        m.mBaseTrans = mirror(m.mBaseTrans);
        m.mBaseQuat = mirror(m.mBaseQuat);
    }
    RootPose prev;
    if (m.mAttr & Motion::ATTR_ROOT_STEP_BACK) {
        const float back = m.mFrame - m.mSpeed * mDeltaTime;
        if (back > 0.0f)
            prev = rootAt(m, back);
    } else if (m.mAttr & Motion::ATTR_ROOT_FROM_ZERO) {
        m.mPrevTrans = {};
        m.mPrevQuat = KxQuaternion::IDENTITY;
        return;
    } else if (m.mAttr & Motion::ATTR_ROOT_CONTINUE) {
        const RootPose start = mirroredRootAt(m, m.mStartFrame);
        m.mPrevQuat = multiply(start.rot, inverse(m.mRemainQuat));
        m.mPrevTrans = start.trans - rotate(m.mPrevQuat, m.mRemainTrans);
        return;
    } else {
        prev = rootAt(m, m.mFrame);
    }
    if (mirrored(m)) {
        prev.trans = mirror(prev.trans);
        prev.rot = mirror(prev.rot);
    }
    m.mPrevTrans = prev.trans;
    m.mPrevQuat = prev.rot;
}

void uModel::calcMotion()
{
    if (!(mMotionCalcFlag & CALC_POSED)) {
        for (uint32_t i = 0; i < mBlendNum; ++i) {
            if (mMotion[i].mState & Motion::STATE_INTERPOLATE) {
                resetJointPose();
                break;
            }
        }
        return;
    }
    for (uint32_t i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        if (m.mMotionNo == Motion::kNoMotion)
            continue;
        const float last = std::max(m.mFrameMax, 0.0f);
        m.mSampleFrame = std::clamp(m.mFrame, 0.0f, last);
        if (m.mAttr & Motion::ATTR_WHOLE_FRAMES)
            m.mSampleFrame = std::floor(m.mSampleFrame);
        m.mNextFrame = std::clamp(m.mFrame + m.mSpeed * mDeltaTime, 0.0f, last);
    }
    calcRootMotion();
    if (mJoints.empty() || (mMotion[0].mAttr & Motion::ATTR_ROOT_ONLY))
        return;
    constexpr uint32_t kFull =
        CALC_FULL_SAMPLER | CALC_LIMB_JOINTS | Motion::ATTR_FULL_SAMPLER | Motion::ATTR_MIRROR | CALC_SCALED;
    if (mMotionCalcFlag & kFull)
        calcJointPoseEx();
    else
        calcJointPose();
}

void uModel::calcRootMotion()
{
    bool contributed = false;
    KxVector3 total;
    KxQuaternion totalRot = KxQuaternion::IDENTITY;
    for (uint32_t i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        if (m.mMotionNo == Motion::kNoMotion)
            continue;
        const RootPose now = mirroredRootAt(m, m.mSampleFrame);
        m.mRootTrans = now.trans;
        m.mRootQuat = now.rot;
        if (!(m.mAttr & Motion::ATTR_NO_ROOT)) {
            const bool absolute = (m.mAttr & (Motion::ATTR_ABSOLUTE | Motion::ATTR_ABSOLUTE_SCALED)) != 0;
            const float wt = m.mBlend * m.mRootTransCursor.mWeight;
            const float wr = m.mBlend * m.mRootRotCursor.mWeight;
            KxVector3 t = m.mRootTrans;
            KxQuaternion q = m.mRootQuat;
            if (!absolute) {
                const KxQuaternion back = inverse(m.mPrevQuat);
                q = multiply(back, m.mRootQuat);
                t = rotate(multiply(mQuat, back), m.mRootTrans - m.mPrevTrans);
            }
            if (!contributed) {
                total = t;
                totalRot = q;
                contributed = true;
            } else if (m.mAttr & Motion::ATTR_ADDITIVE) {
                totalRot = multiply(normalize(nlerp(KxQuaternion::IDENTITY, q, wr)), totalRot);
                total += t * wt;
            } else if (absolute || !(m.mAttr & Motion::ATTR_NO_RELATIVE_BLEND)) {
                total += (t - total) * wt;
                totalRot = normalize(nlerp(totalRot, q, wr));
            }
        }
        // The root motion still to come, from the current root.
        auto remain = [&m](const RootPose& from, const RootPose& to) {
            const KxQuaternion back = inverse(from.rot);
            m.mRemainQuat = multiply(back, to.rot);
            m.mRemainTrans = rotate(back, to.trans - from.trans);
        };
        if (m.mState & Motion::STATE_END_NEXT)
            remain(now, mirroredRootAt(m, m.mFrameMax));
        else if (!(m.mState & Motion::STATE_END))
            remain(now, mirroredRootAt(m, m.mNextFrame));
        else if (!(m.mPrevState & Motion::STATE_END_NEXT))
            remain(mirroredRootAt(m, m.mFrameShown), mirroredRootAt(m, m.mFrameMax));
        m.mPrevQuat = m.mRootQuat;
        m.mPrevTrans = m.mRootTrans;
    }
    if (!contributed) {
        mDeltaQuat = KxQuaternion::IDENTITY;
        mDeltaPos = {};
        return;
    }
    const uint32_t mode = mMotion[0].mAttr;
    if (mode & (Motion::ATTR_ABSOLUTE | Motion::ATTR_ABSOLUTE_SCALED)) {
        mPos = total;
        if (mode & Motion::ATTR_ABSOLUTE_SCALED)
            mPos = {mPos.x * mScale.x, mPos.y * mScale.y, mPos.z * mScale.z};
        mDeltaPos = {};
    } else {
        const KxVector3 s{mNullTransScale.x * mScale.x, mNullTransScale.y * mScale.y, mNullTransScale.z * mScale.z};
        const KxVector3 local = rotate(inverse(mQuat), total);
        const KxVector3 d = rotate(mQuat, {s.x * local.x, s.y * local.y, s.z * local.z});
        mPos += d;
        mDeltaPos = d;
    }
    if (mode & Motion::ATTR_SET_ROTATION) {
        mQuat = totalRot;
        mDeltaQuat = KxQuaternion::IDENTITY;
    } else {
        mQuat = normalize(multiply(mQuat, totalRot));
        mDeltaQuat = totalRot;
    }
}
