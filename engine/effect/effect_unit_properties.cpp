// The effect unit's registered properties and the setters with rules.
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_unit.h"

void uEffect::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using U = uEffect;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mPos", mPos, KX_PROP_SCENE));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &uCoord::getAngle, &uCoord::setAngle>(this, "mAngle", 0x82));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mScale", mScale, KX_PROP_SCENE));
    list->addProperty(P::member<P::TYPE_QUATERNION>(this, "mQuat", mQuat, KX_PROP_SCENE));
    list->addProperty(P::member<P::TYPE_U16>(this, "mOrder", mOrder));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &U::getParentObject, &U::setParentObject>(this, "mpParent", KX_PROP_REFERENCE));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_SLEEP>, &U::setFlagBit<EF_SLEEP>>(this, "SleepMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_SCHEDULER>, &U::setFlagBit<EF_SCHEDULER>>(this, "SchedulerMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_EVENT>, &U::setFlagBit<EF_EVENT>>(this, "EventMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_TIMER_CONTROL>, &U::setFlagBit<EF_TIMER_CONTROL>>(
        this, "TimerControlMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_UG_INVALID>, &U::setFlagBit<EF_UG_INVALID>>(this, "UGInvalidMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_CONST_UPDATE>, &U::setConstUpdateMode>(this, "ConstUpdateMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_SE_STOP>, &U::setFlagBit<EF_SE_STOP>>(this, "SeStopMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_TEXTURE_OMIT>, &U::setFlagBit<EF_TEXTURE_OMIT>>(
        this, "TextureOmitMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_VB_INVALID>, &U::setFlagBit<EF_VB_INVALID>>(this, "VBInvalidMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_NO_FOG>, &U::setFlagBit<EF_NO_FOG>>(this, "NoFogMode"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_PARENT_SYMMETRY>, &U::setFlagBit<EF_PARENT_SYMMETRY>>(
        this, "ParentSymmetryMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_JOINT_FIX>, &U::setFlagBit<EF_JOINT_FIX>>(this, "JointFixMode"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_RESTART>, &U::setFlagBit<EF_RESTART>>(this, "RestartFlag"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_CHAIN_RESET>, &U::setFlagBit<EF_CHAIN_RESET>>(
        this, "ChainResetFlag"));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getFlagBit<EF_JOINT_UPDATE>, &U::setFlagBit<EF_JOINT_UPDATE>>(
        this, "JointUpdateFlag"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTimeCoef", mDeltaTimeCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mDeltaTimeRate", mDeltaTimeRate));
    list->addProperty(P::member<P::TYPE_F32>(this, "mTimeInterpolationRate", mTimeInterpolationRate));
    list->addProperty(P::member<P::TYPE_F32>(this, "mBaseFps", mBaseFps));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getAxisTypeValue, &U::setAxisTypeValue>(this, "mAxisType"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &U::getRelationTypeValue, &U::setRelationTypeValue>(this, "mRelationType"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &U::getModeField<MODE_END_TYPE_SHIFT>, &U::setModeField<MODE_END_TYPE_SHIFT>>(
            this, "mEndType"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getTimerValue, &U::setTimerValue>(this, "mTimer"));
    list->addProperty(P::member<P::TYPE_F32>(this, "mParticleScale", mParticleScale));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mParticle3DScale", mParticle3DScale));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getLoopFrameValue, &U::setLoopFrameValue>(this, "mLoopFrame"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getLifeFrameValue, &U::setLifeFrameValue>(this, "mLifeFrame"));
    list->addProperty(P::member<P::TYPE_U16>(this, "mWaitFrame", mWaitFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mChildLoopFrame", mChildLoopFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mChildLifeFrame", mChildLifeFrame));
    list->addProperty(P::member<P::TYPE_U16>(this, "mChildWaitFrame", mChildWaitFrame));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOfs", mOfs));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &U::getDirValue, &U::setDirValue>(this, "mDir"));
    list->addProperty(P::member<P::TYPE_U16>(this, "mKillNo", mKillNo));
    list->addProperty(P::member<P::TYPE_U8>(this, "mExclusionTrait", mExclusionTrait));
    list->addProperty(
        P::accessor<P::TYPE_U32, &U::getParticleVolumeValue, &U::setParticleVolumeValue>(this, "mParticleVolume"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getModeField<MODE_FILTER_VOLUME_SHIFT>,
                                  &U::setModeField<MODE_FILTER_VOLUME_SHIFT>>(this, "mFilterVolume"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getModeField<MODE_LIFE_FRAME_VOLUME_SHIFT>,
                                  &U::setModeField<MODE_LIFE_FRAME_VOLUME_SHIFT>>(this, "mLifeFrameVolume"));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getModeField<MODE_CULLING_GROUP_SHIFT>,
                                  &U::setModeField<MODE_CULLING_GROUP_SHIFT>>(this, "mCullingGroup"));
    list->addProperty(P::member<P::TYPE_U8>(this, "mLightPriority", mLightPriority));
    list->addProperty(P::member<P::TYPE_F32>(this, "mGravityCoef", mGravityCoef));
    list->addProperty(P::member<P::TYPE_F32>(this, "mWaitFrameCoef", mWaitFrameCoef));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getModeField<MODE_BOUNDARY_TYPE_SHIFT>,
                                  &U::setModeField<MODE_BOUNDARY_TYPE_SHIFT>>(this, "mBoundaryType"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &U::getTransparencyValue, &U::setTransparencyValue>(this, "mTransparency"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mDrawDepthBias", mDrawDepthBias));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getGroupAt, &U::setGroupAt, &U::getFlagBitCount>(
        this, "Group", KX_PROP_ARRAY | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_BOOL, &U::getMaterialAt, &U::setMaterialAt, &U::getFlagBitCount>(
        this, "Material", KX_PROP_ARRAY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "mGroupFlag", mGroupFlag));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMaterialFlag", mMaterialFlag));
    list->addProperty(KxProperty(this, "mpEffectList", "resource", P::getter<P::TYPE_CLASSREF, &U::getListObject>(),
                                 P::setter<P::TYPE_CLASSREF, &U::setListObject>(), 0, nullptr, nullptr));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Finish", P::eventFunction<&U::finish>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Restart", P::eventFunction<&U::restart>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "Clear", P::eventFunction<&U::clear>(), 0, 0xA));
    list->addProperty(P::initEvent(this, P::TYPE_EVENT, "KeepHoldOff", P::eventFunction<&U::keepHoldOff>(), 0, 0xA));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getGeneratorNumValue>(this, "mGeneratorNum", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_U32, &U::getGeneratorMoveNumValue>(this, "mGeneratorMoveNum", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getJointNumValue>(this, "mJointNum", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &U::getJointMoveNumValue>(this, "mJointMoveNum", KX_PROP_READONLY));
    list->addProperty(
        P::accessor<P::TYPE_U32, &U::getGeneratorBuffSizeValue>(this, "mGeneratorBuffSize", KX_PROP_READONLY));
}

void uEffect::setConstUpdateMode(bool on)
{
    setEffectFlag(EF_CONST_UPDATE, on);
    refreshJointFollowBits();
}

void uEffect::setTimerValue(uint32_t timer)
{
    if (mEffectFlags & EF_TIMER_CONTROL)
        mTimer = timer;
}

void uEffect::setLoopFrameValue(uint32_t frames)
{
    if (frames >= 1 && frames <= 600)
        mLoopFrame = uint16_t(frames);
}

void uEffect::setLifeFrameValue(uint32_t frames)
{
    mLifeFrame = uint16_t(frames);
    mLifeLeft = mLifeFrame;
}

void uEffect::setGroupAt(bool on, uint32_t i)
{
    if (i < 32)
        mGroupFlag = on ? (mGroupFlag | 1u << i) : (mGroupFlag & ~(1u << i));
}

void uEffect::setMaterialAt(bool on, uint32_t i)
{
    if (i < 32)
        mMaterialFlag = on ? (mMaterialFlag | 1u << i) : (mMaterialFlag & ~(1u << i));
}

void uEffect::setParentObject(KxObject* parent)
{
    setParent(parent ? static_cast<cUnit*>(parent->castTo(&cUnit::DTI())) : nullptr);
}

KxObject* uEffect::getListObject() const
{
    return mpResource;
}

void uEffect::setListObject(KxObject* object)
{
    setEffectList(object ? static_cast<rEffectList*>(object->castTo(&rEffectList::DTI())) : nullptr);
}
