#include "engine/physics/contact_sound.h"

#include "engine/model/model.h"
#include "engine/sound/sound_physics_rigid_body.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_system.h"

namespace nPhysics {

namespace {

using Table = rSoundPhysicsRigidBody;

const std::vector<Table::ThresholdRequest>* thresholdList(const Table& table, uint32_t kind)
{
    switch (kind) {
        case Table::KIND_SLIDE:
            return &table.mSoundSlideDataArray;
        case Table::KIND_ROLL:
            return &table.mSoundRollDataArray;
        case Table::KIND_PHYSICS:
            return &table.mSoundPhysicsDataArray;
        default:
            return nullptr;
    }
}

} // namespace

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
    if (!mpTable || !outRequest || !outReqNo)
        return false;
    const Table& table = *mpTable;

    if (kind == KIND_FIRST || kind == KIND_FINISH) {
        const auto& list = kind == KIND_FIRST ? table.mSoundFirstDataArray : table.mSoundFinishDataArray;
        if (list.empty())
            return false;
        const int32_t index = table.mIsUsingMaterialNo[kind] ? table.getStartIndex(kind, id) : 0;
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            return false;
        *outRequest = list[index].mpSoundRequest;
        *outReqNo = list[index].mReqNo;
        return true;
    }

    const auto* list = thresholdList(table, kind);
    if (!list)
        return false;
    const Table::ThresholdRequest* found = nullptr;
    if (table.mIsUsingMaterialNo[kind]) {
        // Within the id's run, higher thresholds come first.
        const int32_t start = table.getStartIndex(kind, id);
        for (size_t i = start < 0 ? list->size() : static_cast<size_t>(start); i < list->size(); ++i) {
            const Table::ThresholdRequest& e = (*list)[i];
            if (e.mTargetMaterialNo != static_cast<uint8_t>(id))
                break;
            if (e.mThreshold <= strength) {
                found = &e;
                break;
            }
        }
    } else {
        for (const Table::ThresholdRequest& e : *list) {
            if (e.mThreshold <= strength) {
                found = &e;
                break;
            }
        }
        // Slide and roll without materials stay silent at the lowest threshold.
        if (found && kind != KIND_PHYSICS && found->mThreshold == list->back().mThreshold)
            found = nullptr;
    }
    if (!found)
        return false;
    *outRequest = found->mpSoundRequest;
    *outReqNo = found->mReqNo;
    return true;
}

void ContactSound::play(uint32_t kind, int32_t id, float strength, uModel* model, int32_t joint, intptr_t owner) const
{
    if (!mpTable || !model || static_cast<uint8_t>(id + 1) > kMaterialIdLimit)
        return;
    const uint8_t raw = static_cast<uint8_t>(id);
    const int32_t material = raw == kAnyMaterial ? kAnyMaterial : mpTable->translateMaterialNo(raw);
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
