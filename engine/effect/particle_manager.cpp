#include "engine/effect/particle_manager.h"

#include <algorithm>

#include "engine/effect/curve_blend.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/effect_unit_generator.h"
#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/effect/particle_camera.h"
#include "engine/framework/vibration.h"

KX_DTI_DEFINE_ABSTRACT(cParticleManager, KxObject, 0, 0)

cParticleManager::Factory cParticleManager::sFactory[kKindNum][2] = {};
// Set here rather than by a registrar in the generator's own file: a
// registrar in a static library is dropped when nothing else links its file.
cParticleManager::Factory cParticleManager::sUnitGeneratorFactory = &cEffectUnitGenerator::make;

namespace {

constexpr uint32_t kCodeMask = 0xFF;
constexpr uint32_t kOffsetShift = 8;

// Culling block (from the common record): min, pad, max, pad, radius,
// distance.
constexpr uint32_t kCullBlockMax = 16;
constexpr uint32_t kCullBlockRadius = 32;
constexpr uint32_t kCullBlockDistance = 36;

} // namespace

cParticleManager* cParticleManager::create(uint32_t kind, uint32_t variant)
{
    if (kind >= kKindNum)
        return nullptr;
    const Factory factory = sFactory[kind][variant ? 1 : 0];
    return factory ? factory() : nullptr;
}

cParticleManager::cParticleManager() = default;

cParticleManager::~cParticleManager()
{
    stopFeedback();
    if (mpGpuContext && sGpuParticle::mpInstance)
        sGpuParticle::mpInstance->releaseContext(mpGpuContext);
}

const rEffectList* cParticleManager::getList() const
{
    return mpOwner ? mpOwner->getEffectList() : nullptr;
}

uint32_t cParticleManager::readRecord(uint32_t record, uint32_t at, uint32_t bytes) const
{
    const rEffectList* list = getList();
    if (record == 0 || !list)
        return 0;
    const uint64_t where = uint64_t(record) + at;
    return bytes == 1 ? list->readU8(where) : bytes == 2 ? list->readU16(where) : list->readU32(where);
}

float cParticleManager::bodyF32(uint32_t at) const
{
    const rEffectList* list = getList();
    return mBodyOffset && list ? list->readF32(uint64_t(mBodyOffset) + at) : 0.0f;
}

bool cParticleManager::setup(uEffect* owner, uint32_t elementNo, uint32_t number)
{
    mpOwner = owner;
    mNumber = uint16_t(number);
    mElementNo = uint16_t(elementNo);
    const rEffectList* list = getList();
    if (!list)
        return false;
    const uint32_t word0 = list->getIndexWord(elementNo, 0);
    mJointNo = uint16_t(word0 & kCodeMask);
    const rEffectList::SideResources* side = list->getSide(elementNo);
    mpResources = side;
    if (side && !side->isComplete())
        return false;
    mCommonOffset = word0 >> kOffsetShift;
    mType = (mType & ~0xF00u) | (list->getIndexWord(elementNo, 2) & 0xF) << 8;
    mCullByte = uint8_t((mCullByte & 0x0F) | (owner->getParticleVolume() & 0xF) << 4);
    return true;
}

bool cParticleManager::setBlock(void* block)
{
    mpBlock = block;
    return true;
}

void cParticleManager::loadElement()
{
    mFlags &= ~(0x70u | 0x3FF00u);
    mElementFlags = commonU32(COMMON_FLAGS);
    const uint32_t tests = (commonU32(COMMON_CULL_TESTS) >> 16) & 0xF;
    const uint32_t block = commonU16(COMMON_CULL_BLOCK);
    if (tests && block) {
        mCullByte = uint8_t((mCullByte & 0xF0) | tests);
        const rEffectList* list = getList();
        const uint64_t at = uint64_t(mCommonOffset) + block;
        mCullMin = {list->readF32(at), list->readF32(at + 4), list->readF32(at + 8), 0.0f};
        mCullMax = {list->readF32(at + kCullBlockMax), list->readF32(at + kCullBlockMax + 4),
                    list->readF32(at + kCullBlockMax + 8), 0.0f};
        mCullRadius = list->readF32(at + kCullBlockRadius);
        mCullDistance = list->readF32(at + kCullBlockDistance);
    } else {
        mCullByte &= 0xF0;
    }
    const bool square =
        (mElementFlags & (1u << 27)) || (sEffect::mpInstance && sEffect::mpInstance->mLifeRateCurveFlag);
    mType = square ? (mType | TYPE_SQUARE_ENVELOPE) : (mType & ~TYPE_SQUARE_ENVELOPE);
    mAge = 0;
    mType &= ~(0xFu << 24 | TYPE_DEPTH_OFFSET);
    if (mBodyOffset) {
        mPassMask = uint8_t(bodyU8(BODY_PASS_MASK));
        mScenePass = uint8_t(blendKindToScenePass(bodyU8(BODY_PASS_CODE)));
        const uint32_t modes = bodyU32(BODY_MODES);
        mType |= (modes & 0xF) << 24;
        if (modes & (1u << 17))
            mType |= TYPE_DEPTH_OFFSET;
        mDrawFlags = bodyU32(BODY_DRAW_FLAGS);
        mAlignFlags = uint8_t(bodyU8(BODY_ALIGN));
        const bool omit = mpOwner && mpOwner->hasEffectFlag(uEffect::EF_TEXTURE_OMIT);
        mBodyWord8 = omit ? 0 : bodyU32(BODY_WORD8);
    } else {
        mPassMask = 0;
        mScenePass = 17;
        mDrawFlags = 0;
        mAlignFlags = 0;
        mBodyWord8 = 0;
    }
}

void cParticleManager::resetRandom()
{
    mRandomA = mSeed;
    mRandomB = mSeed;
}

void cParticleManager::restart()
{
    mFlags = (mFlags & 0x7FFFFFF8u) | 7u;
    mEmitState = 0;
    resetRandom();
}

void cParticleManager::setKeepHoldOff(bool off)
{
    if (off)
        mType &= ~TYPE_KEEP_HOLD;
}

void cParticleManager::beginFrame()
{
    if (!mpOwner)
        return;
    mTimeRate = mpOwner->mTimeInterpolationRate;
    mTimeRate256 = mpOwner->mInterpolation256;
}

void cParticleManager::pickSeed()
{
    const uint32_t count = commonU8(COMMON_SEED_NUM);
    const bool event = mpOwner && mpOwner->hasEffectFlag(uEffect::EF_EVENT);
    auto random = [&]() { return sEffect::mpInstance ? sEffect::mpInstance->getRandom(event) : 0u; };
    uint32_t index = 0;
    if (count >= 2)
        index = random() % count;
    int32_t seed = int32_t(commonU32(COMMON_SEEDS + 4 * index));
    if (seed < 0)
        seed = int32_t(random() & kEffectRandomMask);
    mSeed = uint16_t(seed);
    resetRandom();
}

uint32_t cParticleManager::getSourceTime(uint32_t header) const
{
    switch ((header >> 24) & 0x7) {
        case 2:
            return mpOwner ? mpOwner->mTimer : 0;
        case 3:
            return mpOwner ? mpOwner->getParentTimer() : 0;
        case 4:
            return sEffect::mpInstance ? sEffect::mpInstance->getFrameCounter() : 0;
        default:
            return uint32_t(mAge);
    }
}

uint32_t cParticleManager::getCurveTime(uint32_t header, uint32_t particleAge) const
{
    const uint32_t source = (header >> 24) & 0x7;
    return source >= 1 && source <= 4 ? getSourceTime(header) : particleAge;
}

uint32_t cParticleManager::getCurveFrame(uint32_t header, uint32_t particleAge) const
{
    const uint32_t source = (header >> 24) & 0x7;
    const uint32_t time = getCurveTime(header, particleAge);
    // The particle's own clock is taken as it stands.
    if (source == 0 || source >= 5 || time == 0)
        return time;
    return time - 1;
}

uint32_t cParticleManager::getSourceFrame(uint32_t header) const
{
    return curveFrameOf(getSourceTime(header), (header >> 24) & 0x7);
}

CurveBlendClock cParticleManager::blendClock(uint32_t source) const
{
    CurveBlendClock clock;
    clock.time = curveFrameOf(getSourceTime(source << 24), source);
    clock.steps = mpOwner ? mpOwner->mStepCount : 0;
    clock.rate = mpOwner ? mpOwner->mTimeInterpolationRate : 0.0f;
    clock.single = source == 2 && mpOwner && mpOwner->hasEffectFlag(uEffect::EF_TIMER_CONTROL);
    return clock;
}

uint32_t cParticleManager::evalColorBlended(const ParamCurve& curve, uint32_t random) const
{
    return ::evalColorBlended(curve, blendClock(curve.timeSource()), int32_t(random));
}

float cParticleManager::evalScalarBlended(const ParamCurve& curve, float random) const
{
    return ::evalScalarBlended(curve, blendClock(curve.timeSource()), random);
}

KxVector4 cParticleManager::evalVectorBlended(const ParamCurve& curve, const KxVector3& random) const
{
    return ::evalVectorBlended(curve, blendClock(curve.timeSource()), random);
}

void cParticleManager::makeDirection(Direction& out, uint32_t directionWord, const KxVector3& angles,
                                     const KxMatrix44& base)
{
    const KxVector4 axis = axisByCode((directionWord >> 8) & 0xF);
    const KxVector3 d =
        uEffect::eulerToMatrix(angles, (directionWord >> 12) & 0xF).transformVector({axis.x, axis.y, axis.z});
    const KxVector3 w = base.transformVector(d);
    out.local = {d, 0.0f};
    out.world[0] = out.world[1] = {w, 0.0f};
}

const rSoundRequest* cParticleManager::getElementSound() const
{
    return mpResources ? mpResources->mpSoundRequest : nullptr;
}

void cParticleManager::startFeedback()
{
    sVibration* vibration = sVibration::mpInstance;
    const uint32_t kind = commonU8(COMMON_VIBRATION_KIND);
    if (sEffect::mpInstance && sEffect::mpInstance->mVibrationEnable && kind != 0 && vibration) {
        const uint32_t number = commonU16(COMMON_VIBRATION_NO);
        const uint32_t value = commonU32(COMMON_VIBRATION_VALUE);
        const uint32_t param = commonU8(COMMON_VIBRATION_PARAM) | commonU8(COMMON_VIBRATION_PARAM + 1) << 16;
        rVibration* resource = mpResources ? mpResources->mpVibration : nullptr;
        cUnit* parent = mpOwner ? mpOwner->getParent() : nullptr;
        if (kind == 1)
            mVibration = vibration->requestVibration(number, value, param, resource);
        else if (kind == 3 && parent)
            mVibration = vibration->requestVibrationUnit(number, value, parent,
                                                         int32_t(mpJoint ? mpJoint->mAttachNo : 0), param, resource);
        else
            mVibration = vibration->requestVibrationAt(number, value, getJointPosition(), param, resource);
        if (mVibration != -1) {
            mFlags |= FLAG_VIBRATING;
            if (commonU8(COMMON_VIBRATION_STOP) & 1)
                mFlags |= FLAG_VIBRATION_STOP;
        }
    }
    if (getElementSound()) {
        mFlags |= FLAG_SOUND;
        mSoundNo = uint16_t(commonU16(COMMON_SOUND_NO));
        mSoundFlags = uint16_t(commonU16(COMMON_SOUND_FLAGS));
        if (mpOwner)
            mpOwner->playElementSound(this);
    }
}

void cParticleManager::stopFeedback()
{
    if (sEffect::mpInstance && sEffect::mpInstance->mVibrationEnable && (mFlags & FLAG_VIBRATION_STOP) &&
        sVibration::mpInstance) {
        sVibration::mpInstance->stopVibration(mVibration);
        mVibration = -1;
    }
    mFlags &= ~(FLAG_VIBRATING | FLAG_VIBRATION_STOP);
    if (mFlags & FLAG_SOUND) {
        if (mpOwner)
            mpOwner->stopElementSound(this);
        mFlags &= ~FLAG_SOUND;
    }
}

KxVector3 cParticleManager::getJointPosition() const
{
    if (!mpJoint)
        return {0.0f, 0.0f, 0.0f};
    return {mpJoint->mMatrix.m[3][0], mpJoint->mMatrix.m[3][1], mpJoint->mMatrix.m[3][2]};
}

float cParticleManager::getJointMaxScale() const
{
    return mpJoint ? mpJoint->mMaxScale : 1.0f;
}
