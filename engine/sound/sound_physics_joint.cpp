#include "engine/sound/sound_physics_joint.h"

#include <algorithm>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/sound/sound_physics_table_io.h"

KX_DTI_DEFINE(rSoundPhysicsJoint, cResource, 0, 0)
KX_DTI_DEFINE(rSoundPhysicsJoint::cSoundJointRequestData, cSoundPhysicsRequest, 0, 0)

namespace {

using Entry = rSoundPhysicsJoint::cSoundJointRequestData;

// Falling joint number, then falling speed: true when x may stay after y.
bool byJointThenSpeed(KxObject* x, KxObject* y, void*)
{
    const auto* a = static_cast<const Entry*>(x);
    const auto* b = static_cast<const Entry*>(y);
    if (a->mJointNo != b->mJointNo)
        return a->mJointNo < b->mJointNo;
    return nSoundPhysicsTableIo::orderValue(a->mSpeed) <= nSoundPhysicsTableIo::orderValue(b->mSpeed);
}

} // namespace

void rSoundPhysicsJoint::cSoundJointRequestData::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "JointNo", mJointNo));
    list->addProperty(P::member<P::TYPE_F32>(this, "Speed", mSpeed));
    list->addProperty(P::member<P::TYPE_S32>(this, "SoundJointNo", mSoundJointNo));
    addRequestProperties(list);
}

rSoundPhysicsJoint::rSoundPhysicsJoint()
{
    setAttr(0x16);
    reset();
}

rSoundPhysicsJoint::~rSoundPhysicsJoint()
{
    reset();
}

void rSoundPhysicsJoint::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cResource::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mSoundJointDataArray", mSoundJointDataArray));
    list->addProperty(P::member<P::TYPE_U32>(this, "mJointNoConvTbl", mJointNoConvTbl));
}

void rSoundPhysicsJoint::reset()
{
    mSoundJointDataArray.setAutoDelete(true);
    mSoundJointDataArray.clear(true);
    for (uint32_t j = 0; j < kJointNum; ++j)
        mJointNoConvTbl[j] = j;
    std::fill(std::begin(mFirstIndex), std::end(mFirstIndex), -1);
}

bool rSoundPhysicsJoint::load(KxStream* stream)
{
    reset();
    if (!nSoundPhysicsTableIo::loadObjectStream(stream, kFormat, this) ||
        !nSoundPhysicsTableIo::holdsOnly(mSoundJointDataArray, cSoundJointRequestData::DTI())) {
        reset();
        return false;
    }
    rebuildTables();
    return true;
}

bool rSoundPhysicsJoint::save(KxStream* stream)
{
    return nSoundPhysicsTableIo::saveObjectStream(stream, kFormat, this);
}

void rSoundPhysicsJoint::rebuildTables()
{
    std::fill(std::begin(mFirstIndex), std::end(mFirstIndex), -1);
    mSoundJointDataArray.sort(byJointThenSpeed, nullptr);
    for (uint32_t i = 0; i < getDataNum(); ++i) {
        const uint32_t joint = getData(i)->mJointNo;
        if (joint < kJointNum && mFirstIndex[joint] < 0)
            mFirstIndex[joint] = static_cast<int32_t>(i);
    }
}

int32_t rSoundPhysicsJoint::findFirstIndex(int32_t joint) const
{
    return joint >= 0 && joint < static_cast<int32_t>(kJointNum) ? mFirstIndex[joint] : -1;
}

int32_t rSoundPhysicsJoint::convertJoint(int32_t joint) const
{
    return joint >= 0 && joint < static_cast<int32_t>(kJointNum) ? static_cast<int32_t>(mJointNoConvTbl[joint]) : -1;
}

rSoundPhysicsJoint::cSoundJointRequestData* rSoundPhysicsJoint::addData()
{
    return static_cast<cSoundJointRequestData*>(
        nSoundPhysicsTableIo::appendNew(mSoundJointDataArray, cSoundJointRequestData::DTI()));
}
