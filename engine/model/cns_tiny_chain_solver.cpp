// The chain unit's fixed-time step: root frames, integration, stretch and
// angle passes, both pass schedules, node rotations, interpolation between
// steps and the warp.
#include <algorithm>
#include <cmath>

#include "engine/framework/coord.h"
#include "engine/framework/main_system.h"
#include "engine/math/sin_table.h"
#include "engine/model/chain_math.h"
#include "engine/model/cns_tiny_chain.h"
#include "engine/render/grass_wind.h"
#include "engine/render/scene_system.h"

using namespace nChainMath;

namespace {

constexpr float kMaxFrameTime = 0.05f;

// Seconds of this frame: the main system's, or the model's own delta time
// at 60 frames per second when no main system runs.
float frameTime(const uModel& model)
{
    if (sMain::mpInstance)
        return sMain::mpInstance->getDeltaTime() / sMain::mpInstance->getFps();
    return model.mDeltaTime / 60.0f;
}

uint32_t frameCounter()
{
    return sMain::mpInstance ? sMain::mpInstance->getFrameTimer() : 0;
}

// The pushes of the scene's winds (at most 8) that reach the box p ± r,
// summed at p.
KxVector3 sceneWind(const KxVector3& p, float r)
{
    sScene* scene = sScene::mpInstance;
    if (!scene)
        return {};
    constexpr uint32_t kMaxWinds = 8;
    uGrassWind* winds[kMaxWinds];
    const KxVector3 reach{r, r, r};
    const uint32_t n = scene->getGrassWinds(kMaxWinds, {p - reach, p + reach}, winds, 0xFFFFFFFF, 0xFFFFFFFF);
    KxVector3 sum;
    for (uint32_t i = 0; i < n; ++i) {
        const KxVector4 force = winds[i]->getForce(p);
        sum += KxVector3{force.x, force.y, force.z};
    }
    return sum;
}

KxVector3 rowDivided(const KxMatrix44& m, int r, float d)
{
    return row3(m, r) * (1.0f / d);
}

void normalizeRows(KxMatrix44& m)
{
    for (int r = 0; r < 3; ++r) {
        KxVector3 v = row3(m, r);
        const float len = v.length();
        if (len >= kEpsilon)
            setRow3(m, r, v * (1.0f / len));
    }
}

// The rotation block of m (translation cleared).
KxMatrix44 rotationOnly(const KxMatrix44& m)
{
    KxMatrix44 r = m;
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    return r;
}

// v in the frame of the rows: its components along each row.
KxVector3 toFrame(const KxMatrix44& a, const KxVector3& v)
{
    return {v.dot(row3(a, 0)), v.dot(row3(a, 1)), v.dot(row3(a, 2))};
}

KxVector3 fromFrame(const KxMatrix44& a, const KxVector3& v)
{
    return row3(a, 0) * v.x + row3(a, 1) * v.y + row3(a, 2) * v.z;
}

KxMatrix44 localMatrix(const uModel::Joint& joint)
{
    return uModel::quatTransToMatrix(joint);
}

const KxMatrix44& parentWorld(const uModel& model, const uModel::Joint& joint)
{
    const uModel::Joint* parent = joint.getParentJoint();
    return parent ? parent->mWmat : model.getWorldMatrixRef();
}

} // namespace

// ---- the frame's step ----

void uCnsTinyChain::step()
{
    setStepped();
    mStepCount = 0;
    mPassRuns.fill(0);
    uModel* model = getModel();
    if (!model)
        return;
    if ((mAttr & ATTR_TIME_SCALE) && mTimeScale <= 0.001f)
        return;
    mAccumulator += std::min(frameTime(*model), kMaxFrameTime);
    float threshold = (mAttr & ATTR_STEP_EVERY_FRAME) ? 0.0f : mStepTime;
    if (mStabilizeNum != 0) {
        mAccumulator = mStepTime;
        threshold = 0.0f;
    }
    if (threshold >= mAccumulator) {
        if (!(mAttr & ATTR_NO_INTERPOLATION)) {
            for (uint32_t g = 0; g < getGroupNum(); ++g)
                getGroup(g)->interpolate();
        }
        return;
    }
    if (mbWarp) {
        warp(mLastModelMat, model->getWorldMatrixRef());
        mbWarp = false;
    }
    for (uint32_t g = 0; g < getGroupNum(); ++g)
        getGroup(g)->beginStep();
    if (mpTransParent)
        mTransParentMat = mpTransParent->getWorldMatrix(-1);

    while (mAccumulator > threshold) {
        float h = std::min(mAccumulator, mStepTime);
        if (mAttr & ATTR_TIME_SCALE)
            h *= mTimeScale;
        // A step of no time (a zero or broken step time) would never use the
        // accumulator up.
        if (!(h > 0.0f)) {
            mAccumulator = 0.0f;
            break;
        }
        ++mStepCount;
        mStepLength = h;
        if (mWindNum != 0)
            updateWind();
        for (uint32_t g = 0; g < getGroupNum(); ++g)
            getGroup(g)->integrate(mStepCount == 1);
        if (mAttr & ATTR_INTERLEAVED)
            runInterleavedSchedule();
        else
            runBlockSchedule();
        mPrevStepLength = h;
        if (mStabilizeNum != 0) {
            if (--mStabilizeNum == 0)
                mAccumulator = 0.0f;
        } else {
            threshold = mStepTime;
            mAccumulator = std::max(mAccumulator - h, 0.0f);
        }
    }
    for (uint32_t g = 0; g < getGroupNum(); ++g)
        getGroup(g)->endStep();
    if (mAttr & ATTR_TRANS_PARENT)
        mPrevTransParentMat = mTransParentMat;
    mLastModelMat = model->getWorldMatrixRef();
}

void uCnsTinyChain::updateWind()
{
    KxVector3 wind;
    const uint32_t frame = frameCounter();
    for (uint32_t k = 0; k < std::min(mWindNum, 5u); ++k) {
        const uint32_t cycle = mWindCycle[k];
        const float s = cycle == 0 ? 1.0f : sinTable[uint32_t(uint64_t(frame % cycle) * kSinTableSize / cycle) & 4095];
        wind += mWindAmp[k] * s;
    }
    mLocalWind = wind;
}

void uCnsTinyChain::runBlockSchedule()
{
    const bool collide = !(mAttr & ATTR_NO_COLLISION);
    for (uint32_t g = 0; g < getGroupNum(); ++g) {
        cChainGroup& group = *getGroup(g);
        if (!group.isAttached())
            continue;
        if (!(mAttr & ATTR_NO_STRETCH)) {
            for (uint32_t k = 0; k < mSolveStrNum; ++k)
                group.solveStretch();
        }
        if (group.has(FORCE_ANGLE)) {
            for (uint32_t k = 0; k < mSolveAngNum; ++k)
                group.solveAngle();
        }
        if (!collide)
            continue;
        if (group.has(COL_SELF)) {
            for (uint32_t k = 0; k < mSolveSelColNum; ++k)
                solveSelfCollision(group);
        }
        if (group.has(COL_NODES))
            solveNodeCollision(group);
        if (group.has(COL_MODEL) && mpModelColRes) {
            for (uint32_t k = 0; k < mSolveMdlColNum; ++k)
                solveModelCollision(group);
        }
        if (group.has(COL_WORLD)) {
            for (uint32_t k = 0; k < mSolveScrColNum; ++k)
                solveWorldCollision(group);
        }
    }
    if (collide) {
        for (uint32_t k = 0; k < mSolveChnColNum; ++k)
            runPass(PASS_CHAIN);
    }
}

void uCnsTinyChain::runInterleavedSchedule()
{
    const uint8_t counts[PASS_COUNT] = {mSolveStrNum,    mSolveAngNum,    mSolveMdlColNum,
                                        mSolveSelColNum, mSolveScrColNum, mSolveChnColNum};
    mMaxPassNum = *std::max_element(counts, counts + PASS_COUNT);
    for (uint32_t k = 0; k < PASS_COUNT; ++k)
        mPassInterval[k] = counts[k] == 0 ? 0.0f : float(mMaxPassNum) / float(counts[k]);
    float accum[PASS_COUNT] = {};
    const bool collide = !(mAttr & ATTR_NO_COLLISION);
    // Stretch, angle, then self, model, world and chain collision.
    static constexpr Pass kOrder[] = {PASS_STRETCH, PASS_ANGLE, PASS_SELF, PASS_MODEL, PASS_WORLD, PASS_CHAIN};
    for (uint32_t it = 0; it < mMaxPassNum; ++it) {
        for (Pass pass : kOrder) {
            if (pass >= PASS_MODEL && !collide)
                break;
            // Moving collision nodes every iteration, between self and
            // model collision.
            if (pass == PASS_MODEL) {
                for (uint32_t g = 0; g < getGroupNum(); ++g) {
                    cChainGroup& group = *getGroup(g);
                    if (group.isAttached() && group.has(COL_NODES))
                        solveNodeCollision(group);
                }
            }
            if (pass == PASS_MODEL && !mpModelColRes)
                continue;
            if (mPassInterval[pass] == 0.0f)
                continue;
            accum[pass] += 1.0f;
            if (accum[pass] >= mPassInterval[pass]) {
                accum[pass] -= mPassInterval[pass];
                if (pass == PASS_CHAIN) {
                    for (uint32_t k = 0; k < mSolveChnColNum; ++k)
                        runPass(PASS_CHAIN);
                } else {
                    runPass(pass);
                }
            }
        }
    }
}

void uCnsTinyChain::runPass(Pass pass)
{
    ++mPassRuns[pass];
    if (pass == PASS_CHAIN) {
        for (uint32_t i = 0; i < getGroupNum(); ++i) {
            cChainGroup& a = *getGroup(i);
            if (!a.isAttached() || !a.has(COL_CHAIN))
                continue;
            for (uint32_t j = i + 1; j < getGroupNum(); ++j) {
                cChainGroup& b = *getGroup(j);
                if (b.isAttached() && b.has(COL_CHAIN))
                    solveChainCollision(a, b);
            }
        }
        return;
    }
    for (uint32_t g = 0; g < getGroupNum(); ++g) {
        cChainGroup& group = *getGroup(g);
        if (!group.isAttached())
            continue;
        switch (pass) {
            case PASS_STRETCH:
                group.solveStretch();
                break;
            case PASS_ANGLE:
                if (group.has(FORCE_ANGLE))
                    group.solveAngle();
                break;
            case PASS_SELF:
                if (group.has(COL_SELF))
                    solveSelfCollision(group);
                break;
            case PASS_MODEL:
                if (group.has(COL_MODEL))
                    solveModelCollision(group);
                break;
            case PASS_WORLD:
                if (group.has(COL_WORLD))
                    solveWorldCollision(group);
                break;
            default:
                break;
        }
    }
}

void uCnsTinyChain::warp(const KxMatrix44& from, const KxMatrix44& to)
{
    const KxMatrix44 t = rigidInverse(from) * to;
    for (uint32_t g = 0; g < getGroupNum(); ++g) {
        cChainGroup& group = *getGroup(g);
        for (uint32_t i = 0; i < group.getNodeNum(); ++i) {
            cChainNode& node = *group.node(i);
            node.setPos(t.transformPoint(node.getPos()));
            node.mPrevPos = t.transformPoint(node.mPrevPos);
        }
    }
}

// ---- the group's parts of the step ----

KxMatrix44 uCnsTinyChain::cChainGroup::rootFrame(bool interpolating)
{
    uCnsTinyChain& u = *unit();
    uModel& model = *u.getModel();
    cChainNode& first = *node(0);
    const KxMatrix44& world = model.getWorldMatrixRef();
    // The joint's parent frame with the joint's world origin.
    auto parentWithOrigin = [&](const uModel::Joint& joint) {
        KxMatrix44 m = parentWorld(model, joint);
        setRow3(m, 3, row3(joint.mWmat, 3));
        return m;
    };
    switch (first.mAttach) {
        case 1:
            if (const uModel::Joint* joint = model.getJointFromNo(first.mJointNo)) {
                if (u.mAttr & ATTR_JOINT_WORLD) {
                    mAttachMat = parentWithOrigin(*joint);
                    return joint->mWmat;
                }
                const KxMatrix44& parent = parentWorld(model, *joint);
                KxMatrix44 origin;
                setRow3(origin, 3, joint->mTrans);
                if (has(FORCE_MIRROR))
                    setRow3(origin, 0, KxVector3{-1.0f, 0.0f, 0.0f});
                mAttachMat = origin * parent;
                return localMatrix(*joint) * parent;
            }
            break;
        case 3:
            if (const uModel::Joint* joint = model.getJointFromNo(first.mRefJntNo)) {
                mAttachMat = parentWithOrigin(*joint);
                return joint->mWmat;
            }
            break;
        case 2:
            if (interpolating) {
                mAttachMat = world;
                setRow3(mAttachMat, 3, first.getPos());
                return mAttachMat;
            }
            break;
        default:
            break;
    }
    mAttachMat = world;
    return world;
}

void uCnsTinyChain::cChainGroup::beginStep()
{
    if (!isAttached() || getNodeNum() == 0)
        return;
    uCnsTinyChain& u = *unit();
    uModel& model = *u.getModel();
    mRootOffset.w = 1.0f;
    KxMatrix44 m = rootFrame(false);
    node(0)->mRestPos = row3(m, 3);
    for (uint32_t i = 0; i < getNodeNum(); ++i) {
        cChainNode& nd = *node(i);
        nd.mContact = 0;
        if (i > 0 && ((has(FORCE_SPRING) && has(FORCE_REST_TARGETS)) || (nd.mTracksPose & 1))) {
            if (const uModel::Joint* joint = model.getJointFromNo(nd.mJointNo)) {
                m = (u.mAttr & ATTR_JOINT_WORLD) ? joint->mWmat : localMatrix(*joint) * m;
                nd.mRestPos = row3(m, 3);
            }
        }
        if (nd.mAttach == 1) {
            nd.setPos(row3(m, 3));
            if (nd.mRotMode != 0) {
                for (int r = 0; r < 3; ++r)
                    setRow3(nd.mMat, r, row3(m, r));
            }
        } else if (nd.mAttach == 3) {
            if (const uModel::Joint* ref = model.getJointFromNo(nd.mRefJntNo))
                nd.setPos(row3(ref->mWmat, 3));
        }
    }
}

void uCnsTinyChain::cChainGroup::integrate(bool firstStep)
{
    if (!isAttached() || has(FORCE_FROZEN))
        return;
    uCnsTinyChain& u = *unit();
    uModel& model = *u.getModel();
    const float h = u.mStepLength;
    const float ratio = h / u.mPrevStepLength;
    const KxVector3 gravity = mGravity * (u.mGravityScaling * h * h);
    const float ks = u.mSpringScaling * mSpringCoef;
    const float kw = u.mWindScaling * mWindCoef;
    const float retain = (1.0f - u.mGlobalDamping) * (1.0f - mDamping);
    const bool timeScaled = (u.mAttr & ATTR_TIME_SCALE) != 0;
    const float kappa = (1.0f - retain) * (h / u.mStepTime) * 0.5f;
    const float limit = mLimitForce * h;
    const bool transfer = firstStep && (u.mAttr & ATTR_TRANS_PARENT);
    const bool transferMatrix = (u.mAttr & ATTR_TRANS_PARENT_MATRIX) != 0;
    const float blend = u.mTransParentBlend;
    const KxVector3 transferShift =
        (row3(u.mTransParentMat, 3) - row3(u.mPrevTransParentMat, 3)) * (transfer ? blend : 0.0f);
    KxMatrix44 relative;
    auto transferPoint = [&](const KxVector3& p) {
        if (!transfer)
            return p;
        if (!transferMatrix)
            return p + transferShift;
        return relative.transformPoint(p) * blend + p * (1.0f - blend);
    };
    const uint32_t n = getNodeNum();
    KxVector3 carry;
    bool carrying = false;
    for (uint32_t i = 0; i < n; ++i) {
        cChainNode& nd = *node(i);
        KxVector3 p = nd.getPos();
        nd.mStepStartPos = p;
        if (!nd.isFree())
            continue;
        if (transfer && transferMatrix && i == 1) {
            const KxMatrix44 inverse =
                u.mbScaled ? u.mPrevTransParentMat.getInverse() : rigidInverse(u.mPrevTransParentMat);
            relative = inverse * u.mTransParentMat;
        }
        p = transferPoint(p);
        nd.mPrevPos = transferPoint(nd.mPrevPos);
        if (i == 1 && !node(0)->isFree()) {
            cChainNode& root = *node(0);
            const KxVector3 rootPos = root.getPos();
            carry = (rootPos - transferPoint(root.mPrevPos)) * (1.0f - u.mGlobalTransForceCoef * mTransForceCoef);
            root.mPrevPos = rootPos;
            carrying = true;
        }
        if (carrying) {
            p += carry;
            nd.mPrevPos += carry;
        }
        KxVector3 spring;
        if (i > 0 && has(FORCE_SPRING) && ks != 0.0f && !(nd.mAttr & 1)) {
            if (has(FORCE_REST_TARGETS)) {
                spring = (nd.mRestPos - p) * ks;
            } else {
                const uModel::Joint* joint = model.getJointFromNo(nd.mJointNo);
                const uModel::Joint* prevJoint = model.getJointFromNo(node(i - 1)->mJointNo);
                if (joint && (i == 1 || prevJoint)) {
                    const KxMatrix44 frame = i == 1 ? mAttachMat : localMatrix(*prevJoint) * node(i - 2)->mMat;
                    spring = (frame.transformPoint(joint->mTrans) - p) * ks;
                }
            }
        }
        KxVector3 wind;
        if (kw != 0.0f) {
            if (u.mAttr & ATTR_SCENE_WIND)
                wind = sceneWind(p, nd.mR) * (nd.mWindCoef * kw * h * h);
            wind += u.mLocalWind * (nd.mWindCoef * kw * h * h * 0.5f);
        }
        const KxVector3 v = p - nd.mPrevPos;
        KxVector3 d = timeScaled ? (v * ((1.0f - kappa) * ratio) + gravity) * (1.0f / (1.0f + kappa))
                                 : v * (ratio * retain) + gravity;
        nd.mPrevPos = p;
        d += spring + wind;
        if (has(FORCE_LIMIT)) {
            const float len2 = d.lengthSq();
            if (len2 > limit * limit && len2 != 0.0f)
                d *= limit / std::sqrt(len2);
        }
        nd.setPos(p + d);
    }
}

void uCnsTinyChain::cChainGroup::solveStretch()
{
    const uint32_t n = getNodeNum();
    const bool fromTip = has(FORCE_FROM_TIP);
    for (uint32_t k = 1; k < n; ++k) {
        const uint32_t j = fromTip ? n - k : k;
        cChainNode& a = *node(j - 1);
        cChainNode& b = *node(j);
        KxVector3 pa = a.getPos();
        KxVector3 pb = b.getPos();
        const KxVector3 delta = pa - pb;
        const float rest2 = a.mRestLength * a.mRestLength;
        const float denom = delta.lengthSq() + rest2;
        if (denom == 0.0f)
            continue;
        const float e = rest2 / denom - 0.5f;
        if (has(FORCE_ROPE) && e >= 0.0f)
            continue;
        const KxVector3 c = delta * (e * a.mElasticCoef);
        if (!a.isFree() && !b.isFree())
            continue;
        if (!a.isFree()) {
            b.setPos(pb - c);
        } else if (!b.isFree()) {
            a.setPos(pa + c * 2.0f);
        } else if (has(FORCE_CHILD_ONLY)) {
            b.setPos(pb - c);
        } else {
            const float sum = a.mMass + b.mMass;
            const float wa = sum != 0.0f ? 2.0f * b.mMass / sum : 1.0f;
            const float wb = sum != 0.0f ? 2.0f * a.mMass / sum : 1.0f;
            if (has(FORCE_MOVE_PREVIOUS)) {
                if (fromTip)
                    continue;
                a.mPrevPos -= c * wa;
                b.setPos(pb - c * 2.0f);
                b.mPrevPos -= c * wa;
            } else {
                a.setPos(pa + c * wa);
                b.setPos(pb - c * wb);
            }
        }
    }
}

KxMatrix44 uCnsTinyChain::cChainGroup::startFrame() const
{
    const uCnsTinyChain& u = *unit();
    KxMatrix44 phi = mAttachMat;
    const KxVector3& s = u.mScaleVector;
    if (u.mAttr & ATTR_RIGID) {
        normalizeRows(phi);
    } else if (u.mbNonUniform) {
        for (int r = 0; r < 3; ++r)
            setRow3(phi, r, rowDivided(phi, r, s[r] + kEpsilon));
    } else if (u.mbScaled) {
        for (int r = 0; r < 3; ++r)
            setRow3(phi, r, rowDivided(phi, r, u.mModelScale));
    }
    return phi;
}

void uCnsTinyChain::cChainGroup::solveAngle()
{
    uCnsTinyChain& u = *unit();
    const bool rigid = (u.mAttr & ATTR_RIGID) != 0;
    KxMatrix44 phi = startFrame();
    const float keep = 1.0f - u.mReflectScaling * mReflectCoef;
    const uint32_t n = getNodeNum();
    for (uint32_t i = 1; i < n; ++i) {
        cChainNode& s = *node(i - 1);
        cChainNode& c = *node(i);
        if (rigid)
            normalizeRows(phi);
        const KxVector3 ps = s.getPos();
        const KxVector3 pc = c.getPos();
        if (s.mAngleMode != 0) {
            const KxMatrix44 axis = rotationOnly(s.mAngleAxis) * rotationOnly(phi);
            const KxVector3 world = pc - ps;
            KxVector3 delta = toFrame(axis, world);
            if (s.mAngleMode == 2)
                delta.z = 0.0f;
            const float len = delta.length();
            const bool outside = len > kEpsilon && delta.x / len < s.mCosHalfLimit;
            if (len > kEpsilon && (outside || s.mAngleMode == 2)) {
                KxVector3 target{delta.x, delta.y, 0.0f};
                if (outside) {
                    const float lateral = std::sqrt(delta.y * delta.y + delta.z * delta.z) + kEpsilon;
                    const float lambda = has(FORCE_MOVE_PREVIOUS) ? s.mRestLength : len;
                    target = KxVector3{s.mCosHalfLimit, s.mSinHalfLimit * delta.y / lateral,
                                       s.mSinHalfLimit * delta.z / lateral} *
                             lambda;
                }
                const KxVector3 k = fromFrame(axis, target) - world;
                if (rigid || !s.isFree()) {
                    if (c.isFree()) {
                        c.setPos(pc + k);
                        c.mPrevPos += k * keep;
                    }
                } else if (!c.isFree()) {
                    s.setPos(ps - k);
                    s.mPrevPos -= k * keep;
                } else {
                    const float sum = s.mMass + c.mMass;
                    const KxVector3 ks = sum != 0.0f ? k * (c.mMass / sum) : k * 0.5f;
                    const KxVector3 kc = sum != 0.0f ? k * (s.mMass / sum) : k * 0.5f;
                    s.setPos(ps - ks);
                    s.mPrevPos -= ks * keep;
                    c.setPos(pc + kc);
                    c.mPrevPos += kc * keep;
                }
                s.mContact |= CONTACT_ANGLE;
            }
        }
        if (i + 1 < n) {
            KxVector3 dir = c.getPos() - s.getPos();
            KxQuaternion q = KxQuaternion::IDENTITY;
            if (dir.lengthSq() > kEpsilon) {
                dir *= 1.0f / dir.length();
                q = shortestArc(fromFrame(phi, s.mRestDir).getNormalized(), dir);
            }
            rotateRows(phi, q);
        }
    }
}

void uCnsTinyChain::cChainGroup::endStep()
{
    if (!isAttached())
        return;
    uCnsTinyChain& u = *unit();
    const bool unscaled = u.mbNonUniform && (u.mAttr & ATTR_UNSCALED_LENGTHS);
    const KxVector3& s = u.mScaleVector;
    KxMatrix44 phi = mAttachMat;
    if (unscaled) {
        for (int r = 0; r < 3; ++r)
            setRow3(phi, r, rowDivided(phi, r, s[r] + kEpsilon));
    } else {
        normalizeRows(phi);
    }
    const uint32_t n = getNodeNum();
    for (uint32_t i = 1; i < n; ++i) {
        cChainNode& sn = *node(i - 1);
        cChainNode& cn = *node(i);
        KxVector3 delta = cn.getPos() - sn.getPos();
        if (unscaled)
            delta = {delta.x / (s.x + kEpsilon), delta.y / (s.y + kEpsilon), delta.z / (s.z + kEpsilon)};
        const float len = delta.length();
        cn.mCurLength = len;
        KxQuaternion q = KxQuaternion::IDENTITY;
        if (len > kEpsilon)
            q = shortestArc(fromFrame(phi, sn.mRestDir).getNormalized(), delta * (1.0f / len));
        sn.mRotation = q;
        rotateRows(phi, q);
        for (int r = 0; r < 3; ++r)
            setRow3(sn.mMat, r, row3(phi, r));
    }
    if (unscaled) {
        for (uint32_t i = 0; i + 1 < n; ++i) {
            cChainNode& nd = *node(i);
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k)
                    nd.mMat.m[r][k] *= s[k] + kEpsilon;
            }
        }
    }
    if (n >= 2) {
        cChainNode& last = *node(n - 1);
        if (last.mRotMode == 0) {
            for (int r = 0; r < 3; ++r)
                setRow3(last.mMat, r, row3(node(n - 2)->mMat, r));
            last.mRotation = KxQuaternion::IDENTITY;
        }
    }
}

void uCnsTinyChain::cChainGroup::interpolate()
{
    if (!isAttached() || getNodeNum() == 0)
        return;
    rootFrame(true);
    const cChainNode& first = *node(0);
    const KxVector3 offset = first.mAttach == 0 ? KxVector3{} : row3(mAttachMat, 3) - first.getPos();
    mRootOffset = {offset.x, offset.y, offset.z, 0.0f};
}
