#include "engine/sound/sound_physics_rigid_body.h"

#include <algorithm>

KX_DTI_DEFINE(rSoundPhysicsRigidBody, cResource, 0, 0)

rSoundPhysicsRigidBody::rSoundPhysicsRigidBody()
{
    for (auto& kind : mStartIndex)
        std::fill(std::begin(kind), std::end(kind), -1);
}

int32_t rSoundPhysicsRigidBody::getStartIndex(uint32_t kind, int32_t material) const
{
    const uint32_t slot = static_cast<uint8_t>(material + 1);
    if (kind >= KIND_NUM || slot > kMaterialNum)
        return -1;
    return mStartIndex[kind][slot];
}

uint8_t rSoundPhysicsRigidBody::translateMaterialNo(int32_t material) const
{
    const uint8_t m = static_cast<uint8_t>(material);
    return m >= kMaterialNum ? kNoMaterial : mMaterialNoConvTbl[m];
}
