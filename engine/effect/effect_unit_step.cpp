// The effect unit from frame to frame: pre-step and post-step on the main
// thread, the step in whole authored frames (possibly on a job worker), and
// the draw per view.
#include <cmath>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_manager.h"
#include "engine/framework/main_system.h"
#include "engine/render/draw.h"

namespace {

constexpr uint32_t kSpawnModeShift = 12;
constexpr uint32_t kShownFlags = cUnit::FLAG_SHOWN | cUnit::FLAG_DRAW;

bool isLive(const cUnit* unit)
{
    return unit && unit->isActive();
}

bool inKillWindow(uint32_t killNo)
{
    const sEffect* system = sEffect::mpInstance;
    return killNo != 0 && system && killNo >= system->getKillNoMin() && killNo <= system->getKillNoMax();
}

} // namespace

void uEffect::move()
{
    preStep();
    postStep();
}

void uEffect::lateUpdate()
{
    step();
}

void uEffect::preStep()
{
    if (!(mModes & MODE_GENERATORS)) {
        if (!checkReferences()) {
            end();
            return;
        }
        if (!getEffectList())
            return;
        if (!initGenerators()) {
            end();
            return;
        }
    }
    if (inKillWindow(mKillNo))
        end();
}

void uEffect::postStep()
{
    if (!(mModes & MODE_GENERATORS)) {
        if (!checkReferences())
            end();
        return;
    }
    if (mEffectFlags & EF_UNIT_MODE) {
        mLiveChildren = 0;
        return;
    }
    if (mpParentEffect) {
        if (isLive(mpParentEffect) && mpParentEffect->mRootStamp == mRootStamp && mpParentEffect->mGeneratorNum)
            ++mpParentEffect->mLiveChildren;
        else
            kill();
    }
}

void uEffect::step()
{
    if (!(mModes & MODE_GENERATORS)) {
        if (!checkReferences())
            end();
        return;
    }
    if (mpBindUnit && !isLive(mpBindUnit)) {
        mpBindUnit = nullptr;
        end();
    }
    if (mpParentEffect) {
        if (!isLive(mpParentEffect) || mpParentEffect->mRootStamp != mRootStamp || !mpParentEffect->mGeneratorNum) {
            end();
            return;
        }
        const bool shown =
            mpParentEffect->getState() == STATE_ACTIVE && (mpParentEffect->getFlags() & kShownFlags) == kShownFlags;
        setShown(shown);
        setSleepMode(mpParentEffect->getSleepMode());
        mDeltaTimeCoef = mpParentEffect->mDeltaTimeCoef;
        mScale = mpParentEffect->mScale;
        mParticleScale = mpParentEffect->mParticleScale;
    }
    updateWorldMatrix();
    if (mEffectFlags & EF_END_REQUEST) {
        end();
        return;
    }
    // Boundary states out of view: 2 finishes, 3 ends.
    const uint32_t boundary = updateBoundaryState();
    if (boundary == 2)
        finish();
    if (boundary == 3) {
        end();
        return;
    }
    if (mEffectFlags & EF_RESTART)
        restart();
    if (getSleepMode())
        return;
    updateTimeRate();
    advanceFrames();
    if (mLifeFrame != 0) {
        if (mLifeLeft > mStepCount) {
            mLifeLeft = uint16_t(mLifeLeft - mStepCount);
        } else {
            mLifeLeft = 0;
            if (endByEndType()) {
                end();
                return;
            }
        }
    }
    if (mEffectFlags & EF_UNIT_MODE) {
        if (mpJoints)
            mpJoints->mDelta = {};
        if (mpGenerators)
            mpGenerators->beginFrame();
        for (uint32_t k = 0; k < mStepCount; ++k) {
            mStepIndex = uint16_t(k);
            updateJoints();
            mGeneratorMoveNum = mpGenerators && mpGenerators->step() ? 1 : 0;
            refreshJointUsage();
        }
    } else {
        beginSteps();
        if (mpParentEffect && mpFollow)
            followParentUnit();
        for (uint32_t k = 0; k < mStepCount; ++k) {
            mStepIndex = uint16_t(k);
            updateJoints();
            stepGenerators();
            refreshJointUsage();
        }
        if (mStepCount == 0) {
            replaceFollowingJoints();
            idleGenerators();
        }
        postStepGenerators();
    }
    if (mGeneratorMoveNum == 0)
        end();
    if (mStepCount != 0)
        mEffectFlags &= ~(EF_JOINT_UPDATE | EF_CHAIN_RESET);
    if (!(mEffectFlags & EF_TIMER_CONTROL))
        mTimer += mStepCount;
    if (((mChildSpawn >> kSpawnModeShift) & 0xF) == 3) {
        const uint32_t delay = mChildSpawn >> 16;
        if (delay > mStepCount)
            mChildSpawn = (mChildSpawn & 0xFFFF) | (delay - mStepCount) << 16;
        else
            spawnChild(mStepCount - delay + 1);
    }
}

void uEffect::beginSteps()
{
    for (uint32_t j = 0; j < mJointNum; ++j)
        mpJoints[j].mDelta = {};
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext)
        m->beginFrame();
}

void uEffect::updateJoints()
{
    for (uint32_t j = 0; j < mJointNum; ++j) {
        cEffectJoint& joint = mpJoints[j];
        if (!(joint.mFlags & cEffectJoint::FLAG_USED))
            continue;
        joint.stepJitter();
        const KxVector4 before = joint.mMatrix.getRow(3);
        if (isJointActive())
            updateJointTransform(joint);
        const KxVector4 after = joint.mMatrix.getRow(3);
        joint.mDelta = {after.x - before.x, after.y - before.y, after.z - before.z, 0.0f};
        joint.stepTimer();
    }
}

void uEffect::stepGenerators()
{
    mGeneratorMoveNum = 0;
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        if ((m->mFlags & cParticleManager::FLAG_ACTIVE) && m->step())
            ++mGeneratorMoveNum;
    }
}

void uEffect::refreshJointUsage()
{
    mJointMoveNum = 0;
    for (uint32_t j = 0; j < mJointNum; ++j) {
        cEffectJoint& joint = mpJoints[j];
        if (!(joint.mFlags & cEffectJoint::FLAG_USED))
            continue;
        joint.mPrevPos = joint.mMatrix.getRow(3);
        bool used = false;
        for (cParticleManager* m = mpGenerators; m && !used; m = m->mpNext)
            used = (m->mFlags & 7) && m->mJointSlot == int32_t(j);
        if (used)
            ++mJointMoveNum;
        else
            joint.mFlags &= ~cEffectJoint::FLAG_USED;
    }
}

void uEffect::replaceFollowingJoints()
{
    for (uint32_t j = 0; j < mJointNum; ++j) {
        cEffectJoint& joint = mpJoints[j];
        if (!(joint.mFlags & cEffectJoint::FLAG_USED) || !(joint.mState & cEffectJoint::STATE_FOLLOW))
            continue;
        const KxVector4 pos = joint.mMatrix.getRow(3);
        const KxVector4 delta = joint.mDelta;
        if (isJointActive())
            updateJointTransform(joint);
        const KxVector4 now = joint.mMatrix.getRow(3);
        joint.mDelta = {now.x - (pos.x - delta.x), now.y - (pos.y - delta.y), now.z - (pos.z - delta.z), 0.0f};
    }
}

void uEffect::idleGenerators()
{
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        if (!(m->mFlags & cParticleManager::FLAG_ACTIVE))
            continue;
        const bool follows = m->mpJoint && (m->mpJoint->mState & cEffectJoint::STATE_FOLLOW);
        if (follows || (m->mType & cParticleManager::TYPE_KIND_OWNED))
            m->idleStep();
    }
}

void uEffect::postStepGenerators()
{
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        if (m->mFlags & cParticleManager::FLAG_ACTIVE)
            m->postStep();
    }
}

void uEffect::drawManagers(cDraw* list)
{
    if (!getEffectList() || getSleepMode() || (mEffectFlags & EF_UNIT_MODE) || !mpGenerators)
        return;
    if (mpParentEffect && isLive(mpParentEffect) && mpParentEffect->mRootStamp == mRootStamp &&
        mpParentEffect->mGeneratorNum) {
        if (mpParentEffect->getState() != STATE_ACTIVE || (mpParentEffect->getFlags() & kShownFlags) != kShownFlags)
            return;
    }
    if (isCulledForDraw(list))
        return;
    const uint32_t intensity = uint32_t(getTransparency(list->getView()) * 256.0f);
    if (intensity == 0)
        return;
    void* scratch = nullptr;
    if (mDrawScratchSize && sEffect::mpInstance)
        scratch = sEffect::mpInstance->getTempBufferFor(list->getWorkerNo(), mDrawScratchSize);
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        if (m->isDrawable(list))
            m->draw(list, intensity, scratch);
    }
}

void uEffect::shiftOrigin(const KxVector3& offset, uint32_t origin)
{
    uBaseEffect::shiftOrigin(offset, origin);
    for (uint32_t j = 0; j < mJointNum; ++j) {
        cEffectJoint& joint = mpJoints[j];
        if (!(joint.mFlags & cEffectJoint::FLAG_USED))
            continue;
        for (KxMatrix44* m : {&joint.mMatrix, &joint.mMatrix2}) {
            m->m[3][0] += offset.x;
            m->m[3][1] += offset.y;
            m->m[3][2] += offset.z;
        }
        joint.mPrevPos = {joint.mPrevPos.x + offset.x, joint.mPrevPos.y + offset.y, joint.mPrevPos.z + offset.z,
                          joint.mPrevPos.w};
    }
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        if (m->mFlags & cParticleManager::FLAG_ACTIVE)
            m->addOffset(offset);
    }
    if (mpFollow && mpParentEffect && mpParentEffect->mpGenerators)
        mpParentEffect->mpGenerators->shiftUnitRecord(mpFollow, offset);
}

void uEffect::followParentUnit()
{
    cParticleManager* generator = mpParentEffect->mpGenerators;
    if (!(mpParentEffect->mEffectFlags & EF_UNIT_MODE) || !generator)
        return;
    if (mEffectFlags & EF_FOLLOW_PENDING) {
        generator->startUnitRecord(mpFollow, uint32_t(mUnitIndex), float(mChildSpawn & 0xFFF) / 256.0f, this);
        mEffectFlags = (mEffectFlags & ~EF_FOLLOW_PENDING) | EF_FOLLOW_FINISH;
    }
    for (uint32_t k = 0; k < mStepCount; ++k)
        generator->stepUnitRecord(mpFollow);
    const cParticleManager::UnitRecordState record = generator->getUnitRecordState(mpFollow);
    if ((record.frameFlags & 0x1) || (generator->mFlags & cParticleManager::FLAG_END_REQUEST)) {
        if (mEffectFlags & EF_FOLLOW_FINISH) {
            mEffectFlags &= ~EF_FOLLOW_FINISH;
            finish();
        }
    } else if (generator->mFlags & cParticleManager::FLAG_HOLD_RELEASED) {
        keepHoldOff();
    }
    const float t = mTimeInterpolationRate;
    mPos = {record.previous.x + (record.current.x - record.previous.x) * t,
            record.previous.y + (record.current.y - record.previous.y) * t,
            record.previous.z + (record.current.z - record.previous.z) * t};
    const bool keepRotation = getAxisType() == kAxisKeep;
    if (!keepRotation) {
        if (record.frameFlags & 0x80) {
            KxVector3 dir{record.velocity.x, record.velocity.y, record.velocity.z};
            const float length = std::sqrt(dir.lengthSq());
            if (length >= 1.1920929e-7f)
                dir = {dir.x / length, dir.y / length, dir.z / length};
            if (!(record.frameFlags & 0x100) && generator->mpJoint)
                dir = generator->mpJoint->mMatrix.transformVector(dir);
            setDir(dir);
        }
        mBaseMatrix.setQuaternion(mQuat);
    }
    mBaseMatrix.setRow(3, {mPos, 1.0f});
    composeWorldFromBase();
}
