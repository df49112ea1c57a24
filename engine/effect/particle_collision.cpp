#include <cfloat>
#include <cmath>

#include "engine/collision/sbc_info.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_generator.h"
#include "engine/framework/unit_system.h"
#include "engine/math/collision/sphere_sweep.h"
#include "engine/math/primitives.h"

namespace {

// Collision sub-record: the flag word (byte 0 response, byte 1 hit
// reactions and flags, byte 2 skip, byte 3 notifications), then the
// radius growth, bounce and hit-effect fields.
constexpr uint32_t kCollFlags = 0;
constexpr uint32_t kCollGrowth = 4;
constexpr uint32_t kCollRadiusMax = 12;
constexpr uint32_t kCollRadiusMaxExtra = 28;
constexpr uint32_t kCollBounceEffect = 32;
constexpr uint32_t kCollStopEffect = 34;
constexpr uint32_t kCollGroundOffset = 36;
constexpr uint32_t kFlagSphere = 1u << 12;
constexpr uint32_t kFlagMarkBounce = 1u << 13;
constexpr uint32_t kFlagGround = 1u << 14;
// Hit-effect record: group flags, material flags, order and axis word.
constexpr uint32_t kHitGroup = 0;
constexpr uint32_t kHitMaterial = 4;
constexpr uint32_t kHitPlacement = 8;
constexpr float kMinSphere = 1e-05f;

} // namespace

bool segmentHitsHeightPlane(const KxVector3& start, const KxVector3& end, float h, HeightPlaneHit& outHit)
{
    // The plane's side test only needs the heights above y = -h.
    const float a = start.y + h;
    const float b = end.y + h;
    if (a == b)
        return false;
    const float t = a / (a - b);
    if (t < 0.0f || t > 1.0f)
        return false;
    outHit.point = start + (end - start) * t;
    outHit.point.y = -h;
    outHit.normal = {0.0f, a >= 0.0f ? 1.0f : -1.0f, 0.0f};
    outHit.param = t;
    return true;
}

bool sphereSweepHitsHeightPlane(const KxVector3& centre, float radius, float h, const KxVector3& move,
                                HeightPlaneHit& outHit)
{
    KxContactInfo plane;
    float travelled = 0.0f;
    if (!KxCollision::sweepSpherePlaneXZ(KxSphere{centre.x, centre.y, centre.z, radius}, KxPlaneXZ{h}, move, &travelled,
                                         nullptr, &plane))
        return false;
    outHit.point = plane.point;
    outHit.normal = plane.normal;
    outHit.param = travelled;
    return true;
}

bool cParticleGenerator::queryGround(bool sphere, float radius, const KxVector3& from, const KxVector3& to,
                                     const KxVector3& nextVel, KxVector3& outPoint, KxVector3& outNormal) const
{
    const float emitterY = mpJoint ? mpJoint->mMatrix.m[3][1] : 0.0f;
    const float h = -(emitterY + dataF32(collisionRecord + kCollGroundOffset));
    HeightPlaneHit hit;
    bool found;
    if (sphere) {
        found = sphereSweepHitsHeightPlane(from, radius, h, to - from, hit);
    } else {
        const KxVector3 d = nextVel.getNormalized();
        found = segmentHitsHeightPlane(from - d * radius, to + d * radius, h, hit);
    }
    if (found) {
        outPoint = hit.point;
        outNormal = hit.normal;
    }
    return found;
}

void cParticleGenerator::hitEffect(bool bounce, bool ground, const sCollision::TriangleInfo& hit,
                                   const KxVector3& normal, const KxVector3& point)
{
    const rEffectList* list = mpResources ? (bounce ? mpResources->mpChildA : mpResources->mpChildB) : nullptr;
    const uint32_t link = dataU16(collisionRecord + (bounce ? kCollBounceEffect : kCollStopEffect));
    if (!list || !link || !mpOwner)
        return;
    const uint32_t record = collisionRecord + link;
    uint32_t group = dataU32(record + kHitGroup);
    if (!group)
        group = mpOwner->mGroupFlag;
    uint32_t material = dataU32(record + kHitMaterial);
    if (!material && ground)
        material = mpOwner->mMaterialFlag;
    else if (!material)
        material = bounce ? mpOwner->getHitMaterialFlag(hit) : mpOwner->getSecondHitMaterialFlag(hit);
    const uint32_t placement = dataU32(record + kHitPlacement);
    spawnHitEffect(const_cast<rEffectList*>(list), group, material, normal, point, (placement >> 4) & 0xF,
                   placement & 0xF);
}

void cParticleGenerator::spawnHitEffect(rEffectList* list, uint32_t group, uint32_t material, const KxVector3& normal,
                                        const KxVector3& position, uint32_t order, uint32_t axisType)
{
    if (!mpOwner || !mpOwner->canSpawnChild())
        return;
    uEffect* child = mpOwner->createInstance();
    if (!child)
        return;
    const uEffect& owner = *mpOwner;
    if (sUnit::mpInstance)
        sUnit::mpInstance->addBottomWithGroups(owner.getMoveLine() + 1, child, mpOwner);
    child->mDeltaTimeCoef = owner.mDeltaTimeCoef;
    child->mScale = owner.mScale;
    child->mParticleScale = owner.mParticleScale;
    child->mKillNo = owner.mKillNo;
    child->setParticleVolume(owner.getParticleVolume());
    child->setMode(uBaseEffect::MODE_FILTER_VOLUME_SHIFT, owner.getMode(uBaseEffect::MODE_FILTER_VOLUME_SHIFT));
    child->setMode(uBaseEffect::MODE_LIFE_FRAME_VOLUME_SHIFT, owner.getMode(uBaseEffect::MODE_LIFE_FRAME_VOLUME_SHIFT));
    child->setEffectFlag(uEffect::EF_TEXTURE_OMIT, owner.hasEffectFlag(uEffect::EF_TEXTURE_OMIT));
    child->startAtWithDir(list, group, material, normal, position, order, axisType);
    child->copyUnitFlags(owner, 0x03FF0000u);
    child->setChildLevelFrom(owner);
}

uint32_t cParticleGenerator::collideParticle(ParticleMotion& m, const KxVector3& from, const KxVector3& step,
                                             KxVector3& to, KxVector3& nextVel)
{
    if (m.runState & ParticleMotion::RUN_RADIUS_GROWS) {
        float r = m.collisionRadius + dataF32(collisionRecord + kCollGrowth);
        if (r < 0.0f)
            return 0x1;
        const float most = dataF32(collisionRecord + kCollRadiusMax) + dataF32(collisionRecord + kCollRadiusMaxExtra);
        if (r > most) {
            m.runState &= uint8_t(~ParticleMotion::RUN_RADIUS_GROWS);
            r = most;
        }
        m.collisionRadius = r;
    }
    if (m.collisionSkip > 0) {
        --m.collisionSkip;
        return 0;
    }
    const uint32_t flags = dataU32(collisionRecord + kCollFlags);
    const float radius = effectiveSize * m.collisionRadius;
    const bool sphere = (flags & kFlagSphere) && radius > kMinSphere;
    const bool ground = (flags & kFlagGround) != 0;
    KxVector3 point;
    KxVector3 normal;
    bool found = false;
    sCollision::TriangleInfo hit;
    if (ground) {
        found = queryGround(sphere, radius, from, to, nextVel, point, normal);
    } else if (mpOwner) {
        const KxVector3 d = nextVel.getNormalized();
        found = sphere ? mpOwner->querySweep(&hit, to, from, radius) != 0
                       : mpOwner->querySegment(KxLineSegment{from - d * radius, to + d * radius}, &hit) != 0;
        point = hit.mPos.getVector3();
        normal = hit.mPlane.getVector3();
    }
    if (!found)
        return 0;
    uint32_t result;
    if (m.bouncesLeft > 0) {
        const KxVector3 u = step.getNormalized();
        const float k = m.bounceFactor * step.length();
        nextVel = (u - normal * (2.0f * normal.dot(u))) * k;
        if (sphere)
            to += normal * (radius * 0.5f);
        else
            to = point + normal * (radius + 0.1f);
        --m.bouncesLeft;
        result = (flags & kFlagMarkBounce) ? 0x2020 : 0x20;
        hitEffect(true, ground, hit, normal, point);
        if (!ground && (flags >> 24 & 0xF) && mpOwner)
            mpOwner->collisionHookA(this, hit);
    } else {
        switch (flags & 0xFF) {
            case 0:
                if (!sphere)
                    to = point + normal * radius;
                m.runState |= ParticleMotion::RUN_DEAD;
                break;
            case 1:
                if (!sphere)
                    to = point + normal * radius;
                m.runState &= uint8_t(~ParticleMotion::RUN_MASK);
                break;
            case 2:
                m.runState = uint8_t((m.runState & ~ParticleMotion::RUN_MASK) | ParticleMotion::RUN_MOVE);
                break;
            default:
                break;
        }
        const uint32_t reactions = (flags >> 8) & 0xFF;
        result = (reactions & 1 ? 0x4 : 0) | (reactions & 2 ? 0x8 : 0) | (reactions & 4 ? 0x2 : 0);
        hitEffect(false, ground, hit, normal, point);
        if (!ground && (flags >> 28) && mpOwner)
            mpOwner->collisionHookB(this, hit);
    }
    return result | 0x10;
}
