#include "engine/effect/param_curve.h"

#include <cstring>

#include "engine/math/cubic_curve.h"

namespace {

// Offsets of the key fields after the time.
constexpr size_t kKeyFirstField = 4;
constexpr size_t kIntBase = 4;
constexpr size_t kIntRange = 6;

uint32_t readU16(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
}

// The keys of one record or key table: count is cut to the keys held whole,
// so no index below count reads outside the span.
struct Keys {
    uint32_t count;
    std::span<const uint8_t> bytes;
    uint32_t stride;
    bool loop;

    Keys(uint32_t n, std::span<const uint8_t> b, uint32_t s, bool l)
        : count(curveKeysHeld(n, b, s)), bytes(b), stride(s), loop(l)
    {}
    std::span<const uint8_t> key(uint32_t i) const { return bytes.subspan(size_t(i) * stride, stride); }
};

float scalarValue(const Keys& k, uint32_t i, float r)
{
    const size_t at = size_t(i) * k.stride + kKeyFirstField;
    return curveReadF32(k.bytes, at + 4) * r + curveReadF32(k.bytes, at);
}

// Per axis scale x r + base for the first axes of a pair or triple key.
KxVector4 vectorValue(const Keys& k, uint32_t i, const float* r, int axes)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    const size_t at = size_t(i) * k.stride + kKeyFirstField;
    for (int a = 0; a < axes; ++a)
        v[a] = curveReadF32(k.bytes, at + 8 * a + 4) * r[a] + curveReadF32(k.bytes, at + 8 * a);
    return KxVector4(v[0], v[1], v[2], 0.0f);
}

// Linear blends: scalar and integer curves as a(1 - x) + bx, the vector
// families as a + (b - a)x.
float blend(float a, float b, float x)
{
    return a * (1.0f - x) + b * x;
}
KxVector4 blend(const KxVector4& a, const KxVector4& b, float x)
{
    return a + (b - a) * x;
}

// Scalar Hermite in its polynomial form A x^3 + B x^2 + m0 x + p0.
float hermite(float p0, float p1, float p2, float x)
{
    const float m0 = p1 - p0;
    const float m1 = p2 - p1;
    const float a = 2.0f * p0 - 2.0f * p1 + m0 + m1;
    const float b = 3.0f * p1 - 3.0f * p0 - 2.0f * m0 - m1;
    return ((a * x + b) * x + m0) * x + p0;
}

// Vector Hermite per component in the basis form.
KxVector4 hermite(const KxVector4& p0, const KxVector4& p1, const KxVector4& p2, float x)
{
    const KxVector4 m0 = p1 - p0;
    const KxVector4 m1 = p2 - p1;
    const float x2 = x * x;
    const float x3 = x2 * x;
    return p0 * (2.0f * x3 - 3.0f * x2 + 1.0f) + m0 * (x3 - 2.0f * x2 + x) + p1 * (3.0f * x2 - 2.0f * x3) +
           m1 * (x3 - x2);
}

float fourPoint(const float (&p)[4], float u)
{
    const KxCubicCurve c(KxVector4(p[0], p[1], p[2], p[3]));
    const KxVector4& k = c.c[0];
    return ((k.w * u + k.z) * u + k.y) * u + k.x;
}

KxVector4 fourPoint(const KxVector4 (&p)[4], float u)
{
    KxCubicCurve c;
    c.fit3(KxVector3(p[0].x, p[0].y, p[0].z), KxVector3(p[1].x, p[1].y, p[1].z), KxVector3(p[2].x, p[2].y, p[2].z),
           KxVector3(p[3].x, p[3].y, p[3].z));
    KxVector4 v = ((c.c[3] * u + c.c[2]) * u + c.c[1]) * u + c.c[0];
    v.w = 0.0f;
    return v;
}

// Kind workers of every family: value(i) gives key i's value as a float or
// a vector.
template <class Value>
auto linearKeys(const Keys& k, uint32_t index, float x, Value value)
{
    return blend(value(index), value(curveNextKey(k.count, k.loop, index)), x);
}

template <class Value>
auto hermiteKeys(const Keys& k, uint32_t index, float x, Value value)
{
    const CurveHermiteKeys n = curveHermiteKeys(k.count, k.loop, index);
    if (n.i2 >= k.count)
        return linearKeys(k, index, x, value);
    return hermite(value(index), value(n.i1), value(n.i2), x);
}

template <class Value>
auto lagrangeKeys(const Keys& k, uint32_t index, float x, Value value)
{
    CurveLagrangeKeys w;
    if (!curveLagrangeKeys(k.count, k.loop, index, w))
        return linearKeys(k, index, x, value);
    using V = decltype(value(index));
    const V p[4] = {value(w.k[0]), value(w.k[1]), value(w.k[2]), value(w.k[3])};
    return fourPoint(p, curveLagrangeU(x, w.offset));
}

// The evaluation order every vector family shares; off kinds give zero.
template <class Value>
KxVector4 evalVecKeys(const Keys& k, uint32_t kind, uint32_t time, uint32_t* outStatus, Value value)
{
    CurveKeySearch s;
    findParamKey(s, k.count, k.bytes, k.stride, k.loop, time);
    if (outStatus != nullptr)
        *outStatus = s.status;
    if (k.count == 0)
        return KxVector4();
    if (s.status != kCurveBetweenKeys)
        return value(s.index);
    switch (kind) {
        case kCurveKindLinear:
            return linearKeys(k, s.index, s.fraction, value);
        case kCurveKindHermite:
            return hermiteKeys(k, s.index, s.fraction, value);
        case kCurveKindLagrange:
            return lagrangeKeys(k, s.index, s.fraction, value);
        case kCurveKindStep:
            return value(s.index);
        default:
            return KxVector4();
    }
}

// Value of an integer or angle key: base + n mod (range + 1), unsigned. A
// range of 2^32 - 1 spans every n, which the 32-bit sum cannot divide by.
uint32_t spreadKey(uint32_t base, uint32_t range, uint32_t n)
{
    if (range == 0)
        return base;
    return range == 0xFFFFFFFFu ? base + n : base + n % (range + 1);
}

// Angle key value in angle units, before scaling.
KxVector4 angleValue(const Keys& k, uint32_t i, const CurveAngleInput& n)
{
    const KxVector3 v = evalAngleKey(k.key(i), n);
    return KxVector4(v, 0.0f);
}

KxVector4 scaleAngle(KxVector4 v)
{
    v = v * kCurveAngleScale;
    v.w = 0.0f;
    return v;
}

int32_t truncInt(float v)
{
    // Key values are u16 sums, so results stay far inside the i32 range.
    return int32_t(v);
}

} // namespace

bool curveFitsBlock(std::span<const uint8_t> block, uint32_t offset, uint32_t keySize)
{
    if (size_t(offset) + kCurveHeaderSize > block.size())
        return false;
    const uint32_t count = curveReadU32(block, offset) & kCurveCountMask;
    return size_t(count) * keySize <= block.size() - offset - kCurveHeaderSize;
}

bool readParamCurve(std::span<const uint8_t> block, uint32_t offset, uint32_t keySize, ParamCurve& outCurve)
{
    if (!curveFitsBlock(block, offset, keySize))
        return false;
    outCurve.header = curveReadU32(block, offset);
    outCurve.keys = block.subspan(size_t(offset) + kCurveHeaderSize, size_t(outCurve.count()) * keySize);
    return true;
}

void findParamKey(CurveKeySearch& outSearch, uint32_t count, std::span<const uint8_t> keys, uint32_t stride, bool loop,
                  uint32_t time)
{
    findCurveKey(outSearch, count, keys, stride, loop, time, false);
}

void findCurveKey(CurveKeySearch& outSearch, uint32_t count, std::span<const uint8_t> keys, uint32_t stride, bool loop,
                  uint32_t time, bool byteFraction)
{
    count = curveKeysHeld(count, keys, stride);
    outSearch = CurveKeySearch();
    outSearch.count = count;
    outSearch.loop = loop;
    if (count < 2)
        return;
    const uint32_t first = curveKeyTime(keys, stride, 0);
    const uint32_t last = curveKeyTime(keys, stride, count - 1);
    // A loop without a span cannot wrap: it is searched as a plain curve.
    if (loop && first != last) {
        const uint32_t span = last - first;
        if (time < first)
            time = last - (first - time) % span;
        else if (time > last)
            time = first + (time - last) % span;
        // The closing key stands for key 0, also when a wrapped time lands on
        // either end: every period then gives the same value there.
        if (time == first || time == last)
            return;
    } else {
        if (time <= first)
            return;
        if (time >= last) {
            outSearch.index = count - 1;
            outSearch.status = kCurveAfterLast;
            return;
        }
    }
    uint32_t i = 1;
    for (; i < count; ++i) {
        const uint32_t at = curveKeyTime(keys, stride, i);
        if (time == at) {
            outSearch.index = i;
            outSearch.status = kCurveOnKey;
            return;
        }
        if (time < at)
            break;
    }
    // Times that do not increase can leave the time past every key.
    if (i == count) {
        outSearch.index = count - 1;
        outSearch.status = kCurveAfterLast;
        return;
    }
    const uint32_t before = curveKeyTime(keys, stride, i - 1);
    const uint32_t after = curveKeyTime(keys, stride, i);
    outSearch.index = i - 1;
    // Keys out of order (a loop ending before it starts, equal times) can
    // leave the time outside the pair: the key's own value, no division.
    if (time <= before) {
        outSearch.status = kCurveOnKey;
        return;
    }
    outSearch.status = kCurveBetweenKeys;
    if (byteFraction)
        outSearch.fraction8 = uint32_t((time - before) * 256u) / (after - before);
    else
        outSearch.fraction = float(time - before) / float(after - before);
}

CurveHermiteKeys curveHermiteKeys(uint32_t count, bool loop, uint32_t index)
{
    if (!loop)
        return {index + 1, index + 2};
    const uint32_t i1 = index + 2 < count ? index + 1 : 0;
    const uint32_t i2 = i1 + 2 < count ? i1 + 1 : 0;
    return {i1, i2};
}

bool curveLagrangeKeys(uint32_t count, bool loop, uint32_t index, CurveLagrangeKeys& outKeys)
{
    constexpr float kThird = 0.33333334f;
    if (loop) {
        if (count < 3)
            return false;
        if (index == 0)
            outKeys = {{count - 2, 0, 1, 2}, kThird};
        else if (index == count - 3)
            outKeys = {{index - 1, index, index + 1, 0}, kThird};
        else if (index == count - 2)
            outKeys = {{index - 1, index, 0, 1}, kThird};
        else
            outKeys = {{index - 1, index, index + 1, index + 2}, kThird};
        return true;
    }
    if (count < 4)
        return false;
    if (index == 0)
        outKeys = {{0, 1, 2, 3}, 0.0f};
    else if (index == count - 2)
        outKeys = {{index - 2, index - 1, index, index + 1}, 0.6666667f};
    else
        outKeys = {{index - 1, index, index + 1, index + 2}, kThird};
    return true;
}

float curveLagrangeU(float fraction, float offset)
{
    return (fraction * 0.33333334f + offset) * 3.0f;
}

float evalParamLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, float r, uint32_t index, float x)
{
    const Keys k(count, keys, kScalarKeySize, loop);
    return linearKeys(k, index, x, [&](uint32_t i) { return scalarValue(k, i, r); });
}

float evalParamHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, float r, uint32_t index, float x)
{
    const Keys k(count, keys, kScalarKeySize, loop);
    return hermiteKeys(k, index, x, [&](uint32_t i) { return scalarValue(k, i, r); });
}

float evalParamLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, float r, uint32_t index, float x)
{
    const Keys k(count, keys, kScalarKeySize, loop);
    return lagrangeKeys(k, index, x, [&](uint32_t i) { return scalarValue(k, i, r); });
}

float evalParamKeys(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t kind, uint32_t time, float r)
{
    const Keys k(count, keys, kScalarKeySize, loop);
    if (k.count == 0)
        return 0.0f;
    CurveKeySearch s;
    findParamKey(s, k.count, keys, kScalarKeySize, loop, time);
    if (s.status != kCurveBetweenKeys)
        return scalarValue(k, s.index, r);
    switch (kind) {
        case kCurveKindLinear:
            return evalParamLinear(k.count, keys, loop, r, s.index, s.fraction);
        case kCurveKindHermite:
            return evalParamHermite(k.count, keys, loop, r, s.index, s.fraction);
        case kCurveKindLagrange:
            return evalParamLagrange(k.count, keys, loop, r, s.index, s.fraction);
        case kCurveKindStep:
            return scalarValue(k, s.index, r);
        default:
            return 0.0f;
    }
}

float evalParamCurve(const ParamCurve& curve, uint32_t time, float r)
{
    return evalParamKeys(curve.count(), curve.keys, curve.loops(), curve.kind(), time, r);
}

KxVector4& evalParamKeysVec(KxVector4& out, uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t kind,
                            uint32_t time, const KxVector3& r, uint32_t* outStatus)
{
    const Keys k(count, keys, kTripleKeySize, loop);
    const float rr[3] = {r.x, r.y, r.z};
    out = evalVecKeys(k, kind, time, outStatus, [&](uint32_t i) { return vectorValue(k, i, rr, 3); });
    return out;
}

KxVector4& evalParamCurveVec(KxVector4& out, const ParamCurve& curve, uint32_t time, const KxVector3& r,
                             uint32_t* outStatus)
{
    return evalParamKeysVec(out, curve.count(), curve.keys, curve.loops(), curve.kind(), time, r, outStatus);
}

KxVector4 evalParamHermiteVec(uint32_t count, std::span<const uint8_t> keys, bool loop, const KxVector3& r,
                              uint32_t index, float x)
{
    const Keys k(count, keys, kTripleKeySize, loop);
    const float rr[3] = {r.x, r.y, r.z};
    return hermiteKeys(k, index, x, [&](uint32_t i) { return vectorValue(k, i, rr, 3); });
}

KxVector4 evalParamLagrangeVec(uint32_t count, std::span<const uint8_t> keys, bool loop, const KxVector3& r,
                               uint32_t index, float x)
{
    const Keys k(count, keys, kTripleKeySize, loop);
    const float rr[3] = {r.x, r.y, r.z};
    return lagrangeKeys(k, index, x, [&](uint32_t i) { return vectorValue(k, i, rr, 3); });
}

CurvePair& evalParamCurve2(CurvePair& out, const ParamCurve& curve, uint32_t time, const CurvePair& r)
{
    const Keys k(curve.count(), curve.keys, kPairKeySize, curve.loops());
    const KxVector4 v =
        evalVecKeys(k, curve.kind(), time, nullptr, [&](uint32_t i) { return vectorValue(k, i, r.data(), 2); });
    out = {v.x, v.y};
    return out;
}

CurvePair evalParamHermite2(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurvePair& r,
                            uint32_t index, float x)
{
    const Keys k(count, keys, kPairKeySize, loop);
    const KxVector4 v = hermiteKeys(k, index, x, [&](uint32_t i) { return vectorValue(k, i, r.data(), 2); });
    return {v.x, v.y};
}

CurvePair evalParamLagrange2(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurvePair& r,
                             uint32_t index, float x)
{
    const Keys k(count, keys, kPairKeySize, loop);
    const KxVector4 v = lagrangeKeys(k, index, x, [&](uint32_t i) { return vectorValue(k, i, r.data(), 2); });
    return {v.x, v.y};
}

uint32_t evalIntKey(std::span<const uint8_t> key, uint32_t n)
{
    return spreadKey(readU16(key, kIntBase), readU16(key, kIntRange), n);
}

int32_t evalIntLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t n, uint32_t index, float x)
{
    const Keys k(count, keys, kIntKeySize, loop);
    return truncInt(linearKeys(k, index, x, [&](uint32_t i) { return float(evalIntKey(k.key(i), n)); }));
}

int32_t evalIntHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t n, uint32_t index, float x)
{
    const Keys k(count, keys, kIntKeySize, loop);
    return truncInt(hermiteKeys(k, index, x, [&](uint32_t i) { return float(evalIntKey(k.key(i), n)); }));
}

int32_t evalIntLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t n, uint32_t index, float x)
{
    const Keys k(count, keys, kIntKeySize, loop);
    return truncInt(lagrangeKeys(k, index, x, [&](uint32_t i) { return float(evalIntKey(k.key(i), n)); }));
}

int32_t evalIntCurve(const ParamCurve& curve, uint32_t time, uint32_t n)
{
    const bool loop = curve.loops();
    const Keys k(curve.count(), curve.keys, kIntKeySize, loop);
    if (k.count == 0)
        return 0;
    CurveKeySearch s;
    findParamKey(s, k.count, curve.keys, kIntKeySize, loop, time);
    if (s.status != kCurveBetweenKeys)
        return int32_t(evalIntKey(k.key(s.index), n));
    switch (curve.kind()) {
        case kCurveKindLinear:
            return evalIntLinear(k.count, curve.keys, loop, n, s.index, s.fraction);
        case kCurveKindHermite:
            return evalIntHermite(k.count, curve.keys, loop, n, s.index, s.fraction);
        case kCurveKindLagrange:
            return evalIntLagrange(k.count, curve.keys, loop, n, s.index, s.fraction);
        case kCurveKindStep:
            return int32_t(evalIntKey(k.key(s.index), n));
        default:
            return 0;
    }
}

KxVector3 evalAngleKey(std::span<const uint8_t> key, const CurveAngleInput& n)
{
    float v[3];
    for (size_t a = 0; a < 3; ++a) {
        const size_t at = kKeyFirstField + 8 * a;
        v[a] = float(int32_t(spreadKey(curveReadU32(key, at), curveReadU32(key, at + 4), n[a])));
    }
    return KxVector3(v[0], v[1], v[2]);
}

KxVector4 evalAngleLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurveAngleInput& n,
                          uint32_t index, float x)
{
    const Keys k(count, keys, kAngleKeySize, loop);
    return scaleAngle(linearKeys(k, index, x, [&](uint32_t i) { return angleValue(k, i, n); }));
}

KxVector4 evalAngleHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurveAngleInput& n,
                           uint32_t index, float x)
{
    const Keys k(count, keys, kAngleKeySize, loop);
    return scaleAngle(hermiteKeys(k, index, x, [&](uint32_t i) { return angleValue(k, i, n); }));
}

KxVector4 evalAngleLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurveAngleInput& n,
                            uint32_t index, float x)
{
    const Keys k(count, keys, kAngleKeySize, loop);
    return scaleAngle(lagrangeKeys(k, index, x, [&](uint32_t i) { return angleValue(k, i, n); }));
}

KxVector4& evalAngleCurve(KxVector4& out, const ParamCurve& curve, uint32_t time, const CurveAngleInput& n)
{
    const Keys k(curve.count(), curve.keys, kAngleKeySize, curve.loops());
    out = scaleAngle(evalVecKeys(k, curve.kind(), time, nullptr, [&](uint32_t i) { return angleValue(k, i, n); }));
    return out;
}

uint32_t selectParticleCurveTime(uint32_t header, const CurveTimes& times)
{
    switch ((header >> kCurveTimeSourceShift) & kCurveTimeSourceMask) {
        case 1:
            return times.generatorTime;
        case 2:
        case 3:
            return times.unitTimer;
        case 4:
            return times.frameCounter;
        default:
            return times.particleAge;
    }
}

uint32_t selectElementCurveTime(uint32_t header, const CurveTimes& times)
{
    switch ((header >> kCurveTimeSourceShift) & kCurveTimeSourceMask) {
        case 2:
        case 3:
            return times.unitTimer;
        case 4:
            return times.frameCounter;
        default:
            return times.generatorTime;
    }
}
