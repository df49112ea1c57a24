#include <cfloat>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/param_curve.h"
#include "engine/effect/particle_envelope.h"
#include "engine/effect/particle_generator.h"
#include "engine/math/sin_table.h"

namespace {

constexpr uint32_t kMoveDirCurve = 56;
constexpr uint32_t kMoveSpeedCurve = 58;
constexpr uint32_t kMoveSinkCurve = 60;
// Swirl damping and orientation of the move record.
constexpr uint32_t kMoveSpinDamping = 128;
constexpr uint32_t kMoveRadiusDamping = 140;
constexpr uint32_t kMovePhaseDamping = 160;
constexpr uint32_t kMoveSwirlFlags = 164;
constexpr uint32_t kSwirlAlongTravel = 1u << 3;

KxVector3 vec3(const KxVector4& v)
{
    return v.getVector3();
}

} // namespace

KxVector3 placeSwirl(const ParticleMotion& m, const KxVector3& scale, uint32_t order)
{
    const KxVector3 circle{scale.x * m.swirlRadius * sinTableSin(m.swirlPhase), 0.0f,
                           scale.z * m.swirlRadius * sinTableCos(m.swirlPhase)};
    const KxMatrix44 r = uEffect::eulerToMatrix(vec3(m.swirlAngles), order);
    return vec3(m.accel) + r.transformVector(circle);
}

KxVector3 placeSwirlAlongTravel(const ParticleMotion& m, const KxVector3& scale, uint32_t order, uint32_t axis)
{
    const KxVector3 circle{scale.x * m.swirlRadius * sinTableSin(m.swirlPhase), 0.0f,
                           scale.z * m.swirlRadius * sinTableCos(m.swirlPhase)};
    const KxMatrix44 r = uEffect::eulerToMatrix(vec3(m.swirlAngles), order);
    const KxVector3 travel = vec3(m.travelDir).getNormalized();
    const KxMatrix44 turn = cParticleGenerator::alignAxis(axis, travel);
    return vec3(m.accel) + turn.transformVector(r.transformVector(circle));
}

void cParticleGenerator::beginParticleFrame(Particle& p, uint16_t baseFlags)
{
    p.slotBits ^= Particle::SLOT_CURRENT | Particle::SLOT_PREVIOUS;
    p.pos[p.current()] = KxVector4(vec3(p.pos[p.previous()]), 0.0f);
    ++p.age;
    p.frameFlags = baseFlags;
}

bool cParticleGenerator::stepFlight(Particle& p, ParticleMotion& m, bool drag, bool collide)
{
    const uint8_t run = m.runState & ParticleMotion::RUN_MASK;
    if (run == ParticleMotion::RUN_FROZEN)
        return true;
    if (run == ParticleMotion::RUN_DEAD)
        return false;
    const KxVector3 from = vec3(p.pos[p.current()]);
    const KxVector3 d{m.velocity.x, m.velocity.y - m.sink, m.velocity.z};
    if (m.motionFlags & ParticleMotion::MF_COUNTDOWN) {
        if (m.countdown)
            --m.countdown;
        else
            m.motionFlags &=
                uint16_t(~(ParticleMotion::MF_JUMP | ParticleMotion::MF_FOLLOW | ParticleMotion::MF_COUNTDOWN));
    }
    KxVector3 q = from + d;
    if (d.lengthSq() > FLT_EPSILON)
        m.travelDir = KxVector4(d, 0.0f);
    uint32_t flags = 0x180;
    if (m.forceId && mpOwner) {
        KxVector4 moved(q, 0.0f);
        flags = mpOwner->applyForce(m.forceId, m.forceWeight, windVector, moved) | 0x180;
        q = moved.getVector3();
    }
    ParamCurve curve;
    if (m.motionFlags & ParticleMotion::MF_DIR_CURVE) {
        KxVector4 angles;
        if (curveAt(mMoveOffset, moveU16(kMoveDirCurve), kTripleKeySize, curve)) {
            const uint32_t t = getCurveTime(curve.header, p.age);
            if (m.motionFlags & ParticleMotion::MF_ANGLE_CURVE)
                evalParamCurveAngles(angles, curve, t,
                                     {uint32_t(m.dirSeed[0]), uint32_t(m.dirSeed[1]), uint32_t(m.dirSeed[2])});
            else
                evalParamCurveVec(angles, curve, t, {m.dirSeed[0], m.dirSeed[1], m.dirSeed[2]});
        }
        KxVector4 dir;
        makeEmitDirection(dir, vec3(angles), KxVector3::ZERO, 0);
        if ((m.motionFlags & ParticleMotion::MF_SPEED_CURVE) &&
            curveAt(mMoveOffset, moveU16(kMoveSpeedCurve), kScalarKeySize, curve))
            m.speed = evalParamCurve(curve, getCurveTime(curve.header, p.age), m.speedSeed);
        m.velocity = KxVector4(vec3(dir) * m.speed, 0.0f);
    } else if (m.motionFlags & ParticleMotion::MF_SPEED_CURVE) {
        if (curveAt(mMoveOffset, moveU16(kMoveSpeedCurve), kScalarKeySize, curve))
            m.speed = evalParamCurve(curve, getCurveTime(curve.header, p.age), m.speedSeed);
        m.velocity = KxVector4(vec3(m.velocity).getNormalized() * m.speed, 0.0f);
    }
    if ((m.motionFlags & ParticleMotion::MF_SINK_CURVE) &&
        curveAt(mMoveOffset, moveU16(kMoveSinkCurve), kScalarKeySize, curve))
        m.sink = evalParamCurve(curve, getCurveTime(curve.header, p.age), m.gravitySeed) *
                 (mpJoint ? mpJoint->mScale.y : 1.0f);
    if (drag) {
        m.speed *= m.dragOrAccel;
        m.velocity = m.velocity * m.dragOrAccel;
    } else {
        m.velocity = m.velocity + m.accel;
    }
    m.sink += m.gravity;
    if (collide && run == ParticleMotion::RUN_COLLIDE) {
        KxVector3 next{m.velocity.x, m.velocity.y - m.sink, m.velocity.z};
        const uint32_t hit = collideParticle(m, from, d, q, next);
        flags |= hit;
        if (hit & 0x1)
            return false;
        if (hit & 0x10) {
            m.motionFlags &= uint16_t(~(ParticleMotion::MF_SPEED_CURVE | ParticleMotion::MF_SINK_CURVE));
            if (hit & 0x20) {
                m.velocity = KxVector4(next, 0.0f);
                m.sink = 0.0f;
            }
        }
    }
    p.pos[p.current()] = KxVector4(q, 0.0f);
    if (m.motionFlags & ParticleMotion::MF_JUMP) {
        m.motionFlags &= uint16_t(~ParticleMotion::MF_JUMP);
        p.frameFlags |= uint16_t(flags | 0x800);
        return true;
    }
    if ((m.motionFlags & ParticleMotion::MF_FOLLOW) && mpJoint) {
        const KxVector4 delta(vec3(mpJoint->mDelta), 0.0f);
        p.pos[0] = p.pos[0] + delta;
        p.pos[1] = p.pos[1] + delta;
        flags |= 0x800;
    }
    p.frameFlags |= uint16_t(flags);
    return true;
}

bool cParticleGenerator::stepSimpleFlight(Particle& p, ParticleMotion& m, bool drag)
{
    const uint8_t run = m.runState & ParticleMotion::RUN_MASK;
    if (run == ParticleMotion::RUN_FROZEN)
        return true;
    if (run == ParticleMotion::RUN_DEAD)
        return false;
    const KxVector3 d{m.velocity.x, m.velocity.y - m.sink, m.velocity.z};
    KxVector3 q = vec3(p.pos[p.current()]) + d;
    if (d.lengthSq() > FLT_EPSILON)
        m.travelDir = KxVector4(d, 0.0f);
    uint32_t flags = 0x180;
    if (m.forceId && mpOwner) {
        KxVector4 moved(q, 0.0f);
        flags = mpOwner->applyForce(m.forceId, m.forceWeight, windVector, moved) | 0x180;
        q = moved.getVector3();
    }
    if (drag) {
        m.speed *= m.dragOrAccel;
        m.velocity = m.velocity * m.dragOrAccel;
    } else {
        m.velocity = m.velocity + m.accel;
    }
    m.sink += m.gravity;
    p.pos[p.current()] = KxVector4(q, 0.0f);
    if (m.motionFlags & ParticleMotion::MF_JUMP) {
        m.motionFlags &= uint16_t(~ParticleMotion::MF_JUMP);
        flags |= 0x800;
    }
    p.frameFlags |= uint16_t(flags);
    return true;
}

KxVector3 cParticleGenerator::swirlPosition(const ParticleMotion& m) const
{
    const KxVector3 scale = mpJoint ? vec3(mpJoint->mScale) : KxVector3(1.0f, 1.0f, 1.0f);
    const uint32_t order = placementWord & 0xF;
    if (moveU8(kMoveSwirlFlags) & kSwirlAlongTravel)
        return placeSwirlAlongTravel(m, scale, order, (placementWord >> 4) & 0xF);
    return placeSwirl(m, scale, order);
}

bool cParticleGenerator::stepSwirl(Particle& p, ParticleMotion& m, bool collide)
{
    m.accel = KxVector4(vec3(p.pos[p.current()]), 0.0f);
    const KxVector3 spinDamping{moveF32(kMoveSpinDamping), moveF32(kMoveSpinDamping + 4),
                                moveF32(kMoveSpinDamping + 8)};
    m.swirlAngles = m.swirlAngles + m.swirlSpin;
    m.swirlSpin = {m.swirlSpin.x * spinDamping.x, m.swirlSpin.y * spinDamping.y, m.swirlSpin.z * spinDamping.z, 0.0f};
    m.swirlRadius += m.swirlRadiusSpeed;
    m.swirlRadiusSpeed *= moveF32(kMoveRadiusDamping);
    m.swirlPhase += m.swirlPhaseSpeed;
    m.swirlPhaseSpeed *= moveF32(kMovePhaseDamping);
    KxVector3 s = swirlPosition(m);
    if (collide && (m.runState & ParticleMotion::RUN_MASK) == ParticleMotion::RUN_COLLIDE) {
        const KxVector3 from = vec3(p.pos[p.previous()]);
        const KxVector3 d = s - from;
        KxVector3 next = d;
        const uint32_t hit = collideParticle(m, from, d, s, next);
        if (hit & 0x1)
            return false;
        if (hit & 0x10)
            m.motionFlags &= uint16_t(~(ParticleMotion::MF_SPEED_CURVE | ParticleMotion::MF_SINK_CURVE));
        p.frameFlags |= uint16_t(hit);
    }
    p.pos[p.current()] = KxVector4(s, 0.0f);
    return true;
}

bool cParticleGenerator::stepOwnerDriven(Particle& p, ParticleMotion& m)
{
    const uint8_t run = m.runState & ParticleMotion::RUN_MASK;
    if (run == ParticleMotion::RUN_FROZEN)
        return true;
    if (run == ParticleMotion::RUN_DEAD)
        return false;
    return mpOwner ? mpOwner->motionHook(this, &p, &m, false) : true;
}

bool cParticleGenerator::updateParticle(Particle& p, ParticleMotion& m)
{
    const uint32_t variant = getMotionVariant();
    if (variant >= 12)
        return true;
    beginParticleFrame(p, baseFrameFlags);
    switch (variant) {
        case 1:
            return stepFlight(p, m, false, true);
        case 2:
            return stepFlight(p, m, true, true);
        case 7:
            return stepOwnerDriven(p, m);
        case 8:
            p.pos[p.current()] = KxVector4(vec3(m.accel), 0.0f);
            return stepFlight(p, m, true, false) && stepSwirl(p, m, true);
        case 9:
            return stepSimpleFlight(p, m, false);
        case 10:
            return stepSimpleFlight(p, m, true);
        case 11:
            p.pos[p.current()] = KxVector4(vec3(m.accel), 0.0f);
            return stepSimpleFlight(p, m, true) && stepSwirl(p, m, false);
        default:
            // Attached and path motion are refused by prepare.
            return true;
    }
}

bool cParticleGenerator::update()
{
    drawnCount = 0;
    if (!(mFlags & FLAG_IN_VIEW) || !liveHead)
        return false;
    if (getMotionVariant() < 12) {
        for (Particle* p = liveHead; p;) {
            ParticleMotion* m = motionOf(*p);
            const bool alive = m ? updateParticle(*p, *m) : true;
            p = alive ? p->next : freeParticle(p);
        }
    }
    if (!liveHead)
        return false;
    for (Particle* p = liveHead; p;)
        p = stepEnvelope(*this, *p, envelopeOf(*p)) ? p->next : freeParticle(p);
    return liveHead != nullptr;
}
