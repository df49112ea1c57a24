#include "engine/sound/sound_physics_list.h"

#include <algorithm>

#include "engine/sound/sound_physics_rigid_body.h"

KX_DTI_DEFINE(rSoundPhysicsList, cResource, 0, 0)

rSoundPhysicsList::rSoundPhysicsList()
{
    std::fill(std::begin(mMaterialEntry), std::end(mMaterialEntry), -1);
}

rSoundPhysicsList::~rSoundPhysicsList()
{
    for (Entry& e : mEntries) {
        if (e.mpTable)
            e.mpTable->release();
    }
}

void rSoundPhysicsList::addEntry(rSoundPhysicsRigidBody* table, int32_t soundIndex, const Flags& flags)
{
    if (table)
        table->addRef();
    mEntries.push_back({table, soundIndex, flags});
}

bool rSoundPhysicsList::setMaterialEntry(int32_t material, int32_t entry)
{
    if (material < 0 || material >= static_cast<int32_t>(kMaterialNum))
        return false;
    mMaterialEntry[material] = entry;
    return true;
}

int32_t rSoundPhysicsList::findEntry(int32_t soundIndex, Flags* outFlags) const
{
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].mSoundIndex == soundIndex) {
            if (outFlags)
                *outFlags = mEntries[i].mFlags;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t rSoundPhysicsList::getMaterialEntry(int32_t material) const
{
    const uint32_t slot = static_cast<uint8_t>(material + 1);
    if (slot > kMaterialNum || slot == 0)
        return -1;
    return mMaterialEntry[slot - 1];
}
