#include "engine/physics/physics_joint_sound.h"

#include "engine/sound/sound_counted_slot.h"
#include "engine/sound/sound_physics_joint.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_system.h"

cPhysicsJointSound::~cPhysicsJointSound()
{
    if (mpTable)
        mpTable->release();
}

void cPhysicsJointSound::setTable(rSoundPhysicsJoint* table)
{
    holdCounted(mpTable, table);
}

bool cPhysicsJointSound::find(int32_t group, float strength, Found* outFound, int32_t* outFirstRow) const
{
    if (!mpTable || !outFound || !outFirstRow || mpTable->getDataNum() == 0)
        return false;
    const int32_t first = mpTable->findFirstIndex(group);
    *outFirstRow = first;
    if (first < 0)
        return false;
    for (uint32_t i = uint32_t(first); i < mpTable->getDataNum(); ++i) {
        const rSoundPhysicsJoint::cSoundJointRequestData* row = mpTable->getData(i);
        if (row->mJointNo != uint32_t(group))
            break;
        if (row->mSpeed <= strength) {
            outFound->mpSound = row->getSoundRequest();
            outFound->mReqNo = row->mReqNo;
            outFound->mJointNo = row->mSoundJointNo == -1 ? group : row->mSoundJointNo;
            return true;
        }
    }
    return false;
}

void cPhysicsJointSound::request(Request r) const
{
    if (!mpTable || !r.mpModel || r.mEntry < 0 || r.mEntry >= int32_t(rSoundPhysicsJoint::kJointNum))
        return;
    Found found;
    int32_t firstRow = -1;
    if (!find(mpTable->convertJoint(r.mEntry), r.mStrength, &found, &firstRow) || !found.mpSound)
        return;
    if (sSound* sound = sSound::mpInstance)
        sound->requestSeOnJoint(found.mpSound, int32_t(found.mReqNo), r.mOwner, r.mpModel, found.mJointNo, mpCallback,
                                mCallbackArg);
}
