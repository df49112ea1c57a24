#include "engine/effect/effect_emitter.h"

#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/framework/camera.h"
#include "engine/framework/camera_system.h"
#include "engine/framework/coord.h"
#include "engine/framework/unit_system.h"

KX_DTI_DEFINE(uEffectEmitter, cUnit, 0, 0)

namespace {

constexpr float kEpsilon = 1.19209e-07f;

bool isLive(const cUnit* unit)
{
    return unit && unit->isActive();
}

KxMatrix44 rotationOf(const KxQuaternion& q)
{
    KxMatrix44 r;
    r.setQuaternion(q);
    return r;
}

} // namespace

uEffectEmitter::uEffectEmitter()
    : mEffectMoveLine(uint16_t(sEffect::mpInstance ? sEffect::mpInstance->getEffectLine() : 8))
{}

uEffectEmitter::~uEffectEmitter()
{
    if (isLive(mpEffect))
        mpEffect->kill();
    mpEffect = nullptr;
    if (mpEffectList)
        mpEffectList->release();
}

void uEffectEmitter::registerProperties(KxPropertyList* list)
{
    cUnit::registerProperties(list);
    using P = KxProperty;
    using U = uEffectEmitter;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEmitFlag", mEmitFlag));
    list->addProperty(P::member<P::TYPE_U32>(this, "mControlFlag", mControlFlag));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getGroupAt, &U::setGroupAt, &U::getFlagBitCount>(
        this, "Group", KX_PROP_ARRAY | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getMaterialAt, &U::setMaterialAt, &U::getFlagBitCount>(
        this, "Material", KX_PROP_ARRAY | KX_PROP_TRANSIENT));
    list->addProperty(KxProperty(this, "mpEffectList", "resource", P::getter<P::TYPE_CLASSREF, &U::getListObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setListObject>(), 0, nullptr, nullptr));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getEffectMoveLine, &U::setEffectMoveLine>(this, "mEffectMoveLine"));
    list->addProperty(P::member<P::TYPE_U16>(this, "mKillNo", mKillNo));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEventMode", mEventMode));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mSyncUpdateMode", mSyncUpdateMode));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTimerControlMode", mTimerControlMode));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mUGInvalidMode", mUGInvalidMode));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &U::getParentObject, &U::setParentObject>(this, "mpParent", KX_PROP_REFERENCE));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &U::getCameraObject, &U::setCameraObject>(this, "mpCamera", KX_PROP_REFERENCE));
    list->addProperty(P::member<P::TYPE_U8>(this, "mParentConstType", mParentConstType));
    list->addProperty(P::member<P::TYPE_U8>(this, "mCameraConstType", mCameraConstType));
    list->addProperty(P::member<P::TYPE_U8>(this, "mOrder", mOrder));
    list->addProperty(P::member<P::TYPE_U8>(this, "mAxisType", mAxisType));
    list->addProperty(P::member<P::TYPE_U8>(this, "mRelationType", mRelationType));
    list->addProperty(P::member<P::TYPE_U8>(this, "mEndType", mEndType));
    list->addProperty(P::member<P::TYPE_U16>(this, "mLoopFrame", mLoopFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mLifeFrame", mLifeFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mWaitFrame", mWaitFrame));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mChainResetFlag", mChainResetFlag));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEffectTrans", mEffectTrans));
    list->addProperty(P::member<P::TYPE_U8>(this, "mEffectDrawMode", mEffectDrawMode));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(P::member<P::TYPE_F32>(this, "mPlaySpeed", mPlaySpeed));
    list->addProperty(P::member<P::TYPE_U16>(this, "mChildLoopFrame", mChildLoopFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mChildLifeFrame", mChildLifeFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mChildWaitFrame", mChildWaitFrame));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTimer", mTimer));
    list->addProperty(P::member<P::TYPE_F32>(this, "mParticleScale", mParticleScale));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mParticle3DScale", mParticle3DScale));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mGeneratorScale", mGeneratorScale));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOfs", mOfs));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "mQuat", mQuat));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &U::getAngle, &U::setAngle>(this, "mAngle", KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mDir", mDir));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mShowMatrix", mShowMatrix));
    list->addProperty(P::member<P::TYPE_F32>(this, "mShowSize", mShowSize));
}

KxObject* uEffectEmitter::getParentObject() const
{
    return mpParent;
}

void uEffectEmitter::setParentObject(KxObject* object)
{
    mpParent = object ? static_cast<cUnit*>(object->castTo(&cUnit::DTI())) : nullptr;
}

KxObject* uEffectEmitter::getCameraObject() const
{
    return mpCamera;
}

void uEffectEmitter::setCameraObject(KxObject* object)
{
    mpCamera = object ? static_cast<uCamera*>(object->castTo(&uCamera::DTI())) : nullptr;
}

KxObject* uEffectEmitter::getListObject() const
{
    return mpEffectList;
}

void uEffectEmitter::setListObject(KxObject* object)
{
    setEffectList(object ? static_cast<rEffectList*>(object->castTo(&rEffectList::DTI())) : nullptr);
}

void uEffectEmitter::setGroupAt(bool on, uint32_t i)
{
    if (i < 32)
        mGroupFlag = on ? (mGroupFlag | 1u << i) : (mGroupFlag & ~(1u << i));
}

void uEffectEmitter::setMaterialAt(bool on, uint32_t i)
{
    if (i < 32)
        mMaterialFlag = on ? (mMaterialFlag | 1u << i) : (mMaterialFlag & ~(1u << i));
}

KxVector3 uEffectEmitter::getAngle() const
{
    return quaternionToEuler(mQuat, KxRotationOrder(mOrder < 6 ? mOrder : 0));
}

void uEffectEmitter::setAngle(const KxVector3& angles)
{
    mQuat = cEffectJoint::eulerToQuaternion(angles, mOrder);
}

void uEffectEmitter::setEffectList(rEffectList* list)
{
    if (list != mpEffectList)
        endEffect();
    if (mpEffectList)
        mpEffectList->release();
    mpEffectList = list;
    if (list)
        list->addRef();
}

uint32_t uEffectEmitter::lineFor(uint32_t requested) const
{
    const uint32_t own = getMoveLine();
    const uint32_t lines = sUnit::mpInstance ? sUnit::mpInstance->getLineCount() : 64;
    if (own < requested)
        return requested;
    return own + 1 < lines ? own + 1 : lines - 1;
}

void uEffectEmitter::setEffectMoveLine(uint32_t line)
{
    mEffectMoveLine = uint16_t(lineFor(line));
}

void uEffectEmitter::init()
{
    mEffectMoveLine = uint16_t(lineFor(mEffectMoveLine));
}

void uEffectEmitter::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mPos = mPos + offset;
}

void uEffectEmitter::kill()
{
    if (!getFix() && isActive())
        setState(STATE_DYING);
    if (isLive(mpEffect))
        mpEffect->kill();
    mpEffect = nullptr;
    if (mpEffectList)
        mpEffectList->release();
    mpEffectList = nullptr;
}

void uEffectEmitter::endEffect()
{
    if (isLive(mpEffect)) {
        switch (mEndType) {
            case 0:
                mpEffect->finish();
                break;
            case 1:
                mpEffect->kill();
                break;
            case 2:
                mpEffect->keepHoldOff();
                break;
            default:
                break;
        }
    }
    mpEffect = nullptr;
}

KxMatrix44 uEffectEmitter::orientation() const
{
    KxMatrix44 m = rotationOf(mQuat);
    m.setRow(3, {mOfs, 1.0f});
    return m;
}

KxMatrix44 uEffectEmitter::calcParentMatrix(int32_t joint) const
{
    return orientation() * effectParentMatrix(mpParent, joint);
}

KxMatrix44 uEffectEmitter::calcCameraMatrix() const
{
    uCamera* camera = mpCamera;
    if (!camera && sCamera::mpInstance)
        camera = sCamera::mpInstance->getViewport(0).mpCamera;
    KxMatrix44 v;
    if (camera) {
        const KxVector4 eye = uCamera::getEyePosition(camera);
        const KxVector3 target = camera->getTargetPosition();
        KxVector3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
        if (mCameraConstType == 1)
            d.y = 0.0f;
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len >= kEpsilon)
            d = {d.x / len, d.y / len, d.z / len};
        KxQuaternion q{0.0f, 1.0f, 0.0f, 0.0f};
        const float c = d.z;
        if (c >= -0.999f) {
            const float s = std::sqrt((c + 1.0f) * 2.0f);
            q = {-d.y / s, d.x / s, 0.0f, s / 2.0f};
        }
        v = rotationOf(q);
        v.setRow(3, {eye.x, eye.y, eye.z, 1.0f});
    }
    return orientation() * v;
}

void uEffectEmitter::move()
{
    if (mpParent && !isLive(mpParent))
        mpParent = nullptr;
    if (mpEffect && !isLive(mpEffect)) {
        mpEffect = nullptr;
        if (mControlFlag)
            mEmitFlag = false;
    }
    if (!mpEffectList)
        return;
    if (mEmitFlag) {
        if (mControlFlag && mpEffect) {
            applyControl();
            return;
        }
        if (!mControlFlag) {
            endEffect();
            mEmitFlag = false;
        }
        emit();
    } else if (mControlFlag & CONTROL_END_ON_CLEAR) {
        endEffect();
    }
}

void uEffectEmitter::handOver(uEffect& e) const
{
    e.setEffectFlag(uEffect::EF_EVENT, mEventMode);
    e.setEffectFlag(uEffect::EF_TIMER_CONTROL, mTimerControlMode);
    e.mDeltaTimeCoef = mPlaySpeed;
    e.mScale = mGeneratorScale;
    e.mParticleScale = mParticleScale;
    e.mParticle3DScale = mParticle3DScale;
    e.setRelationType(mRelationType & 0xF);
    e.setMode(uBaseEffect::MODE_END_TYPE_SHIFT, mEndType);
    if (mLoopFrame >= 1 && mLoopFrame <= 600)
        e.mLoopFrame = mLoopFrame;
    e.mLifeFrame = mLifeFrame;
    e.mLifeLeft = mLifeFrame;
    e.mWaitFrame = mWaitFrame;
    e.mChildLoopFrame = mChildLoopFrame;
    e.mChildLifeFrame = mChildLifeFrame;
    e.mChildWaitFrame = mChildWaitFrame;
    e.setDraw(mEffectTrans);
    e.setDrawMode(mEffectDrawMode);
}

void uEffectEmitter::start(uEffect& e)
{
    const bool byQuat = mAxisType == uBaseEffect::kAxisKeep;
    if (mCameraConstType != 0) {
        e.startWithMatrix(mpEffectList, mGroupFlag, mMaterialFlag, calcCameraMatrix(), {}, mOrder);
    } else if (mpParent && mParentConstType == 1) {
        e.startWithMatrix(mpEffectList, mGroupFlag, mMaterialFlag, calcParentMatrix(mParentNo), {}, mOrder);
    } else if (mpParent && mParentConstType >= 2) {
        const KxVector3 at = effectParentMatrix(mpParent, mParentNo).transformPoint(mOfs);
        if (byQuat)
            e.startAt(mpEffectList, mGroupFlag, mMaterialFlag, mQuat, at, mOrder);
        else
            e.startAtWithDir(mpEffectList, mGroupFlag, mMaterialFlag, mDir, at, mOrder, mAxisType);
        e.mParentNo = mParentNo;
    } else if (mpParent) {
        if (byQuat)
            e.startOnParent(mpEffectList, mGroupFlag, mMaterialFlag, mQuat, mpParent, mParentNo, mOfs, mOrder);
        else
            e.startOnParentWithDir(mpEffectList, mGroupFlag, mMaterialFlag, mDir, mpParent, mParentNo, mOfs, mOrder,
                                   mAxisType);
    } else if (byQuat) {
        e.startAt(mpEffectList, mGroupFlag, mMaterialFlag, mQuat, mPos, mOrder);
    } else {
        e.startAtWithDir(mpEffectList, mGroupFlag, mMaterialFlag, mDir, mPos, mOrder, mAxisType);
    }
}

void uEffectEmitter::emit()
{
    uEffect* e = sEffect::mpInstance ? sEffect::mpInstance->newEffect() : nullptr;
    if (!e)
        return;
    if (sUnit::mpInstance)
        sUnit::mpInstance->addBottom(mEffectMoveLine, e, 0);
    handOver(*e);
    start(*e);
    e->mKillNo = mKillNo;
    if (mControlFlag)
        mpEffect = e;
    else
        e->mpBindUnit = this;
}

void uEffectEmitter::applyControl()
{
    uEffect& e = *mpEffect;
    if ((mControlFlag & CONTROL_CHAIN_RESET) && mChainResetFlag) {
        e.setEffectFlag(uEffect::EF_CHAIN_RESET, true);
        mChainResetFlag = false;
    }
    if (mControlFlag & CONTROL_DRAW)
        e.setDraw(mEffectTrans);
    if (mControlFlag & CONTROL_DRAW_MODE)
        e.setDrawMode(mEffectDrawMode);
    if (mControlFlag & CONTROL_CHILD_LOOP)
        e.mChildLoopFrame = mChildLoopFrame;
    if (mControlFlag & CONTROL_CHILD_LIFE)
        e.mChildLifeFrame = mChildLifeFrame;
    if (mControlFlag & CONTROL_CHILD_WAIT)
        e.mChildWaitFrame = mChildWaitFrame;
    if (mControlFlag & CONTROL_SPEED)
        e.mDeltaTimeCoef = mPlaySpeed;
    if ((mControlFlag & CONTROL_TIMER) && e.hasEffectFlag(uEffect::EF_TIMER_CONTROL))
        e.mTimer = mTimer;
    if (mControlFlag & CONTROL_PARTICLE_SCALE) {
        e.mParticleScale = mParticleScale;
        e.mParticle3DScale = mParticle3DScale;
    }
    if (mControlFlag & CONTROL_SCALE)
        e.mScale = mGeneratorScale;
    if (mControlFlag & CONTROL_PARENT_NO)
        e.mParentNo = mParentNo;
    if (mControlFlag & CONTROL_PLACEMENT)
        updatePlacement();
}

void uEffectEmitter::updatePlacement()
{
    uEffect& e = *mpEffect;
    if (mCameraConstType != 0) {
        e.placeWithMatrix(calcCameraMatrix(), {}, mOrder);
        return;
    }
    if (mpParent) {
        if (mParentConstType == 1) {
            e.placeWithMatrix(calcParentMatrix(mParentNo), {}, mOrder);
            return;
        }
        if (mParentConstType >= 2) {
            const KxMatrix44 p = effectParentMatrix(mpParent, mParentNo);
            e.mPos = {p.m[3][0], p.m[3][1], p.m[3][2]};
        } else {
            e.mOfs = mOfs;
        }
    } else {
        e.mPos = mPos;
    }
    if (mAxisType == uBaseEffect::kAxisKeep)
        e.mQuat = mQuat;
    else
        e.setDir(mDir);
}
