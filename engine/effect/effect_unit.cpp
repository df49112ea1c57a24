#include "engine/effect/effect_unit.h"

#include <algorithm>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/particle_manager.h"
#include "engine/render/draw.h"
#include "engine/sound/sound_request.h"
#include "engine/sound/sound_system.h"

KX_DTI_DEFINE(uEffect, uBaseEffect, 0, 0)

uEffect::uEffect() = default;

uEffect::~uEffect()
{
    releaseGenerators();
}

void* uEffect::getBuffer(const cDraw* list)
{
    return &mBuffers[list->getWorkerNo() % kListNum];
}

void uEffect::drawGenerators(cDraw* list, float alpha)
{
    for (Generator* generator : mGenerators)
        generator->draw(list, alpha, getBuffer(list));
}

void uEffect::draw(cDraw* list)
{
    if (!isHidden())
        drawGenerators(list, getTransparency(list->getView()));
    drawManagers(list);
}

void uEffect::postMove() {}

const rEffectList* uEffect::getEffectList() const
{
    return mpResource && mpResource->isKindOf(&rEffectList::DTI()) ? static_cast<const rEffectList*>(mpResource)
                                                                   : nullptr;
}

bool uEffect::canSpawnChild() const
{
    return sEffect::mpInstance && mChildLevel < sEffect::mpInstance->mChildUnitLevel;
}

bool uEffect::requireDrawScratch(uint32_t bytes)
{
    mDrawScratchSize = std::max(mDrawScratchSize, bytes);
    if (sEffect::mpInstance && sEffect::mpInstance->getTempBuffSize() >= mDrawScratchSize)
        return true;
    mEffectFlags |= EF_SCRATCH_SHORT;
    return false;
}

KxMatrix44 uEffect::eulerToMatrix(const KxVector3& angles, uint32_t order)
{
    return eulerRotation(angles, order);
}

KxVector3 uEffect::eulerAxis(const KxVector3& angles, uint32_t order, uint32_t axis)
{
    const KxVector4 a = axisByCode(axis);
    return eulerToMatrix(angles, order).transformVector({a.x, a.y, a.z});
}

void uEffect::playElementSound(cParticleManager* manager)
{
    const rSoundRequest* request = manager->getElementSound();
    if (!request || !sSound::mpInstance)
        return;
    const KxVector3 at = (manager->mSoundFlags & 1)
                             ? manager->getJointPosition()
                             : KxVector3{mWorldMatrix.m[3][0], mWorldMatrix.m[3][1], mWorldMatrix.m[3][2]};
    sSound::mpInstance->requestSe(const_cast<rSoundRequest*>(request), manager->mSoundNo,
                                  reinterpret_cast<intptr_t>(manager), at);
}

void uEffect::stopElementSound(cParticleManager* manager)
{
    const rSoundRequest* request = manager->getElementSound();
    if (!request || !sSound::mpInstance)
        return;
    cResource* resource = const_cast<rSoundRequest*>(request);
    const intptr_t owner = reinterpret_cast<intptr_t>(manager);
    if (hasEffectFlag(EF_SE_STOP))
        sSound::mpInstance->stopSe(resource, manager->mSoundNo, owner, false);
    else if (!(manager->mSoundFlags & 2) && sSound::mpInstance->findSeHandle(resource, manager->mSoundNo, owner) != 0)
        sSound::mpInstance->releaseSe(resource, manager->mSoundNo, owner, false);
}
