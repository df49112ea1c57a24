#include <algorithm>
#include <cmath>

#include "engine/effect/effect_joint.h"
#include "engine/effect/effect_random.h"
#include "engine/effect/param_curve.h"
#include "engine/effect/particle_generator.h"
#include "engine/render/pattern_animation.h"

namespace {

// Body fields of the attribute draws and steps.
constexpr uint32_t kBodySize = 40;
constexpr uint32_t kBodySizeRate = 48;
constexpr uint32_t kBodyLevelCurve = 56;
constexpr uint32_t kBodySizeCurve = 58;
constexpr uint32_t kBodyPatternOptions = 64;
constexpr uint32_t kBodyPatternCurve = 68;
constexpr uint32_t kBodyAnimFlags = 80;
constexpr uint32_t kBodyStartPattern = 82;
constexpr uint32_t kBodyFrames = 84;
constexpr uint32_t kBodyPatternRate = 88;
constexpr uint32_t kBodyPatternMax = 92;
constexpr uint32_t kBodySizeDamping = 96;
constexpr uint32_t kPatternCurveGivesRate = 1u << 8;
// randomMode bits.
constexpr uint32_t kRandomNoCurves = 1u << 27;
constexpr uint32_t kRandomPerChannel = 1u << 4;
constexpr uint32_t kRandomPickEnd = 1u << 5;
// attrFlags bits.
constexpr uint32_t kAttrSizeDelta = 0x100;
constexpr uint32_t kAttrSpin = 0x400;
constexpr uint32_t kAttrExtentX = 0x800;
constexpr uint32_t kAttrExtentY = 0x1000;
constexpr uint32_t kAttrLevelCurve = 0x10000;
constexpr uint32_t kAttrPatternCurve = 0x80000;
constexpr uint32_t kAttrSizeCurve = 0x100000;
constexpr uint32_t kAttrRotationCurve = 0x200000;
constexpr uint32_t kAttrVectorCurve = 0x800000;
constexpr uint32_t kAttrExtentXCurve = 0x20000000;
constexpr uint32_t kAttrExtentYCurve = 0x40000000;
constexpr uint32_t kMirrored = 0x4000;
constexpr float kLevelMax = 127.0f;
constexpr float kBelowNextFrame = 0.99998999f;

bool animated(const ParamCurve& curve)
{
    return !(curve.header & kCurveSampleAtBirthBit);
}

// A level's 24.8 fixed-point form, toward zero; out-of-range data clamps.
uint32_t levelToFixed(float level)
{
    const float v = level * 256.0f;
    if (!(v > -2147483648.0f))
        return v < 0.0f ? 0x80000000u : 0;
    return v < 2147483648.0f ? uint32_t(int32_t(v)) : 0x7FFFFFFFu;
}

uint32_t blendChannels(uint32_t lo, uint32_t hi, const float (&r)[4])
{
    uint32_t out = 0;
    for (uint32_t c = 0; c < 4; ++c) {
        const int32_t l = int32_t((lo >> (8 * c)) & 0xFF);
        const int32_t h = int32_t((hi >> (8 * c)) & 0xFF);
        const int32_t f = int32_t(r[c] * 256.0f);
        out |= uint32_t((l + (((h - l) * f) >> 8)) & 0xFF) << (8 * c);
    }
    return out;
}

} // namespace

float cParticleGenerator::drawSize(Particle& p, float minSize)
{
    ParamCurve curve;
    float s;
    if (!(randomMode & kRandomNoCurves) && curveAt(mBodyOffset, bodyU16(kBodySizeCurve), kScalarKeySize, curve)) {
        const float r = drawRandomF32(mRandomB);
        s = std::max(evalParamCurve(curve, getCurveTime(curve.header, p.age), r), minSize);
        if (animated(curve)) {
            p.attrFlags |= kAttrSizeCurve;
            p.size[0] = p.size[1] = s;
            p.sizeRate = r;
            return s;
        }
    } else {
        s = std::max(rangeF32(mBodyOffset, kBodySize, drawRandomF32(mRandomB)), minSize);
    }
    const float g = rangeF32(mBodyOffset, kBodySizeRate, drawRandomF32(mRandomB));
    if (g != 0.0f)
        p.attrFlags |= kAttrSizeDelta;
    p.size[0] = p.size[1] = s;
    p.sizeRate = g;
    return s;
}

void cParticleGenerator::drawLevel(Particle& p)
{
    ParamCurve curve;
    const float r = drawRandomF32(mRandomB);
    float v;
    if (!(randomMode & kRandomNoCurves) && curveAt(mBodyOffset, bodyU16(kBodyLevelCurve), kScalarKeySize, curve)) {
        v = std::clamp(evalParamCurve(curve, getCurveTime(curve.header, p.age), r), 0.0f, kLevelMax);
        p.levelSeed = r;
        if (animated(curve))
            p.attrFlags |= kAttrLevelCurve;
    } else {
        v = levelBase + r * levelRange;
    }
    p.level = v;
    p.levelFixed[0] = p.levelFixed[1] = levelToFixed(v);
}

void cParticleGenerator::drawColor(uint32_t& out)
{
    if (randomMode & 0xF) {
        float r[4];
        if (randomMode & kRandomPerChannel) {
            // The first draw goes to the highest channel.
            for (int c = 3; c >= 0; --c)
                r[c] = drawRandomF32(mRandomB);
        } else {
            r[0] = r[1] = r[2] = r[3] = drawRandomF32(mRandomB);
        }
        out = blendChannels(colorMin, colorMax, r);
    } else if (randomMode & kRandomPickEnd) {
        out = (drawRandomU32(mRandomB) & 1) ? colorMin : colorMax;
    } else {
        out = colorMin;
    }
}

void cParticleGenerator::drawColor2(uint32_t& out)
{
    // The second pair under the same rules.
    std::swap(colorMin, color2Min);
    std::swap(colorMax, color2Max);
    drawColor(out);
    std::swap(colorMin, color2Min);
    std::swap(colorMax, color2Max);
}

uint32_t cParticleGenerator::drawFrameRange(uint32_t r) const
{
    const uint32_t base = bodyU16(kBodyFrames);
    const uint32_t spread = bodyU16(kBodyFrames + 2);
    return spread == 0 ? base : base + r % (spread + 1);
}

void cParticleGenerator::drawPatternAnim(Particle& p, PatternAnimStart& out)
{
    uint32_t f = bodyU16(kBodyAnimFlags);
    if ((f & 0x800) && (drawRandomU32(mRandomB) & 1))
        f |= 0x200;
    if ((f & 0x10) && (drawRandomU32(mRandomB) & 1))
        f |= 0x4;
    if ((f & 0x400) && (drawRandomU32(mRandomB) & 1))
        f |= 0x100;
    if (particleFlagWord & kMirrored)
        f ^= 0x100;
    if (!mpResources || !mpResources->mpAnim) {
        out = PatternAnimStart{f, 0, 0.0f, 0.0f, 0.0f};
        return;
    }
    ParamCurve curve;
    float t;
    if ((randomMode & kRandomNoCurves) || !curveAt(mBodyOffset, bodyU16(kBodyPatternCurve), kScalarKeySize, curve)) {
        t = float(drawFrameRange(drawRandomU32(mRandomB)));
        out.animRate = bodyF32(kBodyPatternRate);
        out.animSeed = 0.0f;
    } else {
        const float r = drawRandomF32(mRandomB);
        out.animSeed = r;
        const float v = evalParamCurve(curve, getCurveTime(curve.header, p.age), r);
        if (bodyU32(kBodyPatternOptions) & kPatternCurveGivesRate) {
            t = float(drawFrameRange(drawRandomU32(mRandomB)));
            out.animRate = std::max(v, 0.0f);
            if (animated(curve)) {
                p.attrFlags |= kAttrPatternCurve;
                f |= 0x1;
            }
        } else {
            t = std::clamp(v, 0.0f, bodyF32(kBodyPatternMax));
            out.animRate = bodyF32(kBodyPatternRate);
            if (animated(curve)) {
                p.attrFlags |= kAttrPatternCurve;
                f |= 0x8001;
            }
        }
    }
    out.animFlags = f;
    out.animTime = t;
    out.startPattern =
        pickInRange(mRandomB, uint16_t(bodyU8(kBodyStartPattern)), uint16_t(bodyU8(kBodyStartPattern + 1)));
}

bool cParticleGenerator::drawExtent(Particle& p, const ExtentSpec& spec, uint32_t blockOffset)
{
    ExtentBlock& b = fieldAt<ExtentBlock>(p, blockOffset);
    b.value[0][0] = b.value[0][1] = b.value[1][0] = b.value[1][1] = 0.0f;
    b.rate[0] = b.rate[1] = 0.0f;
    bool result = false;
    for (int c = 0; c < 2; ++c) {
        const float base = c ? spec.yBase : spec.xBase;
        const float range = c ? spec.yRange : spec.xRange;
        const float rateBase = c ? spec.yRateBase : spec.xRateBase;
        const float rateRange = c ? spec.yRateRange : spec.xRateRange;
        const bool rangeFirst = (c ? spec.yRangeFirst : spec.xRangeFirst) != 0;
        ParamCurve curve;
        float value;
        bool animatedCurve = false;
        if (curveAt(mBodyOffset, c ? spec.yCurve : spec.xCurve, kScalarKeySize, curve)) {
            const float r = drawRandomF32(mRandomB);
            value = evalParamCurve(curve, getCurveTime(curve.header, p.age), r);
            if (animated(curve)) {
                animatedCurve = true;
                p.attrFlags |= c ? kAttrExtentYCurve : kAttrExtentXCurve;
                b.rate[c] = r;
                if (rangeFirst)
                    value = base + drawRandomF32(mRandomB) * range;
                result = result || curve.kind() == kCurveKindStep;
            } else if (rangeFirst) {
                b.rate[c] = value;
                value = base + drawRandomF32(mRandomB) * range;
            } else {
                b.rate[c] = rateBase + drawRandomF32(mRandomB) * rateRange;
            }
        } else {
            value = base + drawRandomF32(mRandomB) * range;
            b.rate[c] = rateBase + drawRandomF32(mRandomB) * rateRange;
        }
        b.value[0][c] = b.value[1][c] = value;
        if (!animatedCurve && b.rate[c] != 0.0f)
            p.attrFlags |= c ? kAttrExtentY : kAttrExtentX;
    }
    b.copied = spec.copied;
    return result;
}

void cParticleGenerator::drawRotationTo(Particle& p, KxVector4& outAngles, KxVector4& outSpin,
                                        const RangeSet& angleRanges, const RangeSet& spinRanges, uint32_t curveOffset)
{
    ParamCurve curve;
    KxVector4 angles;
    outSpin = KxVector4();
    bool animatedCurve = false;
    if (!(randomMode & kRandomNoCurves) && curveAt(mBodyOffset, curveOffset, kTripleKeySize, curve)) {
        KxVector3 seed;
        seed.z = drawRandomF32(mRandomB);
        seed.y = drawRandomF32(mRandomB);
        seed.x = drawRandomF32(mRandomB);
        evalParamCurveVec(angles, curve, getCurveTime(curve.header, p.age), seed);
        if (animated(curve)) {
            outSpin = KxVector4(seed, 0.0f);
            p.attrFlags |= kAttrRotationCurve;
            animatedCurve = true;
        }
    } else {
        float a[3];
        for (int k = 0; k < 3; ++k)
            a[k] = angleRanges.pair[k][0] + drawRandomF32(mRandomB) * angleRanges.pair[k][1];
        angles = {a[0], a[1], a[2], 0.0f};
    }
    if (!animatedCurve && (mAlignFlags & 0x80)) {
        float sign = 1.0f;
        if ((mAlignFlags & 0x1) && (drawRandomU32(mRandomB) & 1))
            sign = -1.0f;
        float s[3];
        for (int k = 0; k < 3; ++k)
            s[k] = (spinRanges.pair[k][0] + drawRandomF32(mRandomB) * spinRanges.pair[k][1]) * sign;
        outSpin = {s[0], s[1], s[2], 0.0f};
        p.attrFlags |= kAttrSpin;
    }
    if (placementWord & (1u << 11)) {
        KxVector3 turn;
        travelAngles(turn, p);
        angles = angles + KxVector4(turn, 0.0f);
    }
    if (particleFlagWord & kMirrored) {
        angles.y = -angles.y;
        angles.z = -angles.z;
        if (p.attrFlags & kAttrSpin) {
            outSpin.y = -outSpin.y;
            outSpin.z = -outSpin.z;
        }
    }
    outAngles = {angles.x, angles.y, angles.z, 0.0f};
    outSpin.w = 0.0f;
}

void cParticleGenerator::drawRotation(Particle& p, const RangeSet& angleRanges, const RangeSet& spinRanges,
                                      uint32_t curveOffset)
{
    RotationFields& rot = fieldAt<RotationFields>(p, sizeof(Particle));
    // The particle's own form keeps its curve even when the ranges are
    // forced for the other draws.
    const uint32_t saved = randomMode;
    randomMode &= ~kRandomNoCurves;
    KxVector4 angles;
    drawRotationTo(p, angles, rot.rotSpin, angleRanges, spinRanges, curveOffset);
    randomMode = saved;
    rot.rotAngles[0] = rot.rotAngles[1] = angles;
}

void cParticleGenerator::drawVector(Particle& p, KxVector4& value, KxVector4& rate, const RangeSet& valueRanges,
                                    const RangeSet& rateRanges, uint32_t curveOffset)
{
    ParamCurve curve;
    if (curveAt(mBodyOffset, curveOffset, kTripleKeySize, curve)) {
        KxVector3 seed;
        seed.z = drawRandomF32(mRandomB);
        seed.y = drawRandomF32(mRandomB);
        seed.x = drawRandomF32(mRandomB);
        evalParamCurveVec(value, curve, getCurveTime(curve.header, p.age), seed);
        value.w = 0.0f;
        if (animated(curve)) {
            rate = KxVector4(seed, 0.0f);
            p.attrFlags |= kAttrVectorCurve;
            return;
        }
    } else {
        float v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = valueRanges.pair[k][0] + drawRandomF32(mRandomB) * valueRanges.pair[k][1];
        value = {v[0], v[1], v[2], 0.0f};
    }
    float r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = rateRanges.pair[k][0] + drawRandomF32(mRandomB) * rateRanges.pair[k][1];
    rate = {r[0], r[1], r[2], 0.0f};
}

// ---- Services ----

void cParticleGenerator::pickPattern(Particle& p)
{
    if (patternCount == 0) {
        p.pattern = patternBase;
        return;
    }
    p.pattern = uint8_t(patternBase + drawRandomU32(mRandomB) % patternCount);
}

bool cParticleGenerator::setAnimFrame(PatternAnimBlock& anim, float x)
{
    anim.frame = x;
    const float n = float(anim.frameCount);
    if (anim.flags & 0x2) {
        // Floored, so that a frame several counts out still lands inside.
        anim.frame = n > 0.0f ? x - std::floor(x / n) * n : 0.0f;
        if (anim.frame >= n)
            anim.frame = 0.0f;
        return true;
    }
    if (x < 0.0f) {
        anim.frame = 0.0f;
        return !(anim.flags & 0x8);
    }
    if (x >= n) {
        anim.frame = float(anim.lastFrame) + kBelowNextFrame;
        return !(anim.flags & 0x8);
    }
    return true;
}

bool cParticleGenerator::advancePatternAnim(Particle& p, PatternAnimBlock& anim, float seed)
{
    if (p.frameFlags & 0x4) {
        p.attrFlags &= ~kAttrPatternCurve;
        anim.flags &= uint16_t(~0x1u);
    }
    ParamCurve curve;
    if ((p.attrFlags & kAttrPatternCurve) && curveAt(mBodyOffset, bodyU16(kBodyPatternCurve), kScalarKeySize, curve)) {
        const float v = evalParamCurve(curve, getCurveTime(curve.header, p.age), seed);
        if (bodyU32(kBodyPatternOptions) & kPatternCurveGivesRate)
            anim.step = std::max(v, 0.0f);
        else
            return setAnimFrame(anim, std::clamp(v, 0.0f, bodyF32(kBodyPatternMax)));
    }
    return stepPatternFrame(anim);
}

void cParticleGenerator::updateLevel(Particle& p)
{
    ParamCurve curve;
    if ((p.attrFlags & kAttrLevelCurve) && curveAt(mBodyOffset, bodyU16(kBodyLevelCurve), kScalarKeySize, curve))
        p.level = std::clamp(evalParamCurve(curve, getCurveTime(curve.header, p.age), p.levelSeed), 0.0f, kLevelMax);
    p.levelFixed[p.current()] = levelToFixed(p.level);
}

bool cParticleGenerator::updateSizeAttr(Particle& p, float minSize)
{
    ParamCurve curve;
    if (p.attrFlags & kAttrSizeCurve) {
        if (curveAt(mBodyOffset, bodyU16(kBodySizeCurve), kScalarKeySize, curve))
            p.size[p.current()] =
                std::max(minSize, evalParamCurve(curve, getCurveTime(curve.header, p.age), p.sizeRate));
        return true;
    }
    if (!(p.attrFlags & kAttrSizeDelta))
        return true;
    float v = p.size[p.previous()] + p.sizeRate;
    p.sizeRate *= bodyF32(kBodySizeDamping);
    bool alive = true;
    if (v < minSize) {
        v = minSize;
        alive = false;
    }
    p.size[p.current()] = v;
    return alive;
}

void cParticleGenerator::updateVectorAttr(Particle& p, KxVector4& curSlot, const KxVector4& prevSlot,
                                          KxVector4& rateOrSeed, uint32_t curveOffset, float damping)
{
    if (p.frameFlags & 0x8) {
        p.attrFlags &= ~(kAttrRotationCurve | kAttrSpin);
        curSlot = KxVector4(prevSlot.getVector3(), 0.0f);
    }
    ParamCurve curve;
    if (p.attrFlags & kAttrRotationCurve) {
        if (curveAt(mBodyOffset, curveOffset, kTripleKeySize, curve)) {
            evalParamCurveVec(curSlot, curve, getCurveTime(curve.header, p.age), rateOrSeed.getVector3());
            if (particleFlagWord & kMirrored) {
                curSlot.y = -curSlot.y;
                curSlot.z = -curSlot.z;
            }
            curSlot.w = 0.0f;
        }
    } else if (p.attrFlags & kAttrSpin) {
        curSlot = KxVector4((prevSlot + rateOrSeed).getVector3(), 0.0f);
        const ParticleMotion* m = motionOf(p);
        const float d = (p.frameFlags & 0x2000) && m ? damping * m->bounceFactor : damping;
        rateOrSeed = KxVector4((rateOrSeed * d).getVector3(), 0.0f);
    }
}

void cParticleGenerator::updateRotation(Particle& p, uint32_t curveOffset, float damping)
{
    RotationFields& rot = fieldAt<RotationFields>(p, sizeof(Particle));
    updateVectorAttr(p, rot.rotAngles[p.current()], rot.rotAngles[p.previous()], rot.rotSpin, curveOffset, damping);
}

void cParticleGenerator::updateScrollPair(Particle& p, const ScrollSource& source, uint32_t recordOffset)
{
    ScrollRecord& r = fieldAt<ScrollRecord>(p, recordOffset);
    const uint32_t cur = p.current();
    const uint32_t prev = p.previous();
    for (int c = 0; c < 2; ++c) {
        const uint32_t curveBit = c ? kAttrExtentYCurve : kAttrExtentXCurve;
        const uint32_t deltaBit = c ? kAttrExtentY : kAttrExtentX;
        bool wrap = false;
        ParamCurve curve;
        if (p.attrFlags & curveBit) {
            if (curveAt(mBodyOffset, source.curve[c], kScalarKeySize, curve)) {
                const float v = evalParamCurve(curve, getCurveTime(curve.header, p.age), r.scrollRate[c]);
                wrap = source.mode[c] != 0;
                r.scroll[cur][c] = wrap ? r.scroll[prev][c] + v : v;
            }
        } else if (p.attrFlags & deltaBit) {
            r.scroll[cur][c] = r.scroll[prev][c] + r.scrollRate[c];
            r.scrollRate[c] *= r.damping;
            wrap = true;
        }
        if (!wrap)
            continue;
        // Both slots move together so that their difference stays.
        if (r.scroll[0][c] > 2.0f && r.scroll[1][c] > 2.0f) {
            r.scroll[0][c] -= 2.0f;
            r.scroll[1][c] -= 2.0f;
        } else if (r.scroll[0][c] < -2.0f && r.scroll[1][c] < -2.0f) {
            r.scroll[0][c] += 2.0f;
            r.scroll[1][c] += 2.0f;
        }
    }
}

void cParticleGenerator::refreshParticleAxes()
{
    if (!extraStride || !mpJoint)
        return;
    const KxMatrix44& m = mpJoint->mMatrix;
    for (Particle* p = liveHead; p; p = p->next) {
        KxVector4* axis = static_cast<KxVector4*>(extraOf(*p));
        const KxVector4& l = axis[0];
        const KxVector4 turned = m.getRow(0) * l.x + m.getRow(1) * l.y + m.getRow(2) * l.z;
        axis[1 + p->current()] = KxVector4(turned.getVector3(), 0.0f);
    }
}
