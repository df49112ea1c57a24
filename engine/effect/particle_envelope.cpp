#include "engine/effect/particle_envelope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "engine/effect/effect_random.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/param_curve.h"
#include "engine/effect/particle_generator.h"

namespace {

// Second-record fields.
constexpr uint32_t kFadeIn = 0;
constexpr uint32_t kHold = 4;
constexpr uint32_t kFadeOut = 8;
// Flag word: bit 0 keep-hold, bits 1-15 the hold curve's offset.
constexpr uint32_t kFlagWord = 12;
constexpr uint32_t kHoldCurveMask = 0xFFFE;
constexpr uint32_t kSustain = 14;
constexpr uint32_t kDelay = 16;
constexpr uint32_t kLife = 0;
constexpr uint32_t kValueCurve = 4;
constexpr uint32_t kPeriodicCurve = 0;
constexpr uint32_t kPeriod = 32;
constexpr uint32_t kPeriodicLife = 36;
constexpr uint32_t kCurveDriven = 1u << 28;

uint32_t secondU16(const cParticleManager& m, uint32_t at)
{
    const rEffectList* list = m.getList();
    return m.mSecondOffset && list ? list->readU16(uint64_t(m.mSecondOffset) + at) : 0;
}

uint32_t secondU32(const cParticleManager& m, uint32_t at)
{
    const rEffectList* list = m.getList();
    return m.mSecondOffset && list ? list->readU32(uint64_t(m.mSecondOffset) + at) : 0;
}

// A pair drawn from cursor A; no draw without a spread.
uint16_t drawPair(cParticleManager& m, uint32_t at)
{
    const uint32_t base = secondU16(m, at);
    const uint32_t spread = secondU16(m, at + 2);
    if (spread == 0)
        return uint16_t(base);
    return uint16_t(base + drawRandomU32(m.mRandomA) % (spread + 1));
}

// The effect's life-frame volume: 2 keeps counts, 1 halves, 0 quarters; a
// non-zero count stays at least 1.
uint16_t scaleLife(const cParticleManager& m, uint16_t count)
{
    const uint32_t volume = m.mpOwner ? m.mpOwner->getMode(uBaseEffect::MODE_LIFE_FRAME_VOLUME_SHIFT) : 2;
    if (count == 0 || volume >= 2)
        return count;
    const uint16_t out = uint16_t(count >> (volume == 1 ? 1 : 2));
    return out ? out : 1;
}

bool secondCurve(const cParticleManager& m, uint32_t link, uint32_t keySize, ParamCurve& outCurve)
{
    const rEffectList* list = m.getList();
    if (!m.mSecondOffset || !link || !list)
        return false;
    const std::span<const uint8_t> data(list->getData(), list->getDataSize());
    return readParamCurve(data, m.mSecondOffset + link, keySize, outCurve);
}

bool keepHold(const cParticleManager& m)
{
    return (m.mType & cParticleManager::TYPE_KEEP_HOLD) != 0;
}

// A curve or periodic envelope leaves its hold once the manager stops
// holding or the particle asks to stop: into its fade, or gone without one.
template <class Envelope>
void endHold(const cParticleManager& m, const Particle& p, Envelope& e)
{
    if (keepHold(m) && !(p.frameFlags & kEnvelopeStopBit))
        return;
    if (e.life > 0) {
        e.state = ENVELOPE_FADE_OUT;
        e.counter = e.life;
    } else {
        e.state = ENVELOPE_EXPIRED;
    }
}

// One step of a curve or periodic envelope's fade: the factor falls from 1
// to 0 over its life; true when it ends.
template <class Envelope>
bool stepFadeOut(Envelope& e, float& factor, uint16_t& bits)
{
    if (--e.counter != 0) {
        factor = float(e.counter) / float(e.life);
        bits = kEnvelopeChangedBit;
        return false;
    }
    factor = 0.0f;
    e.state = ENVELOPE_EXPIRED;
    return true;
}

void enterFadeOut(FadeEnvelope& e)
{
    if (e.fadeOut > 0) {
        e.counter = e.fadeOut;
        e.state = ENVELOPE_FADE_OUT;
    } else {
        e.state = ENVELOPE_EXPIRED;
    }
}

// From the delay or the start: fade in, or hold, or fade out.
void beginFade(FadeEnvelope& e)
{
    if (e.fadeIn > 0) {
        e.counter = 0;
        e.state = ENVELOPE_FADE_IN;
        e.value = 1.0f / float(e.fadeIn + 1);
        return;
    }
    e.value = 1.0f;
    if (e.hold > 0) {
        e.state = ENVELOPE_HOLD;
        e.counter = e.hold;
    } else {
        e.state = ENVELOPE_FADE_OUT;
        e.counter = std::max<uint16_t>(e.fadeOut, 1);
    }
}

void readFade(cParticleManager& m, FadeEnvelope& e)
{
    e.fadeIn = drawPair(m, kFadeIn);
    ParamCurve curve;
    if (secondCurve(m, secondU32(m, kFlagWord) & kHoldCurveMask, kIntKeySize, curve)) {
        const uint32_t r = drawRandomU32(m.mRandomA);
        e.hold = uint16_t(std::max(0, evalParamCurveRange(curve, m.getSourceTime(curve.header), r)));
    } else {
        e.hold = drawPair(m, kHold);
    }
    e.fadeOut = drawPair(m, kFadeOut);
    e.fadeIn = scaleLife(m, e.fadeIn);
    e.hold = scaleLife(m, e.hold);
    e.fadeOut = scaleLife(m, e.fadeOut);
    e.sustain = uint16_t(secondU16(m, kSustain));
    e.holdFlags = keepHold(m) ? 1 : 0;
}

bool finishStep(Particle& p, bool expired, uint16_t bits)
{
    if (expired)
        return false;
    p.frameFlags |= bits;
    return true;
}

bool stepFade(cParticleManager& m, Particle& p, FadeEnvelope& e)
{
    if (p.frameFlags & kEnvelopeStopBit)
        e.holdFlags &= uint8_t(~1u);
    const bool held = keepHold(m) && (e.holdFlags & 1);
    const bool endRequested = (m.mFlags & cParticleManager::FLAG_END_REQUEST) != 0;
    uint16_t bits = 0;
    switch (e.state) {
        case ENVELOPE_DELAY:
            if (e.counter-- == 1)
                beginFade(e);
            bits = kEnvelopeChangedBit;
            break;
        case ENVELOPE_FADE_IN:
            ++e.counter;
            if (e.counter < e.fadeIn) {
                e.value = float(e.counter + 1) / float(e.fadeIn + 1);
            } else {
                e.value = 1.0f;
                if (e.hold > 0) {
                    e.counter = e.hold;
                    e.state = ENVELOPE_HOLD;
                } else if (held) {
                    e.counter = 1;
                    e.state = ENVELOPE_HOLD;
                } else {
                    enterFadeOut(e);
                }
            }
            if (endRequested)
                enterFadeOut(e);
            bits = kEnvelopeChangedBit;
            break;
        case ENVELOPE_HOLD:
            if (held) {
                if (e.sustain > 0 && --e.sustain == 0)
                    e.counter = 0;
            } else {
                --e.counter;
            }
            if (e.counter == 0 || endRequested)
                enterFadeOut(e);
            break;
        case ENVELOPE_FADE_OUT:
            if (e.counter-- != 1) {
                e.value = float(e.counter) / float(e.fadeOut);
                bits = kEnvelopeChangedBit;
            } else {
                e.value = 0.0f;
                e.state = ENVELOPE_EXPIRED;
                return false;
            }
            break;
        default:
            return false;
    }
    return finishStep(p, false, bits);
}

} // namespace

uint32_t getEnvelopeSize(uint32_t type)
{
    return cParticleGenerator::getEnvelopeBlockSize(type);
}

int32_t getEnvelopeRemaining(const cParticleManager& m, const void* block)
{
    const uint32_t type = (m.mType >> 12) & 0xF;
    if (!(type == 1 || type == 2 || type == 5 || type == 6))
        return -1;
    const FadeEnvelope& e = *static_cast<const FadeEnvelope*>(block);
    if (keepHold(m) && (e.holdFlags & 1))
        return -1;
    switch (e.state) {
        case ENVELOPE_DELAY:
            return int32_t(e.counter) + e.fadeIn + e.hold + e.fadeOut;
        case ENVELOPE_FADE_IN:
            return int32_t(e.fadeIn) + e.hold + e.fadeOut - e.counter;
        case ENVELOPE_HOLD:
            return int32_t(e.counter) + e.fadeOut;
        case ENVELOPE_FADE_OUT:
            return e.counter;
        default:
            return 0;
    }
}

void initFadeEnvelope(cParticleManager& m, Particle&, FadeEnvelope& e)
{
    readFade(m, e);
    beginFade(e);
}

void initDelayedFadeEnvelope(cParticleManager& m, Particle&, FadeEnvelope& e)
{
    readFade(m, e);
    e.counter = drawPair(m, kDelay);
    if (e.counter == 0)
        e.counter = 1;
    e.state = ENVELOPE_DELAY;
    e.value = 0.0f;
}

bool stepFadeEnvelope(cParticleManager& m, Particle& p, FadeEnvelope& e)
{
    return stepFade(m, p, e);
}

bool stepDelayedFadeEnvelope(cParticleManager& m, Particle& p, FadeEnvelope& e)
{
    return stepFade(m, p, e);
}

void initCurveEnvelope(cParticleManager& m, Particle& p, CurveEnvelope& e)
{
    e.life = scaleLife(m, drawPair(m, kLife));
    e.counter = e.life;
    e.state = ENVELOPE_HOLD;
    ParamCurve curve;
    if (secondCurve(m, secondU32(m, kValueCurve), kScalarKeySize, curve)) {
        e.random = drawRandomF32(m.mRandomA);
        e.value = std::max(0.0f, evalParamCurve(curve, m.getCurveTime(curve.header, p.age), e.random));
        if (!(curve.header & kCurveSampleAtBirthBit))
            p.attrFlags |= kCurveDriven;
    } else {
        e.value = 0.0f;
    }
}

bool stepCurveEnvelope(cParticleManager& m, Particle& p, CurveEnvelope& e)
{
    float a = 1.0f;
    bool expired = false;
    uint16_t bits = 0;
    switch (e.state) {
        case ENVELOPE_HOLD:
            endHold(m, p, e);
            break;
        case ENVELOPE_FADE_OUT:
            expired = stepFadeOut(e, a, bits);
            break;
        default:
            a = 0.0f;
            expired = true;
            break;
    }
    ParamCurve curve;
    if (!secondCurve(m, secondU32(m, kValueCurve), kScalarKeySize, curve)) {
        e.value = 0.0f;
        return false;
    }
    if (p.attrFlags & kCurveDriven) {
        const uint32_t t = m.getCurveTime(curve.header, p.age);
        e.value = std::max(0.0f, evalParamCurve(curve, t, e.random) * a);
        bits |= kEnvelopeChangedBit;
        const uint32_t n = curve.count();
        if (!curve.loops() && n > 0 && t >= curveKeyTime(curve.keys, kScalarKeySize, n - 1) && e.value == 0.0f)
            expired = true;
    }
    return finishStep(p, expired, bits);
}

void initPeriodicEnvelope(cParticleManager& m, Particle&, PeriodicEnvelope& e)
{
    const rEffectList* list = m.getList();
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t bits =
            m.mSecondOffset && list ? list->readU32(uint64_t(m.mSecondOffset) + kPeriodicCurve + 4 * k) : 0;
        e.curve[k] = std::bit_cast<float>(bits);
    }
    e.time = 0;
    e.period = scaleLife(m, drawPair(m, kPeriod));
    e.life = scaleLife(m, drawPair(m, kPeriodicLife));
    e.state = ENVELOPE_HOLD;
    e.counter = e.life;
    e.value = evalFadeKeys(e.curve, 0.0f);
}

bool stepPeriodicEnvelope(cParticleManager& m, Particle& p, PeriodicEnvelope& e)
{
    float a = 1.0f;
    bool expired = false;
    uint16_t bits = 0;
    switch (e.state) {
        case ENVELOPE_HOLD:
            endHold(m, p, e);
            break;
        case ENVELOPE_FADE_OUT:
            expired = stepFadeOut(e, a, bits);
            break;
        case ENVELOPE_EXPIRED:
            a = 0.0f;
            expired = true;
            break;
        default:
            break;
    }
    const bool loops = std::bit_cast<uint32_t>(e.curve[3]) != 0;
    // A looping envelope with period 0 runs as period 1: the time division
    // and the wrap need a period.
    const uint16_t period = loops && e.period == 0 ? 1 : e.period;
    ++e.time;
    e.value = std::max(0.0f, evalFadeKeys(e.curve, float(e.time) / float(period)) * a);
    bits |= kEnvelopeChangedBit;
    if (loops) {
        if (e.time >= period)
            e.time = uint16_t(e.time % period);
    } else if (e.time >= period && e.value == 0.0f) {
        expired = true;
    }
    return finishStep(p, expired, bits);
}

float startEnvelope(cParticleManager& m, Particle& p, void* block)
{
    float* value = static_cast<float*>(block);
    switch ((m.mType >> 12) & 0xF) {
        case 1:
        case 2:
            initFadeEnvelope(m, p, *static_cast<FadeEnvelope*>(block));
            break;
        case 3:
        case 4:
            initCurveEnvelope(m, p, *static_cast<CurveEnvelope*>(block));
            break;
        case 5:
        case 6:
            initDelayedFadeEnvelope(m, p, *static_cast<FadeEnvelope*>(block));
            break;
        case 7:
        case 8:
            initPeriodicEnvelope(m, p, *static_cast<PeriodicEnvelope*>(block));
            break;
        default:
            *value = 1.0f;
            break;
    }
    if (m.mType & cParticleManager::TYPE_SQUARE_ENVELOPE)
        *value *= *value;
    return *value;
}

bool stepEnvelope(cParticleManager& m, Particle& p, void* block)
{
    bool alive = true;
    switch ((m.mType >> 12) & 0xF) {
        case 1:
        case 2:
            alive = stepFadeEnvelope(m, p, *static_cast<FadeEnvelope*>(block));
            break;
        case 3:
        case 4:
            alive = stepCurveEnvelope(m, p, *static_cast<CurveEnvelope*>(block));
            break;
        case 5:
        case 6:
            alive = stepDelayedFadeEnvelope(m, p, *static_cast<FadeEnvelope*>(block));
            break;
        case 7:
        case 8:
            alive = stepPeriodicEnvelope(m, p, *static_cast<PeriodicEnvelope*>(block));
            break;
        default:
            return true;
    }
    if (alive && (m.mType & cParticleManager::TYPE_SQUARE_ENVELOPE)) {
        float* value = static_cast<float*>(block);
        *value *= *value;
    }
    return alive;
}

float evalFadeKeys(const float (&record)[8], float x)
{
    const float* t = record;
    const float* y = record + 4;
    const bool loop = std::bit_cast<uint32_t>(record[3]) != 0;
    if (x <= 0.0f)
        return y[0];
    if (x >= 1.0f)
        return loop ? y[0] : y[3];
    const int s = x <= t[1] ? 0 : x <= t[2] ? 1 : 2;
    static constexpr int kOpen[3][4] = {{-1, 0, 1, 2}, {0, 1, 2, 3}, {1, 2, 3, -1}};
    static constexpr int kLoop[3][4] = {{2, 0, 1, 2}, {0, 1, 2, 0}, {1, 2, 0, 1}};
    const int* k = loop ? kLoop[s] : kOpen[s];
    const int a = k[1];
    const int b = k[2];
    const float ta = t[a];
    const float tb = a == 2 ? 1.0f : t[b];
    const float dab = tb - ta;
    const float ya = y[a];
    const float yb = y[b];
    float ma;
    if (s == 0 && !loop) {
        ma = yb - ya;
    } else {
        const int pi = k[0];
        const float dpa = (a == 0 ? 1.0f : ta) - t[pi];
        ma = (yb - (y[pi] + (ya - y[pi]) * (1.0f - dab / dpa))) * 0.5f;
    }
    float mb;
    if (s == 2 && !loop) {
        mb = yb - ya;
    } else {
        const int ni = k[3];
        const float dbn = b == 2 ? 1.0f - t[2] : t[ni] - t[b];
        mb = ((dab / dbn) * (y[ni] - yb) + yb - ya) * 0.5f;
    }
    const float u = (x - ta) / dab;
    const float v =
        (2.0f * ya - 2.0f * yb + ma + mb) * u * u * u + (3.0f * yb - 3.0f * ya - 2.0f * ma - mb) * u * u + ma * u + ya;
    return std::clamp(v, 0.0f, 1.0f);
}
