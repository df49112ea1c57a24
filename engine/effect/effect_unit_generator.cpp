#include "engine/effect/effect_unit_generator.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/effect/effect_list.h"
#include "engine/effect/effect_unit.h"
#include "engine/framework/unit_system.h"

KX_DTI_DEFINE(cEffectUnitGenerator, cParticleGenerator, 0, 0)

namespace {

constexpr uint32_t kUnitModeEmission = 1u << 8;
constexpr uint32_t kExpired = 0x1;

} // namespace

cParticleManager* cEffectUnitGenerator::make()
{
    return new cEffectUnitGenerator;
}

bool cEffectUnitGenerator::setup(uEffect* owner, uint32_t elementNo, uint32_t number)
{
    if (!cParticleGenerator::setup(owner, elementNo, number))
        return false;
    const rEffectList* list = getList();
    if (const uint32_t common = list->getBlockOffset(rEffectList::BLOCK_UNIT_COMMON))
        mCommonOffset = common;
    mMoveOffset = list->getBlockOffset(rEffectList::BLOCK_UNIT_MOVE);
    const uint32_t motion = list->getUnitMoveType() & 0xF;
    mType = (mType & ~(0xFu << 8 | 0xFFu << kMotionLayoutShift)) | kUnitModeEmission | motion << kMotionLayoutShift |
            motion << kMotionVariantShift;
    // No pool: the records live in the children.
    capacity = 0;
    return computePoolLayout(sizeof(Particle), 0);
}

bool cEffectUnitGenerator::step()
{
    placementWord ^= 3u << 8;
    preStep();
    const uint32_t n = scheduleCountUnit();
    rEffectList* list = const_cast<rEffectList*>(getList());
    for (uint32_t i = 0; i < n && mpOwner && list && mpOwner->canSpawnChild(); ++i) {
        uEffect* child = mpOwner->createInstance();
        if (!child)
            continue;
        if (sUnit::mpInstance)
            sUnit::mpInstance->addBottomWithGroups(mpOwner->getMoveLine() + 1, child, mpOwner);
        child->startAsUnit(list, mpOwner->mGroupFlag, mpOwner->mMaterialFlag, mpOwner, int32_t(emittedCount),
                           float(i) / float(n));
        child->setChildLevelFrom(*mpOwner);
        ++emittedCount;
        ++mSpawned;
    }
    mFlags &= ~(FLAG_END_REQUEST | FLAG_HOLD_RELEASED);
    if ((mFlags & FLAG_FINISHED) && mpOwner && mpOwner->mLiveChildren == 0) {
        stopFeedback();
        mFlags &= ~(FLAG_ACTIVE | FLAG_DRAWABLE | FLAG_IN_VIEW);
        return false;
    }
    return true;
}

uint32_t cEffectUnitGenerator::getUnitRecordSize() const
{
    return uint32_t(headerSize) + cParticleGenerator::getMotionBlockSize(getMotionLayout());
}

void cEffectUnitGenerator::startUnitRecord(void* record, uint32_t serial, float offsetFrames, uEffect*)
{
    std::memset(record, 0, getUnitRecordSize());
    Particle& p = *new (record) Particle;
    p.serial = uint16_t(serial);
    p.slotBits = Particle::SLOT_PREVIOUS | Particle::SLOT_IN_USE;
    p.attrFlags = particleFlagWord;
    const bool hasMotion = getMotionBlockSize(getMotionLayout()) != 0;
    ParticleMotion* m = hasMotion ? &motionIn(record) : nullptr;
    EmitArgs a;
    if (!placeNewParticle(p, m, a)) {
        p.frameFlags |= kExpired;
        return;
    }
    if (!m)
        return;
    initMotion(p, *m, a);
    // Started part of the way into its motion.
    for (uint32_t k = 0; k < uint32_t(std::floor(std::max(offsetFrames, 0.0f))); ++k)
        stepUnitRecord(record);
}

void cEffectUnitGenerator::stepUnitRecord(void* record)
{
    Particle& p = headOf(record);
    if (getMotionBlockSize(getMotionLayout()) == 0 || (p.frameFlags & kExpired))
        return;
    if (!updateParticle(p, motionIn(record)))
        p.frameFlags |= kExpired;
}

cParticleManager::UnitRecordState cEffectUnitGenerator::getUnitRecordState(const void* record) const
{
    const Particle& p = *static_cast<const Particle*>(record);
    UnitRecordState out;
    out.previous = p.pos[p.previous()];
    out.current = p.pos[p.current()];
    if (getMotionBlockSize(getMotionLayout()) != 0)
        out.velocity =
            reinterpret_cast<const ParticleMotion*>(static_cast<const uint8_t*>(record) + headerSize)->travelDir;
    out.frameFlags = p.frameFlags;
    return out;
}

void cEffectUnitGenerator::shiftUnitRecord(void* record, const KxVector3& offset)
{
    Particle& p = headOf(record);
    const KxVector4 d(offset, 0.0f);
    p.pos[0] = p.pos[0] + d;
    p.pos[1] = p.pos[1] + d;
}
