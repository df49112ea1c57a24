#include "engine/effect/effect_joint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/effect/curve_blend.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/framework/coord.h"

namespace {

constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

float& component(KxVector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Curve-input block: two vectors; jitter block: three.
constexpr uint32_t kCurveRandomBytes = 2 * sizeof(KxVector4);
constexpr uint32_t kJitterBytes = 3 * sizeof(KxVector4);

} // namespace

const rEffectList* cEffectJoint::list() const
{
    return mpOwner ? mpOwner->getEffectList() : nullptr;
}

uint32_t cEffectJoint::defU16(uint32_t at) const
{
    const rEffectList* l = list();
    return mDefOffset && l ? l->readU16(uint64_t(mDefOffset) + at) : 0;
}

uint32_t cEffectJoint::defU32(uint32_t at) const
{
    const rEffectList* l = list();
    return mDefOffset && l ? l->readU32(uint64_t(mDefOffset) + at) : 0;
}

float cEffectJoint::defF32(uint32_t at) const
{
    const rEffectList* l = list();
    return mDefOffset && l ? l->readF32(uint64_t(mDefOffset) + at) : 0.0f;
}

bool cEffectJoint::defCurve(uint32_t linkField, ParamCurve& outCurve) const
{
    const uint32_t link = defU16(linkField);
    const rEffectList* l = list();
    if (link == 0 || !l)
        return false;
    const std::span<const uint8_t> data(l->getData(), l->getDataSize());
    return readParamCurve(data, mDefOffset + link, kTripleKeySize, outCurve);
}

uint32_t cEffectJoint::randomSeed() const
{
    const bool event = mpOwner && mpOwner->hasEffectFlag(uEffect::EF_EVENT);
    return sEffect::mpInstance ? sEffect::mpInstance->getRandom(event) : 0;
}

void cEffectJoint::bind(uEffect* effect, uint32_t jointNo, uint32_t slot)
{
    mpOwner = effect;
    const rEffectList* l = list();
    mDefOffset = l ? l->getJointOffset(jointNo) : 0;
    mSlot = uint16_t(slot);
    mJointNo = uint16_t(jointNo);
    freeBlocks();
    mFlags = (mFlags & ~0xFFu) | ((defU32(DEF_FLAGS) & DEFFLAG_ALWAYS) ? (FLAG_USED | FLAG_ALWAYS) : FLAG_USED);
    mState &= ~STATE_TIMER_MASK;
}

void cEffectJoint::bindUnitMode(uEffect* effect)
{
    mpOwner = effect;
    const rEffectList* l = list();
    mDefOffset = l ? l->getBlockOffset(rEffectList::BLOCK_UNIT_JOINT) : 0;
    mSlot = 0;
    mJointNo = 0;
    freeBlocks();
    mFlags = (mFlags & ~0xFFu) | FLAG_USED;
    mState &= ~STATE_TIMER_MASK;
}

bool cEffectJoint::allocateBlocks()
{
    const bool offsetCurve = defU16(DEF_OFFSET_CURVE) != 0;
    const bool rotationCurve = defU16(DEF_ROTATION_CURVE) != 0;
    const bool jitter = defU16(DEF_JITTER) != 0;
    if (defU16(DEF_SCALE_CURVE))
        mFlags |= FLAG_SCALE_CURVE;
    if (offsetCurve)
        mFlags |= FLAG_OFFSET_CURVE;
    if (rotationCurve)
        mFlags |= FLAG_ROTATION_CURVE;
    uint32_t size = offsetCurve || rotationCurve ? kCurveRandomBytes : 0;
    if (jitter) {
        size += kJitterBytes;
        mFlags |= FLAG_ALWAYS;
    }
    if (size == 0)
        return true;
    if (!mBlock.allocate(mpOwner ? *mpOwner->getDTI() : uEffect::DTI(), size))
        return false;
    KxVector4* vectors = reinterpret_cast<KxVector4*>(mBlock.data());
    mCurveRandom = offsetCurve || rotationCurve ? vectors : nullptr;
    mJitter = jitter ? vectors + (mCurveRandom ? 2 : 0) : nullptr;
    return true;
}

void cEffectJoint::freeBlocks()
{
    mBlock.reset();
    mCurveRandom = nullptr;
    mJitter = nullptr;
}

void cEffectJoint::pickSeed()
{
    const int32_t seed = int32_t(defU32(DEF_SEED));
    mSeed = seed < 0 ? uint16_t(randomSeed() & kEffectRandomMask) : uint16_t(seed);
    mRandom = mSeed;
}

KxQuaternion cEffectJoint::eulerToQuaternion(const KxVector3& euler, uint32_t order)
{
    return rotationToQuaternion(uEffect::eulerToMatrix(euler, order));
}

void cEffectJoint::reset()
{
    mFlags &= ~0xF0u;
    mMatrix = KxMatrix44::IDENTITY;
    mMatrix2 = KxMatrix44::IDENTITY;
    const uint32_t modes = defU32(DEF_MODES);
    const uint32_t defFlags = defU32(DEF_FLAGS);
    mOffset = {defF32(DEF_OFFSET), defF32(DEF_OFFSET + 4), defF32(DEF_OFFSET + 8)};
    mAttachNo = defU32(DEF_ATTACH);
    mFlags = (mFlags & ~0xFF00u) | (modes & 0xF00) | ((modes >> 8) & 0xF000);

    const uint32_t jitterLink = defU16(DEF_JITTER);
    if (mJitter && jitterLink) {
        const uint32_t at = mDefOffset + jitterLink;
        const rEffectList* l = list();
        int32_t seed = int32_t(l->readU32(uint64_t(at) + JITTER_SEED));
        if (seed < 0)
            seed = int32_t(randomSeed() & kEffectRandomMask);
        float a[6];
        for (uint32_t k = 0; k < 6; ++k) {
            const float base = l->readF32(uint64_t(at) + 8 * k);
            const float range = l->readF32(uint64_t(at) + 8 * k + 4);
            a[k] = kEffectRandomF32[(uint32_t(seed) + k) & kEffectRandomMask] * range + base;
        }
        mJitter[0] = mJitter[1] = {a[0], a[1], a[2], 0.0f};
        mJitter[2] = {a[3], a[4], a[5], 0.0f};
        mRotation = eulerToQuaternion({a[0], a[1], a[2]}, getOrder1());
    } else if (mDefOffset) {
        mRotation = {defF32(DEF_ROTATION), defF32(DEF_ROTATION + 4), defF32(DEF_ROTATION + 8),
                     defF32(DEF_ROTATION + 12)};
    } else {
        mRotation = KxQuaternion::IDENTITY;
    }

    mOffset2 = {defF32(DEF_OFFSET2), defF32(DEF_OFFSET2 + 4), defF32(DEF_OFFSET2 + 8), defF32(DEF_OFFSET2 + 12)};
    mRotation2 = mDefOffset ? KxQuaternion{defF32(DEF_ROTATION2), defF32(DEF_ROTATION2 + 4), defF32(DEF_ROTATION2 + 8),
                                           defF32(DEF_ROTATION2 + 12)}
                            : KxQuaternion::IDENTITY;
    // Reference modes and scale fields of both transforms.
    mFlags = (mFlags & 0xFFFFu) | ((modes >> 12) & 0xFF) << 16 | (modes & 0xFF000000u);

    constexpr uint32_t kFromDef =
        STATE_SECOND | STATE_MIRROR_REQUEST | (1u << 9) | STATE_SCALE_OFFSET | STATE_FACE_VIEW | STATE_LOOK_AT_VIEW;
    uint32_t fromDef = 0;
    fromDef |= (defFlags & 0x1) ? STATE_MIRROR_REQUEST : 0;
    fromDef |= (defFlags & 0x2) ? (1u << 9) : 0;
    fromDef |= (defFlags & 0x10) ? STATE_SECOND : 0;
    fromDef |= (defFlags & 0x20) ? STATE_SCALE_OFFSET : 0;
    fromDef |= (defFlags & 0x30000) ? STATE_FACE_VIEW : 0;
    fromDef |= (defFlags & 0x20000) ? STATE_LOOK_AT_VIEW : 0;
    mState = (mState & ~(kFromDef | STATE_HALF | STATE_HALF_NOT | STATE_MIRRORED)) | STATE_HALF_NOT | fromDef;
    mAge = 0;

    if (defU16(DEF_SCALE_CURVE)) {
        mFlags |= FLAG_SCALE_CURVE;
        for (float& f : mScaleFactor)
            f = drawRandomF32(mRandom);
    } else if (mDefOffset) {
        for (uint32_t k = 0; k < 3; ++k)
            mScaleFactor[k] = drawRandomF32(mRandom) * defF32(DEF_SCALE + 8 * k + 4) + defF32(DEF_SCALE + 8 * k);
    } else {
        // No definition (a unit-mode list without one): unit scale.
        std::fill(mScaleFactor, mScaleFactor + 3, 1.0f);
    }
    const uint32_t curveFlags[2] = {FLAG_OFFSET_CURVE, FLAG_ROTATION_CURVE};
    const uint32_t curveLinks[2] = {DEF_OFFSET_CURVE, DEF_ROTATION_CURVE};
    for (int c = 0; c < 2; ++c) {
        if (!defU16(curveLinks[c]))
            continue;
        mFlags |= curveFlags[c];
        if (mCurveRandom) {
            const float r1 = drawRandomF32(mRandom);
            const float r2 = drawRandomF32(mRandom);
            const float r3 = drawRandomF32(mRandom);
            mCurveRandom[c] = {r3, r2, r1, 0.0f};
        }
    }
    const uint16_t spread = uint16_t(defU16(DEF_DELAY_SPREAD));
    const uint32_t extra = pickInRange(mRandom, 0, spread);
    mDelay = uint16_t(defU16(DEF_DELAY) + extra + (mpOwner ? mpOwner->mWaitFrame : 0));
}

void cEffectJoint::stepTimer()
{
    uint32_t state = getTimerState();
    if (state == TIMER_NOT_STARTED) {
        mAge = 0;
        const float coef = mpOwner ? std::trunc(mpOwner->mWaitFrameCoef) : 1.0f;
        mDelayLeft = uint16_t(int64_t(coef) * int64_t(mDelay));
        state = TIMER_WAITING;
    }
    if (state == TIMER_WAITING) {
        if (mDelayLeft > 0) {
            --mDelayLeft;
            mState = (mState & ~STATE_TIMER_MASK) | state;
            return;
        }
        state = TIMER_RUNNING;
        ++mAge;
    } else if (state == TIMER_RUNNING) {
        ++mAge;
    }
    mState = (mState & ~STATE_TIMER_MASK) | state;
}

void cEffectJoint::stepJitter()
{
    const uint32_t current = (mState & STATE_HALF) ? 1 : 0;
    mState ^= STATE_HALF | STATE_HALF_NOT;
    if (!mJitter)
        return;
    const KxVector4& from = mJitter[current];
    const KxVector4& velocity = mJitter[2];
    mJitter[1 - current] = {from.x + velocity.x, from.y + velocity.y, from.z + velocity.z, 0.0f};
    const uint32_t jitterLink = defU16(DEF_JITTER);
    const float damping = jitterLink ? list()->readF32(uint64_t(mDefOffset) + jitterLink + JITTER_DAMPING) : 0.0f;
    mJitter[2] = {velocity.x * damping, velocity.y * damping, velocity.z * damping, 0.0f};
}

KxMatrix44 cEffectJoint::rotationFromAngles(KxVector3 angles, uint32_t order) const
{
    if ((mState & STATE_MIRRORED) && order < 6) {
        component(angles, kOrderAxes[order][1]) = -component(angles, kOrderAxes[order][1]);
        component(angles, kOrderAxes[order][2]) = -component(angles, kOrderAxes[order][2]);
    }
    return uEffect::eulerToMatrix(angles, order);
}

KxMatrix44 cEffectJoint::rotationOf(const KxQuaternion& q, uint32_t order) const
{
    if (mState & STATE_MIRRORED)
        return rotationFromAngles(quaternionToEuler(q, KxRotationOrder(order < 6 ? order : 0)), order);
    KxMatrix44 r;
    r.setQuaternion(q);
    return r;
}

void cEffectJoint::updateScale(const float (&factor)[3])
{
    const KxVector3 scale = mpOwner ? mpOwner->mScale : KxVector3{1.0f, 1.0f, 1.0f};
    mScale = {scale.x * factor[0], scale.y * factor[1], scale.z * factor[2], 0.0f};
    mMaxScale = std::max({mScale.x, mScale.y, mScale.z});
}

void cEffectJoint::buildTransform(KxMatrix44& outRotation, KxVector4& outOffset)
{
    updateScale(mScaleFactor);
    outOffset = {mOffset, 0.0f};
    outRotation = rotationOf(mRotation, getOrder1());
}

void cEffectJoint::buildTransformFull(KxMatrix44& outRotation, KxVector4& outOffset, float rate)
{
    ParamCurve curve;
    if ((mFlags & FLAG_SCALE_CURVE) && defCurve(DEF_SCALE_CURVE, curve)) {
        const KxVector4 s = evalVectorBlended(curve, {mScaleFactor[0], mScaleFactor[1], mScaleFactor[2]});
        updateScale({s.x, s.y, s.z});
    } else {
        updateScale(mScaleFactor);
    }
    const KxVector4 r0 = mCurveRandom ? mCurveRandom[0] : KxVector4{};
    const KxVector4 r1 = mCurveRandom ? mCurveRandom[1] : KxVector4{};
    if ((mFlags & FLAG_OFFSET_CURVE) && mCurveRandom && defCurve(DEF_OFFSET_CURVE, curve)) {
        const KxVector4 o = evalVectorBlended(curve, {r0.x, r0.y, r0.z});
        outOffset = {o.x, o.y, o.z, 0.0f};
    } else {
        outOffset = {mOffset, 0.0f};
    }
    if ((mFlags & FLAG_ROTATION_CURVE) && mCurveRandom && defCurve(DEF_ROTATION_CURVE, curve)) {
        const KxVector4 a = evalVectorBlended(curve, {r1.x, r1.y, r1.z});
        outRotation = rotationFromAngles({a.x, a.y, a.z}, getOrder1());
    } else if (!mJitter) {
        outRotation = rotationOf(mRotation, getOrder1());
    } else {
        const uint32_t current = (mState & STATE_HALF) ? 1 : 0;
        const KxVector4& cur = mJitter[current];
        const KxVector4& prev = mJitter[1 - current];
        const KxVector3 angles{prev.x + (cur.x - prev.x) * rate, prev.y + (cur.y - prev.y) * rate,
                               prev.z + (cur.z - prev.z) * rate};
        outRotation = rotationFromAngles(angles, getOrder1());
    }
}

void cEffectJoint::buildSecondTransform(KxMatrix44& outRotation, KxVector4& outOffset)
{
    outOffset = {mOffset2.x, mOffset2.y, mOffset2.z, 0.0f};
    outRotation = rotationOf(mRotation2, getOrder2());
}

KxVector4 cEffectJoint::evalVectorBlended(const ParamCurve& curve, const KxVector3& random) const
{
    const uint32_t source = curve.timeSource();
    uint32_t time = mAge;
    if (mpOwner && source == 2)
        time = mpOwner->mTimer;
    else if (mpOwner && source == 3)
        time = mpOwner->getParentTimer();
    else if (source == 4)
        time = sEffect::mpInstance ? sEffect::mpInstance->getFrameCounter() : 0;
    CurveBlendClock clock;
    clock.time = curveFrameOf(time, source);
    clock.steps = mpOwner ? mpOwner->mStepCount : 0;
    clock.rate = mpOwner ? mpOwner->mTimeInterpolationRate : 0.0f;
    clock.single = source == 2 && mpOwner && mpOwner->hasEffectFlag(uEffect::EF_TIMER_CONTROL);
    return ::evalVectorBlended(curve, clock, random);
}

KxVector4 axisByCode(uint32_t code)
{
    static constexpr float kAxes[7][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                                          {0, 0, 1}, {0, 0, -1}, {0, 0, 1}};
    if (code > 6)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return {kAxes[code][0], kAxes[code][1], kAxes[code][2], 0.0f};
}

void copyScaledJointMatrix(const cEffectJoint& joint, KxMatrix44& outMatrix)
{
    outMatrix = joint.mMatrix;
    const float scale[3] = {joint.mScale.x, joint.mScale.y, joint.mScale.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            outMatrix.m[r][c] *= scale[r];
}
