#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "engine/math/vector.h"

// Keyed curves of effect element data: a header word and a table of keys,
// each with a time, a base and a random spread. Element data comes from
// effect files, so every evaluator stays inside the keys it is handed, even
// for records that break the stored invariants.

// Header word fields.
constexpr uint32_t kCurveCountMask = 0xFFu;
constexpr uint32_t kCurveSingleColorBit = 1u << 9;
constexpr uint32_t kCurveTimeSourceShift = 24;
constexpr uint32_t kCurveTimeSourceMask = 0x7u;
constexpr uint32_t kCurveKindShift = 27;
constexpr uint32_t kCurveKindMask = 0x7u;
constexpr uint32_t kCurveLoopBit = 1u << 30;
constexpr uint32_t kCurveSampleAtBirthBit = 1u << 31;
constexpr uint32_t kCurveHeaderSize = 4;

// Interpolation kinds; 4-7 are all off.
constexpr uint32_t kCurveKindLinear = 0;
constexpr uint32_t kCurveKindHermite = 1;
constexpr uint32_t kCurveKindLagrange = 2;
constexpr uint32_t kCurveKindStep = 3;

// Key sizes of the families.
constexpr uint32_t kScalarKeySize = 12;
constexpr uint32_t kPairKeySize = 20;
constexpr uint32_t kTripleKeySize = 28;
constexpr uint32_t kIntKeySize = 8;
constexpr uint32_t kAngleKeySize = 28;
constexpr uint32_t kColorKeySize = 12;

// Radians per angle unit (4096 a turn).
constexpr float kCurveAngleScale = 0.0015339808f;

// A curve record inside element data: its header and exactly the key bytes
// the header's count asks for.
struct ParamCurve {
    uint32_t header = 0;
    std::span<const uint8_t> keys;

    uint32_t count() const { return header & kCurveCountMask; }
    uint32_t kind() const { return (header >> kCurveKindShift) & kCurveKindMask; }
    bool loops() const { return (header & kCurveLoopBit) != 0; }
    uint32_t timeSource() const { return (header >> kCurveTimeSourceShift) & kCurveTimeSourceMask; }
    bool singleColor() const { return (header & kCurveSingleColorBit) != 0; }
};

// True when a record at offset of block fits it whole: the header plus
// count x keySize bytes.
bool curveFitsBlock(std::span<const uint8_t> block, uint32_t offset, uint32_t keySize);
// Reads the record at offset of block; false when it does not fit.
bool readParamCurve(std::span<const uint8_t> block, uint32_t offset, uint32_t keySize, ParamCurve& outCurve);

// Statuses of a key search.
constexpr uint32_t kCurveBetweenKeys = 0;
constexpr uint32_t kCurveOnKey = 1;
constexpr uint32_t kCurveBeforeFirst = 2;
constexpr uint32_t kCurveAfterLast = 3;

// Where a time falls among the keys. fraction is f32 for the numeric
// families; the colour search keeps it as 0..255 in fraction8.
struct CurveKeySearch {
    uint32_t count = 0;
    uint32_t index = 0;
    bool loop = false;
    uint32_t status = kCurveBeforeFirst;
    float fraction = 0.0f;
    uint32_t fraction8 = 0;
};

// Little-endian fields of a key table.
inline uint32_t curveReadU32(std::span<const uint8_t> keys, size_t at)
{
    return uint32_t(keys[at]) | uint32_t(keys[at + 1]) << 8 | uint32_t(keys[at + 2]) << 16 |
           uint32_t(keys[at + 3]) << 24;
}

inline float curveReadF32(std::span<const uint8_t> keys, size_t at)
{
    const uint32_t bits = curveReadU32(keys, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Keys held by a span: the count is cut to the keys the span holds whole.
inline uint32_t curveKeysHeld(uint32_t count, std::span<const uint8_t> keys, uint32_t stride)
{
    if (stride == 0)
        return 0;
    // Whole records take no division; only a short table is measured.
    if (size_t(count) * stride <= keys.size())
        return count;
    return uint32_t(keys.size() / stride);
}

// Time of key i (the first u32 of the key).
inline uint32_t curveKeyTime(std::span<const uint8_t> keys, uint32_t stride, uint32_t i)
{
    return curveReadU32(keys, size_t(i) * stride);
}

// Key search with an f32 fraction; count is first cut to the keys held.
void findParamKey(CurveKeySearch& outSearch, uint32_t count, std::span<const uint8_t> keys, uint32_t stride, bool loop,
                  uint32_t time);

// The search of both: the fraction as f32, or as 0..255 in fraction8 when
// byteFraction is set (the colour curves).
void findCurveKey(CurveKeySearch& outSearch, uint32_t count, std::span<const uint8_t> keys, uint32_t stride, bool loop,
                  uint32_t time, bool byteFraction);

// Neighbours of a segment; the closing key of a loop stands for key 0.
inline uint32_t curveNextKey(uint32_t count, bool loop, uint32_t index)
{
    return loop && index + 1 == count - 1 ? 0 : index + 1;
}

struct CurveHermiteKeys {
    uint32_t i1;
    uint32_t i2;
};
CurveHermiteKeys curveHermiteKeys(uint32_t count, bool loop, uint32_t index);
// The four keys of a four-point cubic and the u of a fraction in them.
// False when the curve has too few keys for the window (it is then linear).
struct CurveLagrangeKeys {
    uint32_t k[4];
    float offset;
};
bool curveLagrangeKeys(uint32_t count, bool loop, uint32_t index, CurveLagrangeKeys& outKeys);
float curveLagrangeU(float fraction, float offset);

// Scalar curves (random input r: value = scale x r + base).
float evalParamCurve(const ParamCurve& curve, uint32_t time, float r);
float evalParamKeys(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t kind, uint32_t time, float r);
float evalParamLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, float r, uint32_t index, float x);
float evalParamHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, float r, uint32_t index, float x);
float evalParamLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, float r, uint32_t index, float x);

// Triple curves; the result is (x, y, z, 0). outStatus, when given, gets the
// search status (3: the curve has run out).
KxVector4& evalParamCurveVec(KxVector4& out, const ParamCurve& curve, uint32_t time, const KxVector3& r,
                             uint32_t* outStatus = nullptr);
KxVector4& evalParamKeysVec(KxVector4& out, uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t kind,
                            uint32_t time, const KxVector3& r, uint32_t* outStatus = nullptr);
KxVector4 evalParamHermiteVec(uint32_t count, std::span<const uint8_t> keys, bool loop, const KxVector3& r,
                              uint32_t index, float x);
KxVector4 evalParamLagrangeVec(uint32_t count, std::span<const uint8_t> keys, bool loop, const KxVector3& r,
                               uint32_t index, float x);

// Pair curves.
using CurvePair = std::array<float, 2>;
CurvePair& evalParamCurve2(CurvePair& out, const ParamCurve& curve, uint32_t time, const CurvePair& r);
CurvePair evalParamHermite2(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurvePair& r,
                            uint32_t index, float x);
CurvePair evalParamLagrange2(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurvePair& r,
                             uint32_t index, float x);

// Integer curves (u16 base, u16 range; value base + n mod (range + 1)).
uint32_t evalIntKey(std::span<const uint8_t> key, uint32_t n);
int32_t evalIntCurve(const ParamCurve& curve, uint32_t time, uint32_t n);
int32_t evalIntLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t n, uint32_t index, float x);
int32_t evalIntHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t n, uint32_t index, float x);
int32_t evalIntLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, uint32_t n, uint32_t index, float x);
// The particle generators' name for it.
inline int32_t evalParamCurveRange(const ParamCurve& curve, uint32_t time, uint32_t n)
{
    return evalIntCurve(curve, time, n);
}

// Angle triple curves: keys in 4096 units a turn, results in radians.
using CurveAngleInput = std::array<uint32_t, 3>;
KxVector3 evalAngleKey(std::span<const uint8_t> key, const CurveAngleInput& n);
KxVector4& evalAngleCurve(KxVector4& out, const ParamCurve& curve, uint32_t time, const CurveAngleInput& n);
inline KxVector4& evalParamCurveAngles(KxVector4& out, const ParamCurve& curve, uint32_t time, const CurveAngleInput& n)
{
    return evalAngleCurve(out, curve, time, n);
}
KxVector4 evalAngleLinear(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurveAngleInput& n,
                          uint32_t index, float x);
KxVector4 evalAngleHermite(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurveAngleInput& n,
                           uint32_t index, float x);
KxVector4 evalAngleLagrange(uint32_t count, std::span<const uint8_t> keys, bool loop, const CurveAngleInput& n,
                            uint32_t index, float x);

// The times a curve's owner can search it with.
struct CurveTimes {
    uint32_t particleAge = 0;
    uint32_t generatorTime = 0;
    uint32_t unitTimer = 0;
    uint32_t frameCounter = 0;
};
// Time for a per-particle curve of a 2D effect generator.
uint32_t selectParticleCurveTime(uint32_t header, const CurveTimes& times);
// Time for a generator's own curve.
uint32_t selectElementCurveTime(uint32_t header, const CurveTimes& times);
