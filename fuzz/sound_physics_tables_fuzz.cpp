// Loads arbitrary bytes as each of the three physics sound tables ("sprr",
// "spjr", "spsr": "QFS" object streams). A table that loads holds only its
// own entry class, and every lookup names an entry of its own key in order
// of falling threshold; its save loads and saves the same bytes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sound/sound_physics_joint.h"
#include "engine/sound/sound_physics_rigid_body.h"
#include "engine/sound/sound_physics_soft_body.h"
#include "fuzz/resource_round_trip.h"

namespace {

using fuzz_round_trip::require;

void checkRigidBody(const rSoundPhysicsRigidBody& table)
{
    using Table = rSoundPhysicsRigidBody;
    for (uint32_t kind = 0; kind < Table::KIND_NUM; ++kind) {
        for (int32_t material = -1; material < 64; ++material) {
            const int32_t first = table.findFirstIndex(kind, material);
            if (first < 0)
                continue;
            const Table::cRequestData* entry = table.getData(kind, uint32_t(first));
            require(entry && entry->mTargetMaterialNo == material);
        }
        for (uint32_t i = 1; kind >= Table::KIND_SLIDE && i < table.getDataNum(kind); ++i) {
            const Table::cRequestData* a = table.getData(kind, i - 1);
            const Table::cRequestData* b = table.getData(kind, i);
            require(a && b);
            if (!table.mIsUsingMaterialNo[kind] || a->mTargetMaterialNo == b->mTargetMaterialNo)
                require(!(a->mThreshold < b->mThreshold));
        }
    }
}

void checkJoint(const rSoundPhysicsJoint& table)
{
    for (int32_t joint = 0; joint < int32_t(rSoundPhysicsJoint::kJointNum); ++joint) {
        const int32_t first = table.findFirstIndex(joint);
        if (first >= 0)
            require(table.getData(uint32_t(first)) && table.getData(uint32_t(first))->mJointNo == uint32_t(joint));
    }
}

void checkSoftBody(const rSoundPhysicsSoftBody& table)
{
    for (int32_t id = 0; id < int32_t(rSoundPhysicsSoftBody::kIdNum); ++id) {
        const int32_t first = table.findFirstIndex(id);
        if (first >= 0)
            require(table.getData(uint32_t(first)) && table.getData(uint32_t(first))->mId == uint32_t(id));
    }
    for (uint32_t i = 0; i < table.getDataNum(); ++i)
        require(!(table.getData(i)->mDistance < table.getMinDistance()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    {
        rSoundPhysicsRigidBody table;
        if (fuzz_round_trip::loaded(table, bytes)) {
            checkRigidBody(table);
            fuzz_round_trip::requireStableSave<rSoundPhysicsRigidBody>(table);
        }
    }
    {
        rSoundPhysicsJoint table;
        if (fuzz_round_trip::loaded(table, bytes)) {
            checkJoint(table);
            fuzz_round_trip::requireStableSave<rSoundPhysicsJoint>(table);
        }
    }
    {
        rSoundPhysicsSoftBody table;
        if (fuzz_round_trip::loaded(table, bytes)) {
            checkSoftBody(table);
            fuzz_round_trip::requireStableSave<rSoundPhysicsSoftBody>(table);
        }
    }
    return 0;
}
