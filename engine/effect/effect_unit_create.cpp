// The effect unit's creation of its managers and joints, the joint
// transforms, and the start, restart and release operations.
#include <cmath>
#include <cstring>
#include <new>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_manager.h"
#include "engine/framework/camera.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/model/base_model.h"
#include "engine/model/model.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

// List attribute record: flags, child effect record link; child record:
// spawn word and period.
constexpr uint32_t kAttrFlags = 0;
constexpr uint32_t kAttrChild = 10;
constexpr uint32_t kAttrFlagJointFix = 0x8;
constexpr uint32_t kChildGroup = 64;
constexpr uint32_t kChildMaterial = 68;
constexpr uint32_t kChildSpawnWord = 72;
constexpr uint32_t kChildPeriod = 74;
constexpr uint32_t kChildManager = 76;
constexpr uint32_t kSpawnInWorld = 1u << 12;

constexpr uint32_t kSpawnModeShift = 12;
constexpr uint32_t kSpawnModeMask = 0xFu << kSpawnModeShift;

uint32_t jobIndex()
{
    return sMain::mpInstance ? uint32_t(sMain::mpInstance->getJobThreadIndex()) : 0;
}

bool isLive(const cUnit* unit)
{
    return unit && unit->isActive();
}

// Normalises rows 0-2 (rows shorter than the epsilon stay) and answers
// their lengths.
KxVector3 normaliseRows(KxMatrix44& m)
{
    float len[3];
    for (int r = 0; r < 3; ++r) {
        len[r] = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
        if (len[r] >= kEpsilon)
            for (int c = 0; c < 3; ++c)
                m.m[r][c] /= len[r];
    }
    return {len[0], len[1], len[2]};
}

} // namespace

void uEffect::setResource(cResource* resource)
{
    setEffectList(resource && resource->isKindOf(&rEffectList::DTI()) ? static_cast<rEffectList*>(resource) : nullptr);
}

void uEffect::setEffectList(rEffectList* list)
{
    releaseGenerators();
    mEffectFlags &= ~EF_JOINT_FIX;
    uBaseEffect::setResource(list);
    applyListFlags();
    if (!(mEffectFlags & EF_SCHEDULER))
        initGenerators();
}

void uEffect::applyListFlags()
{
    mEffectFlags |= EF_JOINT_UPDATE;
    mChildSpawn &= ~kSpawnModeMask;
    const rEffectList* list = getEffectList();
    const uint32_t attr = list ? list->getBlockOffset(rEffectList::BLOCK_ATTRIBUTE) : 0;
    if (attr == 0)
        return;
    if (list->readU8(attr + kAttrFlags) & kAttrFlagJointFix)
        mEffectFlags |= EF_JOINT_FIX | EF_JOINT_UPDATE;
    const uint32_t child = list->readU16(attr + kAttrChild);
    if (list->getChildList() && child) {
        const uint32_t word = list->readU16(uint64_t(attr) + child + kChildSpawnWord);
        const uint32_t period = list->readU16(uint64_t(attr) + child + kChildPeriod);
        mChildSpawn = (mChildSpawn & 0xFFF) | ((word >> 8) & 0xF) << kSpawnModeShift | period << 16;
    }
}

void uEffect::resetTiming()
{
    uBaseEffect::resetTiming();
    mEffectFlags |= EF_FOLLOW_PENDING;
    mLifeLeft = mLifeFrame;
}

bool uEffect::isElementEnabled(uint32_t element) const
{
    const rEffectList* list = getEffectList();
    if (!list)
        return false;
    const rEffectList::SideResources* side = list->getSide(element);
    const uint32_t exclusion = mExclusionTrait | (sEffect::mpInstance ? sEffect::mpInstance->mExclusionTrait : 0);
    if (side && (side->mAttr & exclusion))
        return false;
    const uint32_t common = list->getIndexWord(element, 0) >> 8;
    if (common == 0)
        return false;
    return (list->readU32(common) & mGroupFlag) && (list->readU32(uint64_t(common) + 4) & mMaterialFlag);
}

bool uEffect::initGenerators()
{
    resetTiming();
    const rEffectList* list = getEffectList();
    if (!list || list->getListNum() == 0) {
        mEffectFlags |= EF_SETUP_FAILED;
        return false;
    }
    if (!createGenerators() || !allocateJoints() || !setupJoints()) {
        releaseGenerators();
        return false;
    }
    mDrawScratchSize = 0;
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        m->pickSeed();
        m->loadElement();
        m->resetRandom();
        if (!m->prepare()) {
            mEffectFlags |= EF_CREATE_FAILED;
            releaseGenerators();
            return false;
        }
        mGeneratorBuffSize += m->mMemoryUsed;
    }
    refreshJointFollowBits();
    mModes |= MODE_GENERATORS;
    return true;
}

bool uEffect::createGenerators()
{
    const rEffectList* list = getEffectList();
    mEffectFlags &= ~EF_UNIT_MODE;
    mRootStamp = 0;
    if (list->getUnitGeneratorType() != 0 && !(mEffectFlags & EF_UG_INVALID)) {
        if (mpParentEffect) {
            mRootStamp = mpParentEffect->mRootStamp;
        } else {
            mEffectFlags |= EF_UNIT_MODE;
            mRootStamp = sEffect::mpInstance ? sEffect::mpInstance->getFrameCounter() : 0;
        }
    }
    mGeneratorNum = 0;
    const uint32_t count = list->getListNum();
    if (mEffectFlags & EF_UNIT_MODE) {
        bool any = false;
        for (uint32_t i = 0; i < count && !any; ++i)
            any = isElementEnabled(i);
        if (!any) {
            mEffectFlags |= EF_NO_ELEMENT;
            return false;
        }
        cParticleManager::Factory factory = cParticleManager::sUnitGeneratorFactory;
        cParticleManager* unit = factory ? factory() : nullptr;
        if (!unit) {
            mEffectFlags |= EF_CREATE_FAILED;
            return false;
        }
        mpGenerators = unit;
        if (!unit->setup(this, 0, 0)) {
            mEffectFlags |= EF_SETUP_FAILED;
            return false;
        }
        mGeneratorNum = 1;
        return true;
    }
    cParticleManager* last = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!isElementEnabled(i))
            continue;
        const uint32_t kind = list->getIndexWord(i, 1) & 0xFF;
        const uint32_t variant = (list->getIndexWord(i, 3) >> 4) & 0xF;
        const bool hasVariant = kind <= 2 || kind == 25;
        cParticleManager* m = cParticleManager::create(kind, hasVariant && variant != 0);
        if (!m) {
            mEffectFlags |= EF_CREATE_FAILED;
            return false;
        }
        (last ? last->mpNext : mpGenerators) = m;
        last = m;
        // Joint numbers index the joint map of mJointNum entries.
        if ((list->getIndexWord(i, 0) & 0xFF) >= list->getJointNum() || !m->setup(this, i, mGeneratorNum)) {
            mEffectFlags |= EF_SETUP_FAILED;
            return false;
        }
        ++mGeneratorNum;
    }
    if (mGeneratorNum == 0) {
        mEffectFlags |= EF_NO_ELEMENT;
        return false;
    }
    return true;
}

bool uEffect::allocateJoints()
{
    const rEffectList* list = getEffectList();
    if (mEffectFlags & EF_UNIT_MODE) {
        if (!mJointBuffer.allocate(*getDTI(), sizeof(cEffectJoint))) {
            mEffectFlags |= EF_CREATE_FAILED;
            mJointNum = 0;
            mGeneratorBuffSize = 0;
            return false;
        }
        mpJoints = new (mJointBuffer.data()) cEffectJoint;
        mpJoints->bindUnitMode(this);
        mJointNum = mJointMoveNum = 1;
        mpGenerators->mJointSlot = 0;
        mpGenerators->mpJoint = mpJoints;
        mGeneratorBuffSize = sizeof(cEffectJoint);
        return true;
    }
    const uint32_t numbers = list->getJointNum();
    int32_t* map = sEffect::mpInstance
                       ? static_cast<int32_t*>(sEffect::mpInstance->getTempBufferFor(jobIndex(), numbers * 4))
                       : nullptr;
    if (!map) {
        mEffectFlags |= EF_SETUP_FAILED;
        return false;
    }
    std::memset(map, 0xFF, numbers * 4u);
    uint32_t joints = 0;
    uint64_t blocks = 0;
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        if (map[m->mJointNo] < 0)
            map[m->mJointNo] = int32_t(joints++);
        m->mJointSlot = int16_t(map[m->mJointNo]);
        blocks += (uint64_t(m->mBlockSize) + 15) & ~uint64_t(15);
    }
    const uint64_t jointBytes = uint64_t(joints) * sizeof(cEffectJoint);
    const cParticleManager* unitGenerator = mpParentEffect ? mpParentEffect->mpGenerators : nullptr;
    const uint64_t followBytes = unitGenerator ? unitGenerator->getUnitRecordSize() : 0;
    const uint64_t total = jointBytes + blocks + followBytes;
    if (total > 0xFFFFFFF0u || !mJointBuffer.allocate(*getDTI(), uint32_t(total))) {
        mEffectFlags |= EF_CREATE_FAILED;
        return false;
    }
    mGeneratorBuffSize = uint32_t(total);
    mpJoints = reinterpret_cast<cEffectJoint*>(mJointBuffer.data());
    for (uint32_t j = 0; j < joints; ++j)
        new (&mpJoints[j]) cEffectJoint;
    mJointNum = mJointMoveNum = uint16_t(joints);
    for (uint32_t n = 0; n < numbers; ++n) {
        if (map[n] >= 0)
            mpJoints[map[n]].bind(this, n, uint32_t(map[n]));
    }
    uint8_t* block = mJointBuffer.data() + jointBytes;
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        m->mpJoint = &mpJoints[m->mJointSlot];
        if (m->mBlockSize) {
            m->setBlock(block);
            block += (m->mBlockSize + 15) & ~15u;
        }
    }
    mpFollow = followBytes ? block : nullptr;
    return true;
}

bool uEffect::setupJoints()
{
    for (uint32_t j = 0; j < mJointNum; ++j) {
        cEffectJoint& joint = mpJoints[j];
        if (!joint.allocateBlocks()) {
            mEffectFlags |= EF_CREATE_FAILED;
            return false;
        }
        joint.pickSeed();
        joint.reset();
        updateJointTransform(joint);
        joint.mPrevPos = joint.mMatrix.getRow(3);
        joint.mDelta = {};
        joint.mRandom = joint.mSeed;
        joint.mState &= ~cEffectJoint::STATE_TIMER_MASK;
    }
    return true;
}

void uEffect::releaseGenerators()
{
    for (cParticleManager* m = mpGenerators; m;) {
        cParticleManager* next = m->mpNext;
        delete m;
        m = next;
    }
    mpGenerators = nullptr;
    for (uint32_t j = 0; j < mJointNum; ++j)
        mpJoints[j].~cEffectJoint();
    mpJoints = nullptr;
    mpFollow = nullptr;
    mJointBuffer.reset();
    mModes &= ~MODE_GENERATORS;
    mJointNum = mJointMoveNum = mGeneratorNum = mGeneratorMoveNum = 0;
    mDrawScratchSize = 0;
}

bool uEffect::checkReferences()
{
    bool kept = true;
    if (mpParent && !isLive(mpParent)) {
        mpParent = nullptr;
        kept = false;
    }
    if (mpBindUnit && !isLive(mpBindUnit)) {
        mpBindUnit = nullptr;
        kept = false;
    }
    if (mpParentEffect && !isLive(mpParentEffect)) {
        mpParentEffect = nullptr;
        kept = false;
    }
    return kept;
}

void uEffect::setParent(cUnit* parent)
{
    mpParent = parent;
    const bool model = parent && parent->isKindOf(&uBaseModel::DTI());
    mModes = model ? (mModes | MODE_PARENT_MODEL) : (mModes & ~MODE_PARENT_MODEL);
    refreshJointFollowBits();
    mModes &= ~MODE_PLACEMENT_LOST;
}

void uEffect::refreshJointFollowBits()
{
    const bool parent = mpParent != nullptr || mpParentEffect != nullptr;
    for (uint32_t j = 0; j < mJointNum; ++j) {
        cEffectJoint& joint = mpJoints[j];
        const bool follows = (mEffectFlags & EF_CONST_UPDATE) || (joint.mFlags & 0x72) ||
                             ((joint.defU32(cEffectJoint::DEF_FLAGS) & cEffectJoint::DEFFLAG_FOLLOW_PARENT) && parent);
        joint.mState =
            follows ? (joint.mState | cEffectJoint::STATE_FOLLOW) : (joint.mState & ~cEffectJoint::STATE_FOLLOW);
    }
}

cEffectJoint* uEffect::getJoint(uint32_t slot) const
{
    return slot < mJointNum ? &mpJoints[slot] : nullptr;
}

bool uEffect::isJointActive() const
{
    if (mModes & MODE_PLACEMENT_LOST)
        return false;
    if (mEffectFlags & EF_JOINT_UPDATE)
        return true;
    return !(mEffectFlags & EF_JOINT_FIX);
}

KxMatrix44 uEffect::getParentJointMatrix(int32_t joint, bool symmetric)
{
    if (!mpParent || joint < 0)
        return mBaseMatrix;
    if (symmetric && (mModes & MODE_PARENT_MODEL) && (mEffectFlags & EF_PARENT_SYMMETRY) &&
        mpParent->isKindOf(&uModel::DTI())) {
        uModel* model = static_cast<uModel*>(mpParent);
        const uModel::Joint* own = model->getJointFromNo(uint32_t(joint));
        const uModel::Joint* partner = own ? model->getJoint(own->mSymmetry) : nullptr;
        if (partner)
            return partner->mWmat;
    }
    return effectParentMatrix(mpParent, joint);
}

void uEffect::updateJointTransform(cEffectJoint& joint)
{
    const bool mirrored = (mModes & MODE_PARENT_MODEL) && (mEffectFlags & EF_PARENT_SYMMETRY) &&
                          (joint.mState & cEffectJoint::STATE_MIRROR_REQUEST);
    joint.mState =
        mirrored ? (joint.mState | cEffectJoint::STATE_MIRRORED) : (joint.mState & ~cEffectJoint::STATE_MIRRORED);
    KxMatrix44 rot;
    KxVector4 off;
    if (joint.hasCurves() || joint.hasJitter())
        joint.buildTransformFull(rot, off, mTimeInterpolationRate);
    else
        joint.buildTransform(rot, off);
    const bool mirrorRequest = (joint.mState & cEffectJoint::STATE_MIRROR_REQUEST) != 0;
    // One transform under its reference by mode and scale field.
    auto compose = [&](const KxMatrix44& local, const KxVector4& offset, uint32_t mode, uint32_t scaleField,
                       const KxMatrix44& reference) {
        if (mode == 3) {
            KxMatrix44 out = local;
            out.setRow(3, {offset.x, offset.y, offset.z, 1.0f});
            return out;
        }
        KxMatrix44 r = reference;
        if (scaleField == 0)
            joint.mReferenceScale = normaliseRows(r);
        KxVector3 o{offset.x, offset.y, offset.z};
        if (joint.mState & cEffectJoint::STATE_SCALE_OFFSET)
            o = {o.x * joint.mReferenceScale.x, o.y * joint.mReferenceScale.y, o.z * joint.mReferenceScale.z};
        KxMatrix44 out = mode == 2 ? local : local * r;
        if (mode != 2)
            normaliseRows(out);
        out.setRow(3, {r.transformPoint(o), 1.0f});
        return out;
    };
    joint.mMatrix =
        compose(rot, off, joint.getReferenceMode(), joint.getScaleInherit(),
                joint.getReferenceMode() == 3 ? KxMatrix44::IDENTITY
                                              : getParentJointMatrix(int32_t(joint.mAttachNo), mirrorRequest));
    if (joint.mState & cEffectJoint::STATE_SECOND) {
        joint.buildSecondTransform(rot, off);
        joint.mMatrix2 = compose(rot, off, joint.getReferenceMode2(), joint.getScaleInherit2(),
                                 joint.getReferenceMode2() == 3
                                     ? KxMatrix44::IDENTITY
                                     : getSecondParentJointMatrix(int32_t(joint.mAttachNo), mirrorRequest));
    }
    if (joint.mState & cEffectJoint::STATE_FACE_VIEW)
        faceJointToView(joint);
}

void uEffect::faceJointToView(cEffectJoint& joint)
{
    const sCamera* cameras = sCamera::mpInstance;
    uCamera* camera = nullptr;
    for (uint32_t i = 0; cameras && !camera && i < kViewportNum; ++i) {
        if (getDrawView() & (1u << i))
            camera = cameras->getViewport(i).mpCamera;
    }
    if (!camera)
        return;
    KxMatrix44 turn;
    const bool lookAt = (joint.mState & cEffectJoint::STATE_LOOK_AT_VIEW) != 0;
    if (lookAt) {
        turn.lookAt(camera->getWorldEye(), camera->getWorldTarget(), camera->mCameraUp);
    } else {
        // The view's rotation undone (a singular view inverts to the
        // identity).
        KxMatrix44 view = camera->getViewMatrix();
        view.setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
        turn = view.getInverse();
    }
    for (KxMatrix44* m : {&joint.mMatrix, &joint.mMatrix2}) {
        if (m == &joint.mMatrix2 && !(joint.mState & cEffectJoint::STATE_SECOND))
            break;
        const KxVector4 at = m->getRow(3);
        KxMatrix44 rotation = *m;
        rotation.setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
        *m = lookAt ? turn : rotation * turn;
        m->setRow(3, at);
    }
}

KxMatrix44 uEffect::getWorldMatrix(int32_t joint)
{
    for (cParticleManager* m = mpGenerators; m && joint >= 0; m = m->mpNext) {
        if (m->mNumber == uint32_t(joint) && m->mpJoint)
            return m->mpJoint->mMatrix;
    }
    return mWorldMatrix;
}

uEffect* uEffect::createInstance()
{
    return new uEffect;
}

void uEffect::spawnChild(uint32_t framesElapsed)
{
    mChildSpawn &= ~kSpawnModeMask;
    const rEffectList* list = getEffectList();
    const uint32_t attr = list ? list->getBlockOffset(rEffectList::BLOCK_ATTRIBUTE) : 0;
    const uint32_t link = attr ? list->readU16(attr + kAttrChild) : 0;
    if (!link || !list->getChildList() || !canSpawnChild())
        return;
    const uint64_t record = uint64_t(attr) + link;
    uEffect* child = createInstance();
    if (!child)
        return;
    if (sUnit::mpInstance)
        sUnit::mpInstance->addBottomWithGroups(getMoveLine() + 1, child, this);
    child->mDeltaTimeCoef = mDeltaTimeCoef;
    child->mScale = mScale;
    child->mParticleScale = mParticleScale;
    child->mParticle3DScale = mParticle3DScale;
    if (framesElapsed >= 1 && framesElapsed <= 600)
        child->mLoopFrame = uint16_t(framesElapsed);
    child->setParticleVolume(getParticleVolume());
    child->setMode(MODE_FILTER_VOLUME_SHIFT, getMode(MODE_FILTER_VOLUME_SHIFT));
    child->setMode(MODE_LIFE_FRAME_VOLUME_SHIFT, getMode(MODE_LIFE_FRAME_VOLUME_SHIFT));
    child->setEffectFlag(EF_TEXTURE_OMIT, hasEffectFlag(EF_TEXTURE_OMIT));

    // Placement source: a manager's joint, else this effect.
    KxQuaternion rotation = mQuat;
    int32_t joint = mParentNo;
    KxVector3 offset = mOfs;
    const int32_t ordinal = int32_t(list->readU32(record + kChildManager));
    for (cParticleManager* m = mpGenerators; m && ordinal != -1; m = m->mpNext) {
        if (m->mNumber == uint32_t(ordinal) && m->mpJoint) {
            rotation = m->mpJoint->mRotation;
            joint = int32_t(m->mpJoint->mAttachNo);
            offset = m->mpJoint->mOffset;
            break;
        }
    }
    const uint32_t word = list->readU16(record + kChildSpawnWord);
    const uint32_t type = word & 0xF;
    const uint32_t order = (word >> 4) & 0xF;
    KxVector3 dir = mDir;
    if (type != kAxisKeep && type != getAxisType()) {
        const KxVector4 axis = axisByCode(type);
        KxMatrix44 r;
        r.setQuaternion(mQuat);
        dir = r.transformVector({axis.x, axis.y, axis.z});
    }
    const KxVector3 at{mBaseMatrix.m[3][0], mBaseMatrix.m[3][1], mBaseMatrix.m[3][2]};
    if (!mpParent || (word & kSpawnInWorld)) {
        if (type == kAxisKeep) {
            child->setAxisType(kAxisKeep);
            child->placeAt(rotation, at, order);
        } else {
            child->placeAtWithDir(dir, at, mOrder, type);
        }
    } else if (type == kAxisKeep) {
        child->setAxisType(kAxisKeep);
        child->placeOnParent(rotation, mpParent, joint, offset, order);
    } else {
        child->placeOnParentWithDir(dir, mpParent, joint, offset, order, type);
    }
    const uint32_t group = list->readU32(record + kChildGroup);
    const uint32_t material = list->readU32(record + kChildMaterial);
    child->startAsChild(list->getChildList(), group ? group : mGroupFlag, material ? material : mMaterialFlag);
    child->setDrawView(getDrawView());
    child->mKillNo = mKillNo;
}

void uEffect::finish()
{
    if (((mChildSpawn & kSpawnModeMask) >> kSpawnModeShift) == 1)
        spawnChild(0);
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext)
        m->setKeepHoldOff(true);
}

void uEffect::keepHoldOff()
{
    if (((mChildSpawn & kSpawnModeMask) >> kSpawnModeShift) == 2)
        spawnChild(0);
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext) {
        m->mType &= ~cParticleManager::TYPE_KEEP_HOLD;
        m->mFlags |= cParticleManager::FLAG_HOLD_RELEASED;
    }
}

void uEffect::restart()
{
    for (uint32_t j = 0; j < mJointNum; ++j) {
        cEffectJoint& joint = mpJoints[j];
        joint.mState &= ~cEffectJoint::STATE_TIMER_MASK;
        joint.mFlags |= cEffectJoint::FLAG_USED;
    }
    mJointMoveNum = mJointNum;
    for (cParticleManager* m = mpGenerators; m; m = m->mpNext)
        m->restart();
    mGeneratorMoveNum = mGeneratorNum;
    applyListFlags();
    resetTiming();
}

void uEffect::clear()
{
    releaseGenerators();
    uBaseEffect::clear();
    mUnitIndex = -1;
    mMaterialFlag = mGroupFlag = 0xFFFFFFFF;
    mChildLevel = 0;
}

namespace {

void startCommon(uEffect& e, uint32_t group, uint32_t material)
{
    e.mGroupFlag = group;
    e.mMaterialFlag = material;
    e.mpParentEffect = nullptr;
    e.mUnitIndex = -1;
    e.mChildLevel = 0;
}

} // namespace

void uEffect::startWithMatrix(rEffectList* list, uint32_t group, uint32_t material, const KxMatrix44& matrix,
                              const KxVector3& offset, uint32_t order)
{
    placeWithMatrix(matrix, offset, order);
    startCommon(*this, group, material);
    setEffectList(list);
    mAxisRelation = uint8_t((mAxisRelation & 0xF0) | kAxisKeep);
}

void uEffect::startAt(rEffectList* list, uint32_t group, uint32_t material, const KxQuaternion& rotation,
                      const KxVector3& position, uint32_t order)
{
    placeAt(rotation, position, order);
    startCommon(*this, group, material);
    setEffectList(list);
    mAxisRelation = uint8_t((mAxisRelation & 0xF0) | kAxisKeep);
}

void uEffect::startOnParent(rEffectList* list, uint32_t group, uint32_t material, const KxQuaternion& rotation,
                            cUnit* parent, int32_t joint, const KxVector3& offset, uint32_t order)
{
    placeOnParent(rotation, parent, joint, offset, order);
    startCommon(*this, group, material);
    setEffectList(list);
    mAxisRelation = uint8_t((mAxisRelation & 0xF0) | kAxisKeep);
}

void uEffect::startAtWithDir(rEffectList* list, uint32_t group, uint32_t material, const KxVector3& dir,
                             const KxVector3& position, uint32_t order, uint32_t axisType)
{
    placeAtWithDir(dir, position, order, axisType);
    startCommon(*this, group, material);
    setEffectList(list);
}

void uEffect::startOnParentWithDir(rEffectList* list, uint32_t group, uint32_t material, const KxVector3& dir,
                                   cUnit* parent, int32_t joint, const KxVector3& offset, uint32_t order,
                                   uint32_t axisType)
{
    placeOnParentWithDir(dir, parent, joint, offset, order, axisType);
    startCommon(*this, group, material);
    setEffectList(list);
}

void uEffect::startAsChild(rEffectList* list, uint32_t group, uint32_t material)
{
    startCommon(*this, group, material);
    setEffectList(list);
}

void uEffect::startAsUnit(rEffectList* list, uint32_t group, uint32_t material, uEffect* parentEffect,
                          int32_t unitIndex, float offsetFrames)
{
    mpParentEffect = parentEffect;
    mUnitIndex = unitIndex;
    const float offset = offsetFrames * 256.0f;
    const uint32_t bits = offset >= 0.0f && offset < 4096.0f ? uint32_t(offset) : 0;
    mChildSpawn = (mChildSpawn & ~0xFFFu) | bits;
    mGroupFlag = group;
    mMaterialFlag = material;
    setEffectList(list);
}
