#include "engine/effect/particle_generator.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/param_curve.h"
#include "engine/framework/unit.h"
#include "engine/render/draw.h"

KX_DTI_DEFINE_ABSTRACT(cParticleGenerator, cParticleManager, 0, 0)

namespace {

constexpr uint32_t kOffsetShift = 8;
constexpr uint32_t kDirectionBytes = 48;
constexpr uint32_t kExtraBytes = 48;
// Body direction flag bits.
constexpr uint32_t kBodyHasDirection = 1u << 0;
constexpr uint32_t kBodyOwnDirection = 1u << 2;
constexpr uint32_t kBodySharedDirection = 1u << 6;
constexpr uint32_t kBodyParticleDirection = 1u << 7;
constexpr uint32_t kMoveAltVariant = 1u << 24;

} // namespace

uint32_t EmitRandom::u32()
{
    if (!mEmitter)
        return drawRandomU32(mCursor);
    mEmitter->random = uint16_t(mEmitter->random + 1);
    return kEffectRandomU32[mEmitter->random & kEffectRandomMask];
}

float EmitRandom::f32()
{
    if (!mEmitter)
        return drawRandomF32(mCursor);
    mEmitter->random = uint16_t(mEmitter->random + 1);
    return kEffectRandomF32[mEmitter->random & kEffectRandomMask];
}

cParticleGenerator::cParticleGenerator() = default;

cParticleGenerator::~cParticleGenerator()
{
    if (liveHead && (placementWord & (1u << 10)))
        releaseAll();
    mSide.reset();
    sideBuffer = nullptr;
    mMemoryUsed = 0;
    directionRecord = nullptr;
    pathObject = nullptr;
    kindRecord = nullptr;
    pointBuffer = nullptr;
}

float cParticleGenerator::recordF32(uint32_t record, uint32_t at) const
{
    const rEffectList* list = getList();
    return record && list ? list->readF32(uint64_t(record) + at) : 0.0f;
}

bool cParticleGenerator::curveAt(uint32_t base, uint32_t link, uint32_t keySize, ParamCurve& outCurve) const
{
    const rEffectList* list = getList();
    if (!base || !link || !list)
        return false;
    const std::span<const uint8_t> data(list->getData(), list->getDataSize());
    return readParamCurve(data, base + link, keySize, outCurve);
}

uint32_t cParticleGenerator::drawRange(uint32_t record, uint32_t at)
{
    return pickInRange(mRandomA, uint16_t(readRecord(record, at, 2)), uint16_t(readRecord(record, at + 2, 2)));
}

bool cParticleGenerator::setup(uEffect* owner, uint32_t elementNo, uint32_t number)
{
    if (!cParticleManager::setup(owner, elementNo, number))
        return false;
    const rEffectList* list = getList();
    mBodyOffset = list->getIndexWord(elementNo, 1) >> kOffsetShift;
    mSecondOffset = list->getIndexWord(elementNo, 2) >> kOffsetShift;
    mMoveOffset = list->getIndexWord(elementNo, 3) >> kOffsetShift;
    const uint32_t word1 = list->getIndexWord(elementNo, 1);
    const uint32_t word2 = list->getIndexWord(elementNo, 2);
    const uint32_t motion = list->getIndexWord(elementNo, 3) & 0xF;
    mType = (mType & ~0xFFu) | (word1 & 0xFF);
    mType = (mType & ~(0xFu << kEnvelopeShift)) | ((word2 >> 4) & 0xF) << kEnvelopeShift;
    mType = (mType & ~(0xFFu << kMotionLayoutShift)) | motion << kMotionLayoutShift | motion << kMotionVariantShift;
    capacity = uint16_t(commonU16(COMMON_CAPACITY));
    if (!(commonU32(COMMON_FLAGS) & ELEM_NO_LOD)) {
        const uint32_t volume = getParticleVolume();
        const uint32_t most = commonU16(COMMON_COUNT) + commonU16(COMMON_COUNT + 2);
        if (volume == 0 && most > 3)
            capacity = uint16_t((uint32_t(capacity) * 5) >> 4);
        else if (volume == 1 && most > 1)
            capacity = uint16_t((uint32_t(capacity) * 9) >> 4);
    }
    return true;
}

uint32_t cParticleGenerator::getMotionBlockSize(uint32_t layout)
{
    static constexpr uint16_t kSizes[16] = {64, 112, 96, 144, 112, 144, 128, 64, 160, 0, 0, 0, 0, 0, 0, 0};
    return kSizes[layout & 0xF];
}

uint32_t cParticleGenerator::getEnvelopeBlockSize(uint32_t type)
{
    if (type >= 1 && type <= 6)
        return 16;
    return type == 7 || type == 8 ? 48 : 4;
}

bool cParticleGenerator::computePoolLayout(uint32_t headerBytes, uint32_t extraBytes)
{
    headerSize = uint16_t((headerBytes + 15) & 0xFFF0);
    if (headerSize == 0)
        return false;
    recordStride = uint16_t(headerSize + ((extraBytes + 15) & 0xFFF0));
    motionStride = uint16_t(getMotionBlockSize(getMotionLayout()));
    envelopeStride = uint16_t(getEnvelopeBlockSize(getEnvelopeType()));
    const uint32_t dirFlags = bodyU16(BODY_DIR_FLAGS);
    const bool own = (dirFlags & kBodyParticleDirection) && (dirFlags & kBodyOwnDirection);
    extraStride = rEffectList::kindUsesParticleRecord(mType & 0xFF) && own ? kExtraBytes : 0;
    const uint32_t c = capacity;
    motionOffset = uint32_t(recordStride) * c;
    envelopeOffset = motionOffset + uint32_t(motionStride) * c;
    const uint32_t e = (envelopeOffset + uint32_t(envelopeStride) * c + 15) & ~15u;
    extraOffset = extraStride ? e : 0;
    mBlockSize = extraStride ? e + kExtraBytes * c : e;
    return true;
}

void cParticleGenerator::loadElement()
{
    cParticleManager::loadElement();
    sizeMultiplier = rangeF32(mCommonOffset, COMMON_SIZE, drawRandomF32(mRandomA));
    float scale[3];
    for (uint32_t k = 0; k < 3; ++k)
        scale[k] = rangeF32(mCommonOffset, COMMON_SHAPE_SCALE + 8 * k, drawRandomF32(mRandomA));
    shapeScale = {scale[0], scale[1], scale[2], shapeScale.w};
    particleFlagWord = mpJoint && (mpJoint->mState & cEffectJoint::STATE_MIRRORED) ? 0x4000 : 0;
    shapeCount = uint16_t(commonU16(COMMON_SHAPE_COUNT));
    shapeKind = uint8_t(commonU8(COMMON_SHAPE_KIND));
    shapeDirMode = uint8_t(commonU8(COMMON_SHAPE_DIR));
    const uint32_t orient = commonU32(COMMON_ORIENT);
    orientWord = (orientWord & ~0xFFFFu) | commonU8(COMMON_INHERIT) | (orient & 0xF) << 12 | ((orient >> 4) & 0xF) << 8;
    randomMode &= ~(1u << 28);
    placementWord = (placementWord & 0xFFFF02FFu) | 0x200u;
    effectiveSize = 1.0f;
    patternBase = patternCount = 0;
    renderFlags = 0;
    attachIndex = 0;
    const rEffectList::SideResources* side = mpResources;
    if (side && (side->mpStrip || side->mpMoveStrip) && mpJoint) {
        const int32_t attach = int32_t(mpJoint->mAttachNo);
        attachIndex = uint16_t(attach >= 0 ? attach : 0);
    }
    if (commonU16(COMMON_SHAPE_CURVE))
        mFlags |= FLAG_SHAPE_CURVE;
    colorMin = colorMax = color2Min = color2Max = 0xFFFFFFFF;
    randomMode &= ~(0xFFu | 3u << 26);
    kindWords[0] = kindWords[1] = 0;
    levelBase = 1.0f;
    levelRange = 0.0f;
    levelSource = 0;
    lengthScale = 0.01f;
    if (mBodyOffset) {
        const uint32_t modes = bodyU32(BODY_MODES);
        if (modes & (1u << 16))
            placementWord |= 1u << 10;
        if (modes & (1u << 18))
            randomMode |= 1u << 28;
        if (mDrawFlags & (1u << 18))
            placementWord |= 0x2000;
        if (mDrawFlags & (1u << 20))
            placementWord |= 0x1000;
        if (mDrawFlags & (1u << 21))
            placementWord |= 0x1800;
        if (mBodyWord8)
            renderFlags |= 0x80;
        const bool omit = mpOwner && mpOwner->hasEffectFlag(uEffect::EF_TEXTURE_OMIT);
        if (!omit && side && side->mpTexture[2])
            renderFlags |= 0x10000;
        const rEffectList* list = getList();
        if (list && mpOwner) {
            const uint64_t at = mBodyOffset;
            const uint32_t avail = list->holds(at, 64) ? 64 : 0;
            renderFlags |= uBaseEffect::makeDrawFlags(*mpOwner, avail ? list->getData() + at : nullptr, avail);
        }
        levelBase = bodyF32(BODY_LEVEL);
        levelRange = bodyF32(BODY_LEVEL + 4);
        levelSource = mBodyOffset + BODY_LEVEL;
        orientWord = (orientWord & ~0x0FFF0000u) | 4u << 16 | 6u << 20 | 6u << 24;
    }
    const uint32_t word4 = moveU32(MOVE_WORD4);
    placementWord = (placementWord & ~0xFFu) | ((word4 >> 12) & 0xF) | ((word4 >> 8) & 0xF) << 4;
    if (moveU32(MOVE_FLAGS) & (1u << 4))
        baseFrameFlags |= 0x200;
    if (commonU16(COMMON_COUNT_CURVE)) {
        mFlags |= FLAG_COUNT_CURVE;
        countPhase = uint16_t(drawRandomU32(mRandomA));
    }
    randomMode = (randomMode & ~(3u << 24)) | (commonF32(COMMON_SERIAL_FLAG) != 0.0f ? 1u << 24 : 0) |
                 (commonU16(COMMON_EMIT_FLAGS) & 1u) << 25;
}

bool cParticleGenerator::allocSideBuffer(uint32_t kindBytes)
{
    collisionRecord = 0;
    const uint32_t layout = getMotionLayout();
    if ((layout == 1 || layout == 2 || layout == 8) && (moveU32(MOVE_FLAGS) & kMoveAltVariant)) {
        const uint32_t variant = layout == 1 ? 9 : layout == 2 ? 10 : 11;
        mType = (mType & ~(0xFu << kMotionVariantShift)) | variant << kMotionVariantShift;
    }
    // Attached and path motion and strip emission need the strip samplers
    // and path objects, which this generator does not have yet.
    const uint32_t variant = getMotionVariant();
    if (variant == 0 || (variant >= 3 && variant <= 6) || (mpResources && mpResources->mpStrip))
        return false;
    if (layout <= 8) {
        const uint32_t link = moveU16(MOVE_COLLISION);
        collisionRecord = mMoveOffset && link ? mMoveOffset + link : 0;
    }
    const bool shared = bodyU16(BODY_DIR_FLAGS) & kBodySharedDirection;
    mMemoryUsed = kindBytes + (shared ? kDirectionBytes : 0);
    sideBuffer = nullptr;
    directionRecord = nullptr;
    pathObject = nullptr;
    if (mMemoryUsed) {
        if (!mSide.allocate(*cParticleGenerator::getDTI(), mMemoryUsed)) {
            mMemoryUsed = 0;
            return false;
        }
        sideBuffer = mSide.data();
    }
    if (shared) {
        directionRecord = new (sideBuffer) Direction;
        refreshDirectionRecord();
    }
    return true;
}

bool cParticleGenerator::refreshDirectionRecord()
{
    const uint32_t flags = bodyU16(BODY_DIR_FLAGS);
    if (!(flags & kBodyHasDirection))
        return false;
    if ((flags & kBodySharedDirection) && directionRecord) {
        const uint32_t link = bodyU16(BODY_DIRECTION);
        const uint32_t spec = link ? mBodyOffset + link : 0;
        const KxVector3 angles{dataF32(spec + 4), dataF32(spec + 8), dataF32(spec + 12)};
        const KxMatrix44 base = mpJoint ? mpJoint->mMatrix : KxMatrix44();
        makeDirection(*directionRecord, spec ? dataU32(spec) : 0, angles, base);
    }
    return true;
}

void cParticleGenerator::stopEmission(bool immediate)
{
    cParticleManager::setKeepHoldOff(immediate);
    if (mElementFlags & ELEM_MARK_ON_STOP)
        mFlags |= FLAG_END_REQUEST;
    if ((mElementFlags & ELEM_LOOP) && !immediate) {
        mEmitState = EMIT_LOOPING;
    } else {
        mFlags |= FLAG_FINISHED | FLAG_IN_VIEW;
        mEmitState = EMIT_STOPPED;
    }
}

bool keepAttachedUnit(Particle& p)
{
    if (!p.attachedUnit)
        return false;
    const uint32_t state = p.attachedUnit->getState();
    if (state == cUnit::STATE_INIT || state == cUnit::STATE_ACTIVE)
        return true;
    p.attachedUnit = nullptr;
    return false;
}

void setPreviousPosition(Particle& p, const KxVector3& position)
{
    p.pos[p.previous()] = KxVector4(position, 0.0f);
}

Particle* cParticleGenerator::freeParticle(Particle* p)
{
    keepAttachedUnit(*p);
    Particle* next = p->next;
    (p->prev ? p->prev->next : liveHead) = next;
    (next ? next->prev : liveTail) = p->prev;
    p->prev = freeTail;
    (freeTail ? freeTail->next : freeHead) = p;
    freeTail = p;
    p->next = nullptr;
    p->slotBits &= uint8_t(~Particle::SLOT_IN_USE);
    return next;
}

void cParticleGenerator::releaseAll()
{
    for (Particle* p = liveHead; p;)
        p = freeParticle(p);
}

uint32_t cParticleGenerator::thinCount(uint32_t n)
{
    const uint32_t v = getParticleVolume();
    if (v >= 2)
        return n;
    if (lodSkip > 0) {
        --lodSkip;
        return 0;
    }
    const uint32_t div = v == 0 ? 4 : 2;
    if (n == 0)
        return 0;
    if (n < div) {
        // A quarter skips the rest of four steps, a half one step.
        lodSkip = uint8_t(v == 0 ? 3 - n : 1);
        return 1;
    }
    if (lodCarry > 0) {
        const uint32_t out = n / div + lodCarry;
        lodCarry = 0;
        return out;
    }
    lodCarry = uint8_t(n % div);
    return n / div;
}

uint32_t cParticleGenerator::getLodLevel(cDraw* list) const
{
    const uint32_t group = (orientWord >> 8) & 0xF;
    if (group == 6 || !sEffect::mpInstance)
        return 0;
    const KxVector3 at = getJointPosition();
    const KxVector3* eye = list ? list->getEyePosition() : nullptr;
    const KxVector3 camera = eye ? *eye : KxVector3::ZERO;
    return sEffect::mpInstance->lookupLod(group, (at - camera).length());
}

void cParticleGenerator::addOffset(const KxVector3& v)
{
    drawMatrix.m[3][0] += v.x;
    drawMatrix.m[3][1] += v.y;
    drawMatrix.m[3][2] += v.z;
    if (getMotionLayout() != 8)
        return;
    for (Particle* p = liveHead; p; p = p->next) {
        ParticleMotion* m = motionOf(*p);
        m->accel = m->accel + KxVector4(v, 0.0f);
    }
}

void cParticleGenerator::addOffsetToParticles(const KxVector3& v)
{
    const KxVector4 d(v, 0.0f);
    for (Particle* p = liveHead; p; p = p->next) {
        p->pos[0] = p->pos[0] + d;
        p->pos[1] = p->pos[1] + d;
    }
}

bool cParticleGenerator::isDrawable(cDraw* list)
{
    return cParticleManager::isDrawable(list) && liveHead != nullptr;
}

void cParticleGenerator::replaceFree(Particle& p, ParticleMotion& m)
{
    const KxVector3 d{m.velocity.x, m.velocity.y - m.sink, m.velocity.z};
    if (d.lengthSq() > FLT_EPSILON)
        m.travelDir = KxVector4(d, 0.0f);
    if (m.motionFlags & ParticleMotion::MF_JUMP) {
        m.motionFlags &= uint16_t(~ParticleMotion::MF_JUMP);
        p.frameFlags |= 0x980;
    } else if (m.motionFlags & ParticleMotion::MF_FOLLOW) {
        const KxVector4 delta = mpJoint ? KxVector4(mpJoint->mDelta.getVector3(), 0.0f) : KxVector4();
        p.pos[0] = p.pos[0] + delta;
        p.pos[1] = p.pos[1] + delta;
        p.frameFlags |= 0x980;
    } else {
        p.frameFlags |= 0x180;
    }
}

void cParticleGenerator::replaceFreeSwirl(Particle& p, ParticleMotion& m)
{
    replaceFree(p, m);
    if ((m.motionFlags & ParticleMotion::MF_FOLLOW) && !(m.motionFlags & ParticleMotion::MF_JUMP) && mpJoint)
        m.accel = m.accel + KxVector4(mpJoint->mDelta.getVector3(), 0.0f);
}

Particle* cParticleGenerator::recordAt(uint32_t i) const
{
    return reinterpret_cast<Particle*>(mpPool + size_t(i) * recordStride);
}

ParticleMotion* cParticleGenerator::motionOf(const Particle& p) const
{
    if (!motionStride)
        return nullptr;
    return reinterpret_cast<ParticleMotion*>(mpPool + motionOffset + size_t(p.index) * motionStride);
}

void* cParticleGenerator::envelopeOf(const Particle& p) const
{
    return mpPool + envelopeOffset + size_t(p.index) * envelopeStride;
}

void* cParticleGenerator::extraOf(const Particle& p) const
{
    return extraStride ? mpPool + extraOffset + size_t(p.index) * extraStride : nullptr;
}

bool cParticleGenerator::setPool(void* memory)
{
    cParticleManager::setBlock(memory);
    mpPool = static_cast<uint8_t*>(memory);
    liveHead = liveTail = nullptr;
    freeHead = freeTail = nullptr;
    if (!mpPool)
        return true;
    Particle* prev = nullptr;
    for (uint32_t i = 0; i < capacity; ++i) {
        // The records are plain data in the effect unit's block.
        Particle* p = new (mpPool + size_t(i) * recordStride) Particle;
        p->index = uint16_t(i);
        p->prev = prev;
        if (prev)
            prev->next = p;
        else
            freeHead = p;
        prev = p;
    }
    freeTail = prev;
    // The block arrays start zeroed.
    std::memset(mpPool + motionOffset, 0, mBlockSize - motionOffset);
    return true;
}

Particle* cParticleGenerator::allocParticle(uint32_t serial)
{
    Particle* p = freeHead;
    if (!p)
        return nullptr;
    freeHead = p->next;
    if (!freeHead)
        freeTail = nullptr;
    p->prev = liveTail;
    (liveTail ? liveTail->next : liveHead) = p;
    liveTail = p;
    p->next = nullptr;
    p->slotBits = Particle::SLOT_PREVIOUS | Particle::SLOT_IN_USE;
    p->pattern = 0;
    p->serial = uint16_t(serial);
    p->attrFlags = particleFlagWord;
    p->age = 0;
    p->attachedUnit = nullptr;
    return p;
}
