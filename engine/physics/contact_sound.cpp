#include "engine/physics/contact_sound.h"

#include "engine/model/model.h"
#include "engine/sound/sound_physics_rigid_body.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_system.h"

namespace nPhysics {

using Table = rSoundPhysicsRigidBody;

ContactSound::~ContactSound()
{
    if (mpTable)
        mpTable->release();
}

int32_t ContactSound::setTable(rSoundPhysicsRigidBody* table)
{
    if (!table)
        return 0;
    table->addRef();
    if (mpTable)
        mpTable->release();
    mpTable = table;
    return 0;
}

bool ContactSound::find(uint32_t kind, int32_t id, float strength, rSoundRequest** outRequest, int32_t* outReqNo) const
{
    if (!mpTable || !outRequest || !outReqNo || kind > KIND_PHYSICS)
        return false;
    const Table& table = *mpTable;
    const uint32_t count = table.getDataNum(kind);
    if (count == 0)
        return false;
    // Ids travel as 8 bits: 255 is -1, any material.
    const int8_t material = static_cast<int8_t>(id);
    const bool byMaterial = table.mIsUsingMaterialNo[kind];

    const Table::cRequestData* found = nullptr;
    if (kind == KIND_FIRST || kind == KIND_FINISH) {
        found = table.getData(kind, byMaterial ? static_cast<uint32_t>(table.findFirstIndex(kind, material)) : 0);
    } else if (byMaterial) {
        // Within the material's run, higher thresholds come first.
        const int32_t start = table.findFirstIndex(kind, material);
        for (uint32_t i = start < 0 ? count : static_cast<uint32_t>(start); i < count; ++i) {
            const Table::cRequestData* e = table.getData(kind, i);
            if (e->mTargetMaterialNo != material)
                break;
            if (e->mThreshold <= strength) {
                found = e;
                break;
            }
        }
    } else {
        for (uint32_t i = 0; i < count && !found; ++i) {
            if (table.getData(kind, i)->mThreshold <= strength)
                found = table.getData(kind, i);
        }
        // Slide and roll without materials stay silent at the lowest threshold.
        if (found && kind != KIND_PHYSICS && found->mThreshold == table.getData(kind, count - 1)->mThreshold)
            found = nullptr;
    }
    if (!found)
        return false;
    *outRequest = found->getSoundRequest();
    *outReqNo = static_cast<int32_t>(found->mReqNo);
    return true;
}

void ContactSound::play(uint32_t kind, int32_t id, float strength, uModel* model, int32_t joint, intptr_t owner) const
{
    if (!mpTable || !model || static_cast<uint8_t>(id + 1) > kMaterialIdLimit)
        return;
    const uint8_t raw = static_cast<uint8_t>(id);
    const int32_t material = raw == kAnyMaterial ? -1 : mpTable->convertMaterial(raw);
    rSoundRequest* request = nullptr;
    int32_t reqNo = 0;
    if (kind > KIND_PHYSICS || !find(kind, material, strength, &request, &reqNo))
        return;
    sSound* sound = sSound::mpInstance;
    if (!sound)
        return;
    if (kind == KIND_SLIDE || kind == KIND_ROLL) {
        sound->requestSeOnJoint(request, reqNo, owner, model, joint, mpCallback, mCallbackData);
        return;
    }
    const KxMatrix44* matrix = model->getJointMatrix(joint);
    sound->requestSe(request, reqNo, owner, matrix->getRow(3).getVector3(), mpCallback, mCallbackData);
}

} // namespace nPhysics
