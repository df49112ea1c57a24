#include <algorithm>
#include <cmath>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/param_curve.h"
#include "engine/effect/particle_generator.h"

namespace {

constexpr uint32_t kParityBits = 3u << 8;
constexpr uint32_t kPathReady = 1u << 14;
constexpr uint32_t kIgnoreRotation = 1u << 12;
constexpr uint32_t kUnitModeEmission = 1;

} // namespace

bool cParticleGenerator::frameStep()
{
    placementWord ^= kParityBits;
    preStep();
    const uint32_t n = ((mType >> 8) & 0xF) == kUnitModeEmission ? scheduleCountUnit() : scheduleCount();
    if (pathObject)
        placementWord |= kPathReady;
    if (n > 0) {
        const float f = 1.0f / float(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t serial = (randomMode & (1u << 25)) ? emitStepCount : emittedCount;
            Particle* p = allocParticle(serial);
            // Every later birth of the step would find the free list
            // empty too.
            if (!p)
                break;
            EmitArgs a;
            a.fraction = float(i) * f;
            if (emit(*p, a))
                ++emittedCount;
            else
                freeParticle(p);
        }
        ++emitStepCount;
    }
    turnDirectionRecord();
    update();
    markParticles();
    mFlags &= ~(FLAG_END_REQUEST | FLAG_HOLD_RELEASED);
    if (drawnCount == 0 && (mFlags & FLAG_FINISHED) && (mFlags & FLAG_IN_VIEW)) {
        stopFeedback();
        mFlags &= ~(FLAG_ACTIVE | FLAG_DRAWABLE | FLAG_IN_VIEW);
        return false;
    }
    return true;
}

void cParticleGenerator::endOfInterval()
{
    if (repeatCount == 0 || --repeatCount > 0) {
        mEmitState = EMIT_INTERVAL;
        return;
    }
    stopEmission(false);
}

uint32_t cParticleGenerator::scheduleCount()
{
    const bool inView = (mFlags & FLAG_IN_VIEW) != 0;
    switch (mEmitState) {
        case EMIT_START:
            beginSchedule();
            [[fallthrough]];
        case EMIT_WAIT:
            if (!inView)
                return 0;
            if (scheduleDelay > 0) {
                --scheduleDelay;
                return 0;
            }
            startFeedback();
            repeatCount = uint16_t(drawRange(mCommonOffset, COMMON_REPEAT));
            mEmitState = EMIT_INTERVAL;
            [[fallthrough]];
        case EMIT_INTERVAL:
            nextInterval();
            if ((mFlags & FLAG_COUNT_CURVE) && (mElementFlags & ELEM_COUNT_CURVE))
                countPhase = uint16_t(drawRandomU32(mRandomA));
            mEmitState = EMIT_EMITTING;
            [[fallthrough]];
        case EMIT_EMITTING: {
            if (!inView)
                return 0;
            uint32_t count = 0;
            ParamCurve curve;
            if ((mFlags & FLAG_COUNT_CURVE) &&
                curveAt(mCommonOffset, commonU16(COMMON_COUNT_CURVE), kIntKeySize, curve))
                count = uint32_t(std::max(0, evalParamCurveRange(curve, getSourceTime(curve.header), countPhase)));
            else
                count = drawRange(mCommonOffset, COMMON_COUNT);
            if (!(mElementFlags & ELEM_NO_LOD))
                count = thinCount(count);
            if (--scheduleDelay == 0) {
                if (nextPause())
                    mEmitState = EMIT_PAUSE;
                else
                    endOfInterval();
            }
            ++mAge;
            return count;
        }
        case EMIT_PAUSE:
            if (!inView)
                return 0;
            if (--scheduleDelay == 0)
                endOfInterval();
            ++mAge;
            return 0;
        case EMIT_LOOPING:
            scheduleDelay = uint16_t(drawRange(mCommonOffset, COMMON_LOOP_DELAY));
            mEmitState = EMIT_WAIT;
            ++mAge;
            return 0;
        default:
            ++mAge;
            return 0;
    }
}

void cParticleGenerator::beginSchedule()
{
    mAge = 0;
    emittedCount = emitStepCount = 0;
    const float coef = mpOwner ? std::clamp(std::trunc(mpOwner->mWaitFrameCoef), 0.0f, 65535.0f) : 0.0f;
    const uint32_t delay = mpJoint ? mpJoint->mDelay : 0;
    scheduleDelay = uint16_t(uint32_t(coef) * delay);
    lodSkip = lodCarry = 0;
    mEmitState = EMIT_WAIT;
}

uint32_t cParticleGenerator::scheduleCountUnit()
{
    switch (mEmitState) {
        case EMIT_START:
            beginSchedule();
            [[fallthrough]];
        case EMIT_WAIT:
            if (!(mFlags & FLAG_IN_VIEW))
                return 0;
            if (scheduleDelay > 0) {
                --scheduleDelay;
                return 0;
            }
            startFeedback();
            stopEmission(false);
            ++mAge;
            return 1;
        case EMIT_LOOPING:
            scheduleDelay = uint16_t(drawRange(mCommonOffset, COMMON_LOOP_DELAY));
            mEmitState = EMIT_WAIT;
            ++mAge;
            return 0;
        case EMIT_STOPPED:
            ++mAge;
            return 0;
        default:
            return 0;
    }
}

bool cParticleGenerator::nextLength(uint32_t rangeAt, uint32_t stepAt, float& accum)
{
    const float step = commonF32(stepAt);
    if (step == 0.0f) {
        scheduleDelay = uint16_t(drawRange(mCommonOffset, rangeAt));
    } else {
        const uint32_t base = commonU16(rangeAt);
        const uint32_t most = std::min<uint32_t>(base + commonU16(rangeAt + 2), 0xFFFF);
        const float v = std::trunc(float(base) + accum);
        // A length out of range (or not a number) clamps, and the
        // accumulator then stays.
        if (!(v >= float(base))) {
            scheduleDelay = uint16_t(base);
        } else if (v > float(most)) {
            scheduleDelay = uint16_t(most);
        } else {
            scheduleDelay = uint16_t(v);
            accum += step;
        }
    }
    return scheduleDelay != 0;
}

bool cParticleGenerator::nextInterval()
{
    // An interval that draws 0 still lasts one step: the countdown must not
    // wrap.
    if (!nextLength(COMMON_INTERVAL, COMMON_INTERVAL_STEP, intervalAccum))
        scheduleDelay = 1;
    return true;
}

bool cParticleGenerator::nextPause()
{
    return nextLength(COMMON_PAUSE, COMMON_PAUSE_STEP, pauseAccum);
}

void cParticleGenerator::resetSchedule()
{
    cParticleManager::resetRandom();
    const uint32_t type = getEnvelopeType();
    const bool fade = type == 1 || type == 2 || type == 5 || type == 6;
    const bool keep = fade ? (secondU32(SECOND_FLAGS) & 1u) != 0 : true;
    mType = keep ? (mType | TYPE_KEEP_HOLD) : (mType & ~TYPE_KEEP_HOLD);
    placementWord &= ~kPathReady;
    intervalAccum = commonF32(COMMON_INTERVAL_STEP) < 0.0f ? float(commonU16(COMMON_INTERVAL + 2)) : 0.0f;
    pauseAccum = commonF32(COMMON_PAUSE_STEP) < 0.0f ? float(commonU16(COMMON_PAUSE + 2)) : 0.0f;
}

void cParticleGenerator::restart()
{
    cParticleManager::restart();
    resetSchedule();
    releaseAll();
}

void cParticleGenerator::placementRefresh()
{
    float s = (mpOwner ? mpOwner->mParticleScale : 1.0f) * sizeMultiplier;
    KxVector3 e = mpOwner ? mpOwner->mParticle3DScale * s : KxVector3(s, s, s);
    if (mpJoint && ((mpJoint->mFlags >> 20) & 0xF) == 0) {
        s *= mpJoint->mMaxScale;
        e = {e.x * mpJoint->mScale.x, e.y * mpJoint->mScale.y, e.z * mpJoint->mScale.z};
    }
    effectiveSize = s;
    const KxMatrix44 joint = mpJoint ? mpJoint->mMatrix : KxMatrix44();
    const float scale[3] = {e.x, e.y, e.z};
    for (int r = 0; r < 3; ++r) {
        const KxVector4 row = (placementWord & kIgnoreRotation) ? KxMatrix44().getRow(r) : joint.getRow(r);
        drawMatrix.setRow(r, row * scale[r]);
    }
    drawMatrix.setRow(3, joint.getRow(3));
    drawScale = KxVector4(e, 0.0f);
    const uint32_t view = updateViewState();
    if (view == 2 || view == 3) {
        stopEmission(true);
        if (view == 3)
            releaseAll();
    }
    updateDrawRange();
    if (mpOwner)
        mpOwner->placementHook(this);
    mFlags |= FLAG_PLACED;
}

void cParticleGenerator::ownerRefresh()
{
    cParticleManager::beginFrame();
    windVector = sEffect::mpInstance ? KxVector4(sEffect::mpInstance->getForceVec(), 0.0f) : KxVector4();
    const bool vbInvalid = mpOwner && mpOwner->hasEffectFlag(uEffect::EF_VB_INVALID);
    if (mKindByte < 51 && mBodyOffset && !vbInvalid) {
        patternBase = uint8_t(bodyU8(BODY_PATTERN_BASE));
        patternCount = uint8_t(bodyU8(BODY_PATTERN_COUNT));
    } else {
        patternBase = patternCount = 0;
    }
    if (mpOwner)
        mpOwner->frameRefreshHook(this);
    mFlags |= FLAG_REFRESHED;
}

void cParticleGenerator::turnDirectionRecord()
{
    if (!directionRecord || !mpJoint)
        return;
    const KxVector4& l = directionRecord->local;
    const KxMatrix44& m = mpJoint->mMatrix;
    const KxVector4 turned = m.getRow(0) * l.x + m.getRow(1) * l.y + m.getRow(2) * l.z;
    directionRecord->world[(placementWord >> 8) & 1] = KxVector4(turned.getVector3(), 0.0f);
}

void cParticleGenerator::markParticles()
{
    for (Particle* p = liveHead; p; p = p->next)
        p->drawWord = hiddenByte ? (p->drawWord | Particle::DRAW_HIDDEN) : (p->drawWord & ~Particle::DRAW_HIDDEN);
}
