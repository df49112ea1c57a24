#include <cfloat>
#include <cmath>
#include <numbers>

#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/param_curve.h"
#include "engine/effect/particle_envelope.h"
#include "engine/effect/particle_generator.h"
#include "engine/math/quaternion.h"
#include "engine/math/sin_table.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint32_t kProbeSurface = 1u << 4;
constexpr uint32_t kProbeNormalDir = 1u << 5;
// Move record fields of emission.
constexpr uint32_t kMoveForceWeight = 8;
constexpr uint32_t kMoveAngles = 16;
constexpr uint32_t kMoveSpeed = 40;
constexpr uint32_t kMoveGravity = 48;
constexpr uint32_t kMoveDirCurve = 56;
constexpr uint32_t kMoveSpeedCurve = 58;
constexpr uint32_t kMoveSinkCurve = 60;
constexpr uint32_t kMoveDrag = 64;
constexpr uint32_t kMoveCountdown = 72;
constexpr uint32_t kMoveSwirlAngles = 80;
constexpr uint32_t kMoveSwirlSpin = 104;
constexpr uint32_t kMoveSwirlRadius = 144;
constexpr uint32_t kMoveSwirlRadiusSpeed = 152;
constexpr uint32_t kMoveSwirlPhase = 168;
constexpr uint32_t kMoveSwirlPhaseSpeed = 176;
constexpr uint32_t kMoveSwirlFlags = 164;
// Collision sub-record fields read at emission.
constexpr uint32_t kCollSkip = 2;
constexpr uint32_t kCollGrowth = 4;
constexpr uint32_t kCollRadius = 8;
constexpr uint32_t kCollBounceFactor = 16;
constexpr uint32_t kCollBounces = 24;
constexpr uint32_t kCurveAngleForm = 1u << 8;

KxVector3 vec3(const KxVector4& v)
{
    return v.getVector3();
}

KxVector3 mulPerAxis(const KxVector3& a, const KxVector3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// The joint's rows 0-2 applied to v (no translation).
KxVector3 turnByJoint(const cEffectJoint* joint, const KxVector3& v)
{
    return joint ? joint->mMatrix.transformVector(v) : v;
}

} // namespace

bool cParticleGenerator::emit(Particle& p, EmitArgs& a)
{
    ParticleMotion* m = motionOf(p);
    if (!placeNewParticle(p, m, a))
        return false;
    if (m)
        initMotion(p, *m, a);
    a.weight = startEnvelope(*this, p, envelopeOf(p));
    return true;
}

bool cParticleGenerator::placeNewParticle(Particle& p, ParticleMotion* m, EmitArgs& a)
{
    KxVector3 local;
    KxVector3 dir;
    bool dirSet = false;
    bool hasPoint = false;
    const KxVector3 s = mpJoint ? vec3(mpJoint->mScale) : KxVector3(1.0f, 1.0f, 1.0f);
    if (shapeKind != 0) {
        KxVector4 point;
        if (mFlags & FLAG_SHAPE_CURVE) {
            shapePointCurve(point, p.serial, a.emitter);
        } else {
            float block[6];
            for (uint32_t k = 0; k < 6; ++k)
                block[k] = commonF32(COMMON_SHAPE_BLOCK + 4 * k);
            shapePoint(point, p.serial, shapeKind, shapeCount, block, a.emitter);
        }
        local = vec3(point);
        hasPoint = true;
    }
    const uint32_t inherit = orientWord & 0xFF;
    if (inherit != 0 && mpJoint) {
        const KxVector3 p0 = inherit == 1 ? vec3(mpJoint->mPrevPos) : vec3(mpJoint->mMatrix2.getRow(3));
        const KxVector3 c = vec3(mpJoint->mMatrix.getRow(3));
        const KxVector3 back = (p0 - c) * a.fraction;
        for (int k = 0; k < 3; ++k) {
            const float sk = k == 0 ? s.x : k == 1 ? s.y : s.z;
            const float v = k == 0 ? back.x : k == 1 ? back.y : back.z;
            const float add = sk != 0.0f ? v / sk : 0.0f;
            (k == 0 ? local.x : k == 1 ? local.y : local.z) += add;
        }
        hasPoint = true;
    }
    if (shapeDirMode != 0) {
        KxVector4 d;
        pickLaunchDirection(d, local);
        dir = vec3(d);
        dirSet = true;
    }
    const KxMatrix44 joint = mpJoint ? mpJoint->mMatrix : KxMatrix44();
    KxVector3 world = hasPoint ? joint.transformPoint(mulPerAxis(local, s)) : vec3(joint.getRow(3));
    if (commonU16(COMMON_EMIT_FLAGS) & kProbeSurface) {
        if (!probeSurface(world, local, dir, dirSet))
            return false;
        if (commonU16(COMMON_EMIT_FLAGS) & kProbeNormalDir)
            dirSet = true;
    }
    a.origin = KxVector4(local, 0.0f);
    p.pos[0] = p.pos[1] = KxVector4(world, 0.0f);
    if (m)
        m->travelDir = KxVector4(dir, 0.0f);
    p.frameFlags = baseFrameFlags;
    if (dirSet)
        p.frameFlags |= 0x80;
    return true;
}

bool cParticleGenerator::probeSurface(KxVector3& world, KxVector3& local, KxVector3& dir, bool haveDir)
{
    const float half = commonF32(COMMON_PROBE_LENGTH);
    const bool normalDir = commonU16(COMMON_EMIT_FLAGS) & kProbeNormalDir;
    const KxMatrix44 joint = mpJoint ? mpJoint->mMatrix : KxMatrix44();
    KxVector3 c = vec3(joint.getRow(1)) * half;
    if (haveDir && normalDir)
        c = joint.transformVector(dir.getNormalized() * half);
    const KxLineSegment segment{world - c, world + c};
    if ((c * 2.0f).lengthSq() < FLT_EPSILON || !sCollision::mpInstance || !sEffect::mpInstance)
        return false;
    sCollision::Param param(sEffect::mpInstance->getCollisionParam());
    sCollision::TriangleInfo hit;
    if (!sCollision::mpInstance->findLineSegment(segment, false, &hit, param))
        return false;
    const float offset = commonF32(COMMON_PROBE_OFFSET);
    const KxVector3 point = vec3(hit.mPos);
    const KxVector3 normal = vec3(hit.mPlane);
    world = normalDir ? point + normal * offset : point - c.getNormalized() * offset;
    const float det = std::fabs(joint.m[0][0] * (joint.m[1][1] * joint.m[2][2] - joint.m[1][2] * joint.m[2][1]) -
                                joint.m[0][1] * (joint.m[1][0] * joint.m[2][2] - joint.m[1][2] * joint.m[2][0]) +
                                joint.m[0][2] * (joint.m[1][0] * joint.m[2][1] - joint.m[1][1] * joint.m[2][0]));
    const KxMatrix44 inverse = det > 0.0f ? joint.getInverse() : KxMatrix44();
    const KxVector3 s = mpJoint ? vec3(mpJoint->mScale) : KxVector3(1.0f, 1.0f, 1.0f);
    const KxVector3 l = inverse.transformPoint(world);
    local = {s.x != 0.0f ? l.x / s.x : 0.0f, s.y != 0.0f ? l.y / s.y : 0.0f, s.z != 0.0f ? l.z / s.z : 0.0f};
    if (normalDir) {
        dir = mulPerAxis(inverse.transformVector(normal), s);
    } else if (haveDir) {
        KxVector4 d;
        pickLaunchDirection(d, local);
        dir = vec3(d);
    }
    return true;
}

void cParticleGenerator::initMotionCommon(ParticleMotion& m, EmitArgs& a)
{
    EmitRandom rnd(mRandomA, a.emitter);
    m.runState &= uint8_t(~0xF0u);
    m.runState &= uint8_t(~ParticleMotion::RUN_MASK);
    if (collisionRecord) {
        m.runState |= ParticleMotion::RUN_COLLIDE;
        m.collisionSkip = uint8_t(dataU8(collisionRecord + kCollSkip));
        const uint32_t base = dataU8(collisionRecord + kCollBounces);
        const uint32_t spread = dataU16(collisionRecord + kCollBounces + 2);
        m.bouncesLeft = uint8_t(base + rnd.u32() % (spread + 1));
        m.bounceFactor = m.bouncesLeft ? rangeF32(collisionRecord, kCollBounceFactor, rnd.f32()) : 0.0f;
        m.collisionRadius = dataF32(collisionRecord + kCollRadius);
        if (dataF32(collisionRecord + kCollGrowth) != 0.0f)
            m.runState |= ParticleMotion::RUN_RADIUS_GROWS;
    } else {
        m.runState |= ParticleMotion::RUN_MOVE;
        m.bouncesLeft = m.collisionSkip = 0;
        m.bounceFactor = 0.0f;
        m.collisionRadius = 0.0f;
    }
    if (moveU32(MOVE_FLAGS) & 0x2)
        m.runState &= uint8_t(~ParticleMotion::RUN_GRAVITY_SCALED);
    else
        m.runState |= ParticleMotion::RUN_GRAVITY_SCALED;
    m.forceId = uint8_t(moveU8(MOVE_WORD4));
    m.forceWeight = rangeF32(mMoveOffset, kMoveForceWeight, rnd.f32());
}

void cParticleGenerator::initMotion(Particle& p, ParticleMotion& m, EmitArgs& a)
{
    initMotionCommon(m, a);
    EmitRandom rnd(mRandomA, a.emitter);
    switch (getMotionVariant()) {
        case 1:
            initFlight(p, m, rnd, true);
            break;
        case 2:
            initFlight(p, m, rnd, false);
            break;
        case 7:
            if (mpOwner)
                mpOwner->emissionHook(this, &p, &m, &a, a.weight);
            break;
        case 8:
            initFlight(p, m, rnd, false);
            initSwirl(p, m, rnd);
            break;
        case 9:
            initSimpleFlight(p, m, rnd, true);
            break;
        case 10:
            initSimpleFlight(p, m, rnd, false);
            break;
        case 11:
            initSimpleFlight(p, m, rnd, false);
            initSwirl(p, m, rnd);
            break;
        default:
            break;
    }
}

void cParticleGenerator::initFlight(Particle& p, ParticleMotion& m, EmitRandom& rnd, bool accel)
{
    m.motionFlags = 0;
    const uint32_t moveByte = moveU8(MOVE_FLAGS);
    if ((mpJoint && (mpJoint->mState & cEffectJoint::STATE_FOLLOW)) || (mType & TYPE_KIND_OWNED)) {
        m.motionFlags = (moveByte & 0x28) ? 0x300 : 0x100;
        if (moveByte & 0x20) {
            m.motionFlags |= 0x400;
            m.countdown = uint16_t(
                pickInRange(mRandomA, uint16_t(moveU16(kMoveCountdown)), uint16_t(moveU16(kMoveCountdown + 2))));
        }
    }
    ParamCurve curve;
    KxVector4 dir;
    if (curveAt(mMoveOffset, moveU16(kMoveDirCurve), kTripleKeySize, curve)) {
        const uint32_t t = getCurveTime(curve.header, p.age);
        KxVector4 angles;
        if (curve.header & kCurveAngleForm) {
            const CurveAngleInput seed{rnd.u32() & 0xFFFF, rnd.u32() & 0xFFFF, rnd.u32() & 0xFFFF};
            m.dirSeed[0] = float(seed[0]);
            m.dirSeed[1] = float(seed[1]);
            m.dirSeed[2] = float(seed[2]);
            evalParamCurveAngles(angles, curve, t, seed);
        } else {
            m.dirSeed[0] = rnd.f32();
            m.dirSeed[1] = rnd.f32();
            m.dirSeed[2] = rnd.f32();
            evalParamCurveVec(angles, curve, t, {m.dirSeed[0], m.dirSeed[1], m.dirSeed[2]});
        }
        if (!(curve.header & kCurveSampleAtBirthBit))
            m.motionFlags |= (curve.header & kCurveAngleForm) ? 0x30 : 0x10;
        makeEmitDirection(dir, vec3(angles), KxVector3::ZERO, 0);
    } else {
        const float r1 = rnd.f32();
        const float r2 = rnd.f32();
        const float r3 = rnd.f32();
        const KxVector3 angles{rangeF32(mMoveOffset, kMoveAngles, r1), rangeF32(mMoveOffset, kMoveAngles + 8, r2),
                               rangeF32(mMoveOffset, kMoveAngles + 16, r3)};
        makeEmitDirection(dir, angles, vec3(m.travelDir), p.frameFlags);
    }
    const float r1 = rnd.f32();
    const float r2 = rnd.f32();
    const float r3 = rnd.f32();
    if (curveAt(mMoveOffset, moveU16(kMoveSpeedCurve), kScalarKeySize, curve)) {
        m.speedSeed = r1;
        m.speed = evalParamCurve(curve, getCurveTime(curve.header, p.age), r1);
        if (!(curve.header & kCurveSampleAtBirthBit))
            m.motionFlags |= ParticleMotion::MF_SPEED_CURVE;
    } else {
        m.speed = rangeF32(mMoveOffset, kMoveSpeed, r1);
    }
    m.dragOrAccel = rangeF32(mMoveOffset, kMoveDrag, r2);
    m.gravity = rangeF32(mMoveOffset, kMoveGravity, r3) * (mpOwner ? mpOwner->mGravityCoef : 1.0f);
    if ((m.runState & ParticleMotion::RUN_GRAVITY_SCALED) && mpJoint)
        m.gravity *= mpJoint->mScale.y;
    m.sink = 0.0f;
    if (curveAt(mMoveOffset, moveU16(kMoveSinkCurve), kScalarKeySize, curve)) {
        m.gravitySeed = rnd.f32();
        m.sink = evalParamCurve(curve, getCurveTime(curve.header, p.age), m.gravitySeed) *
                 (mpJoint ? mpJoint->mScale.y : 1.0f);
        if (!(curve.header & kCurveSampleAtBirthBit))
            m.motionFlags |= ParticleMotion::MF_SINK_CURVE;
    }
    m.velocity = KxVector4(vec3(dir) * m.speed, 0.0f);
    if (accel)
        m.accel = KxVector4(vec3(dir) * m.dragOrAccel, 0.0f);
    p.frameFlags |= 0x180;
    m.travelDir = KxVector4(vec3(dir), 0.0f);
}

void cParticleGenerator::initSimpleFlight(Particle& p, ParticleMotion& m, EmitRandom& rnd, bool accel)
{
    const bool follow = (mpJoint && (mpJoint->mState & cEffectJoint::STATE_FOLLOW)) || (mType & TYPE_KIND_OWNED);
    m.motionFlags = follow ? ParticleMotion::MF_JUMP : 0;
    float r[6];
    for (float& v : r)
        v = rnd.f32();
    const KxVector3 angles{rangeF32(mMoveOffset, kMoveAngles, r[0]), rangeF32(mMoveOffset, kMoveAngles + 8, r[1]),
                           rangeF32(mMoveOffset, kMoveAngles + 16, r[2])};
    KxVector4 dir;
    makeEmitDirection(dir, angles, vec3(m.travelDir), p.frameFlags);
    m.speed = rangeF32(mMoveOffset, kMoveSpeed, r[3]);
    m.dragOrAccel = rangeF32(mMoveOffset, kMoveDrag, r[4]);
    m.gravity = rangeF32(mMoveOffset, kMoveGravity, r[5]) * (mpOwner ? mpOwner->mGravityCoef : 1.0f);
    if ((m.runState & ParticleMotion::RUN_GRAVITY_SCALED) && mpJoint)
        m.gravity *= mpJoint->mScale.y;
    m.sink = 0.0f;
    m.velocity = KxVector4(vec3(dir) * m.speed, 0.0f);
    if (accel)
        m.accel = KxVector4(vec3(dir) * m.dragOrAccel, 0.0f);
    p.frameFlags |= 0x180;
    m.travelDir = KxVector4(vec3(dir), 0.0f);
}

void cParticleGenerator::initSwirl(Particle& p, ParticleMotion& m, EmitRandom& rnd)
{
    float r[10];
    for (float& v : r)
        v = rnd.f32();
    const uint32_t q = rnd.u32();
    const uint32_t flags = moveU8(kMoveSwirlFlags);
    m.accel = KxVector4(vec3(p.pos[p.current()]), 0.0f);
    m.swirlAngles = {rangeF32(mMoveOffset, kMoveSwirlAngles, r[0]), rangeF32(mMoveOffset, kMoveSwirlAngles + 8, r[1]),
                     rangeF32(mMoveOffset, kMoveSwirlAngles + 16, r[2]), 0.0f};
    m.swirlSpin = {rangeF32(mMoveOffset, kMoveSwirlSpin, r[3]), rangeF32(mMoveOffset, kMoveSwirlSpin + 8, r[4]),
                   rangeF32(mMoveOffset, kMoveSwirlSpin + 16, r[5]), 0.0f};
    if ((flags & 1) && (q & 1))
        m.swirlSpin = m.swirlSpin * -1.0f;
    m.swirlRadius = rangeF32(mMoveOffset, kMoveSwirlRadius, r[6]);
    m.swirlRadiusSpeed = rangeF32(mMoveOffset, kMoveSwirlRadiusSpeed, r[7]);
    if ((flags & 2) && (q & 2))
        m.swirlRadiusSpeed = -m.swirlRadiusSpeed;
    m.swirlPhase = rangeF32(mMoveOffset, kMoveSwirlPhase, r[8]);
    m.swirlPhaseSpeed = rangeF32(mMoveOffset, kMoveSwirlPhaseSpeed, r[9]);
    if ((flags & 4) && (q & 4))
        m.swirlPhaseSpeed = -m.swirlPhaseSpeed;
    const KxVector3 at = swirlPosition(m);
    p.pos[0] = p.pos[1] = KxVector4(at, 0.0f);
}

// ---- Orientation ----

KxMatrix44 cParticleGenerator::alignAxis(uint32_t code, const KxVector3& dir)
{
    const KxVector3 a = axisByCode(code).getVector3();
    const float c = a.dot(dir);
    KxQuaternion q;
    if (c < -0.999f) {
        const KxVector3 r = std::fabs(a.x) < 0.01f   ? KxVector3(1.0f, 0.0f, 0.0f)
                            : std::fabs(a.y) < 0.01f ? KxVector3(0.0f, 1.0f, 0.0f)
                                                     : KxVector3(0.0f, 0.0f, 1.0f);
        const KxVector3 p = a.cross(r).getNormalized();
        q = KxQuaternion(p.x * std::sin(kPi / 2), p.y * std::sin(kPi / 2), p.z * std::sin(kPi / 2), std::cos(kPi / 2));
    } else {
        const float s = std::sqrt((1.0f + c) * 2.0f);
        const KxVector3 v = a.cross(dir) * (1.0f / s);
        q = KxQuaternion(v.x, v.y, v.z, s / 2.0f);
    }
    KxMatrix44 m;
    m.setQuaternion(q);
    return m;
}

void cParticleGenerator::makeEmitDirection(KxVector4& out, const KxVector3& euler, const KxVector3& target,
                                           uint32_t flags)
{
    KxVector3 e = euler;
    const uint32_t axis = (placementWord >> 4) & 0xF;
    if (particleFlagWord & 0x4000) {
        if (axis <= 1)
            e = {-e.x, kPi - e.y, e.z};
        else if (axis <= 3)
            e = {e.x, -e.y, -e.z};
        else if (axis <= 6)
            e = {e.x, -e.y, e.z};
    }
    KxVector3 v = uEffect::eulerAxis(e, placementWord & 0xF, axis);
    const KxVector3 s = mpJoint ? vec3(mpJoint->mScale) : KxVector3(1.0f, 1.0f, 1.0f);
    auto blend = [&]() { return drawRandomF32(mRandomA) * commonF32(COMMON_BLEND + 4) + commonF32(COMMON_BLEND); };
    if (flags & 0x200) {
        if (flags & 0x80) {
            const float f = blend();
            v = (flags & 0x100) ? mulPerAxis(v, s) * (1.0f - f) + mulPerAxis(target, s) * f
                                : mulPerAxis((v * (1.0f - f) + target * f).getNormalized(), s);
        } else {
            v = mulPerAxis(v, s);
        }
    } else if (flags & 0x80) {
        const float f = blend();
        v = (flags & 0x100) ? turnByJoint(mpJoint, mulPerAxis(v, s)) * (1.0f - f) + mulPerAxis(target, s) * f
                            : turnByJoint(mpJoint, mulPerAxis((v * (1.0f - f) + target * f).getNormalized(), s));
    } else {
        v = turnByJoint(mpJoint, mulPerAxis(v, s));
    }
    out = KxVector4(v, 0.0f);
}

void cParticleGenerator::pickLaunchDirection(KxVector4& out, const KxVector3& v) const
{
    KxVector3 d;
    switch (shapeDirMode) {
        case 1:
            d = v.getNormalized();
            break;
        case 2:
            d = -v.getNormalized();
            break;
        case 3:
            d = mpOwner ? mpOwner->mDir : KxVector3::ZERO;
            break;
        default:
            d = {0.0f, 0.0f, 1.0f};
            break;
    }
    out = KxVector4(d, 0.0f);
}

// ---- Emission shapes ----

namespace {

// The spread parameter and the shape's draws, in draw order.
struct ShapeDraws {
    float o;
    float r1;
    float r2;
    float r3;
};

ShapeDraws drawShape(EmitRandom& rnd, uint32_t serial, uint32_t kind, uint32_t count)
{
    ShapeDraws d{};
    if (count != 0) {
        const uint32_t e = kind >= 1 && kind <= 3 ? 1 : 0;
        d.o = float(serial % (count + e)) / float(count);
    } else {
        d.o = rnd.f32();
    }
    if (kind >= 1 && kind <= 8) {
        d.r1 = rnd.f32();
        d.r2 = rnd.f32();
        if (kind >= 7)
            d.r3 = rnd.f32();
    }
    return d;
}

// The shape's point with the bases and ranges combined into b (x, y, z).
KxVector3 shapeAt(uint32_t kind, const ShapeDraws& d, const KxVector3& box, const KxVector3& b, float axial)
{
    const float turn = 2.0f * kPi * d.o;
    switch (kind) {
        case 1:
            return {(2 * d.o - 1) * box.x, (2 * d.r1 - 1) * box.y, (2 * d.r2 - 1) * box.z};
        case 2:
            return {(2 * d.r1 - 1) * box.x, (2 * d.o - 1) * box.y, (2 * d.r2 - 1) * box.z};
        case 3:
            return {(2 * d.r1 - 1) * box.x, (2 * d.r2 - 1) * box.y, (2 * d.o - 1) * box.z};
        case 4:
            return {axial, b.y * sinTableCos(turn), b.z * sinTableSin(turn)};
        case 5:
            return {b.x * sinTableSin(turn), axial, b.z * sinTableCos(turn)};
        case 6:
            return {b.x * sinTableCos(turn), b.y * sinTableSin(turn), axial};
        case 7:
        case 8: {
            const float polar = kind == 7 ? kPi * d.o : kPi / 2 * d.o;
            const float around = 2.0f * kPi * d.r1;
            return {b.x * sinTableSin(around) * sinTableSin(polar), sinTableCos(polar) * b.y,
                    b.z * sinTableCos(around) * sinTableSin(polar)};
        }
        default:
            return KxVector3::ZERO;
    }
}

} // namespace

void cParticleGenerator::shapePoint(KxVector4& out, uint32_t serial, uint32_t kind, uint32_t count,
                                    const float (&block)[6], ParticleEmitCounter* emitter)
{
    EmitRandom rnd(mRandomA, emitter);
    const ShapeDraws d = drawShape(rnd, serial, kind, count);
    const KxVector3 box{block[0], block[2], block[4]};
    const float f = 1.0f - sinTableSin(d.r1 * kPi / 2);
    const float g = 1.0f - sinTableSin(d.r2 * kPi / 2);
    const float h = sinTableSin(d.r2 * kPi / 2);
    KxVector3 b;
    float axial = 0.0f;
    if (kind >= 4 && kind <= 6) {
        b = {block[0] + block[1] * f, block[2] + block[3] * f, block[4] + block[5] * f};
        axial = d.r2 * block[2 * (kind - 4) + 1] + block[2 * (kind - 4)];
    } else if (kind == 7 || kind == 8) {
        const float k = kind == 7 ? g : h;
        b = {block[1] * k + block[0], block[2] + d.r3 * block[3], block[5] * k + block[4]};
    }
    const KxVector3 v = shapeAt(kind, d, box, b, axial);
    out = {v.x * shapeScale.x, v.y * shapeScale.y, v.z * shapeScale.z, 0.0f};
}

void cParticleGenerator::shapePointCurve(KxVector4& out, uint32_t serial, ParticleEmitCounter* emitter)
{
    EmitRandom rnd(mRandomA, emitter);
    const uint32_t kind = shapeKind;
    const ShapeDraws d = drawShape(rnd, serial, kind, shapeCount);
    ParamCurve curve;
    if (!curveAt(mCommonOffset, commonU16(COMMON_SHAPE_CURVE), kTripleKeySize, curve)) {
        out = KxVector4();
        return;
    }
    const float f = 1.0f - sinTableSin(d.r1 * kPi / 2);
    const float g = 1.0f - sinTableSin(d.r2 * kPi / 2);
    KxVector3 seed;
    if (kind >= 4 && kind <= 6) {
        seed = {f, f, f};
        (kind == 4 ? seed.x : kind == 5 ? seed.y : seed.z) = d.r2;
    } else if (kind == 7 || kind == 8) {
        seed = {g, d.r3, g};
    }
    KxVector4 value;
    evalParamCurveVec(value, curve, getSourceTime(curve.header), seed);
    const KxVector3 b = vec3(value);
    const float axial = kind == 4 ? b.x : kind == 5 ? b.y : b.z;
    const KxVector3 v = shapeAt(kind, d, b, b, axial);
    out = {v.x * shapeScale.x, v.y * shapeScale.y, v.z * shapeScale.z, 0.0f};
}

void cParticleGenerator::travelAngles(KxVector3& out, const Particle& p) const
{
    const uint32_t align = (orientWord >> 24) & 0xF;
    const ParticleMotion* m = motionOf(p);
    if (align == 6 || !(p.frameFlags & 0x80) || !m) {
        out = KxVector3::ZERO;
        return;
    }
    KxVector3 d = vec3(m->travelDir).getNormalized();
    if (!(p.frameFlags & 0x100))
        d = turnByJoint(mpJoint, d);
    const KxMatrix44 r = alignAxis(align, d);
    const uint32_t order = (orientWord >> 16) & 0xF;
    out = order <= 5 ? r.getEuler(KxRotationOrder(order)) : KxVector3::ZERO;
}

// ---- Shape bases ----

namespace {

KxMatrix44 diagonal(const KxVector3& d)
{
    KxMatrix44 m;
    m.m[0][0] = d.x;
    m.m[1][1] = d.y;
    m.m[2][2] = d.z;
    return m;
}

constexpr uint8_t kAlignSpan = 0x2;
constexpr uint8_t kStretchSpan = 0x4;
constexpr uint32_t kRotateFirst = 1u << 13;
constexpr uint32_t kNoAlignment = 1u << 12;

} // namespace

KxMatrix44 cParticleGenerator::rotateAndScale(const KxVector3& euler, const KxVector3& scale) const
{
    const KxMatrix44 r = uEffect::eulerToMatrix(euler, (orientWord >> 16) & 0xF);
    return (placementWord & kRotateFirst) ? r * diagonal(scale) : diagonal(scale) * r;
}

KxMatrix44 cParticleGenerator::alignBasis(const KxMatrix44& m, uint32_t flags, const KxVector3& dir, bool span) const
{
    const uint32_t code = (orientWord >> 24) & 0xF;
    KxMatrix44 out;
    if (span) {
        const KxVector3 d =
            mpJoint ? vec3(mpJoint->mMatrix2.getRow(3)) - vec3(mpJoint->mMatrix.getRow(3)) : KxVector3::ZERO;
        out = m * alignAxis(code, d.length() < 1e-7f ? d : d.getNormalized());
    } else if (!(placementWord & kNoAlignment) && code != 6 && (flags & 0x80)) {
        const KxVector3 w = (flags & 0x100) ? dir : turnByJoint(mpJoint, dir);
        out = m * (alignAxis(code, w) * diagonal(vec3(drawScale)));
    } else {
        KxMatrix44 rows = drawMatrix;
        rows.setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
        out = m * rows;
    }
    out.setRow(3, {0.0f, 0.0f, 0.0f, 0.0f});
    return out;
}

void cParticleGenerator::buildBasisStretched(KxMatrix44& out, uint32_t flags, const KxVector3& euler,
                                             const KxVector3& dir, const KxVector3& scale) const
{
    KxMatrix44 m;
    const bool span = (mAlignFlags & kAlignSpan) != 0;
    if (span && (mAlignFlags & kStretchSpan)) {
        const KxVector3 d =
            mpJoint ? vec3(mpJoint->mMatrix2.getRow(3)) - vec3(mpJoint->mMatrix.getRow(3)) : KxVector3::ZERO;
        const float l = d.length() * lengthScale;
        const uint32_t code = (orientWord >> 24) & 0xF;
        KxVector3 stretch{1.0f, 1.0f, 1.0f};
        (code <= 1 ? stretch.x : code <= 3 ? stretch.y : stretch.z) = l;
        m = diagonal(stretch);
    }
    out = alignBasis(m * rotateAndScale(euler, scale), flags, dir, span);
}

void cParticleGenerator::buildBasisScaled(KxMatrix44& out, uint32_t flags, const KxVector3& euler, const KxVector3& dir,
                                          const KxVector3& scale) const
{
    out = alignBasis(rotateAndScale(euler, scale), flags, dir, (mAlignFlags & kAlignSpan) != 0);
}

void cParticleGenerator::buildBasis(KxMatrix44& out, uint32_t flags, const KxVector3& euler, const KxVector3& dir,
                                    float size) const
{
    const KxMatrix44 m = diagonal({size, size, size}) * uEffect::eulerToMatrix(euler, (orientWord >> 16) & 0xF);
    out = alignBasis(m, flags, dir, (mAlignFlags & kAlignSpan) != 0);
}
