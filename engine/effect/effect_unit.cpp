#include "engine/effect/effect_unit.h"

#include <algorithm>
#include <cfloat>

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

int32_t uEffect::querySegment(const KxLineSegment& segment, sCollision::TriangleInfo* hit)
{
    const KxVector3 d = segment.p1 - segment.p0;
    if (d.dot(d) < FLT_EPSILON * FLT_EPSILON || !sCollision::mpInstance || !sEffect::mpInstance)
        return 0;
    const sCollision::Param param(sEffect::mpInstance->getCollisionParam());
    return sCollision::mpInstance->findLineSegment(segment, false, hit, param);
}

int32_t uEffect::querySweep(sCollision::TriangleInfo* hit, KxVector3& target, const KxVector3& start, float radius)
{
    if (!sCollision::mpInstance || !sEffect::mpInstance)
        return 0;
    const sCollision::Param param(sEffect::mpInstance->getCollisionParam());
    // The sphere is placed relative to the sweep's start.
    const KxSphere sphere{0.0f, 0.0f, 0.0f, radius};
    return sCollision::mpInstance->castSphere(target, start, sphere, hit, param);
}

uint32_t uEffect::applyForce(uint32_t kind, float factor, const KxVector4& force, KxVector4& velocity)
{
    if (kind == 1)
        velocity = {velocity.x + force.x * factor, velocity.y + force.y * factor, velocity.z + force.z * factor, 0.0f};
    return 0;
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
