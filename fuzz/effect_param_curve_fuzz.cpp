// Evaluates arbitrary bytes as numeric curve records of every family, with
// arbitrary times and random inputs. The record sits at the end of a block of
// its own size, so a read past it is caught by AddressSanitizer.
#include <cstring>
#include <memory>

#include "engine/effect/param_curve.h"
#include "engine/effect/pattern_frame.h"

namespace {

// Input: time u32, three random words, then the record bytes.
constexpr size_t kPrefix = 16;

uint32_t word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float asFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kPrefix)
        return 0;
    const uint32_t time = word(data);
    const uint32_t n[3] = {word(data + 4), word(data + 8), word(data + 12)};
    const size_t recordSize = size - kPrefix;
    std::unique_ptr<uint8_t[]> record(new uint8_t[recordSize]);
    if (recordSize != 0)
        std::memcpy(record.get(), data + kPrefix, recordSize);
    const std::span<const uint8_t> block(record.get(), recordSize);
    const KxVector3 r(asFloat(n[0]), asFloat(n[1]), asFloat(n[2]));

    ParamCurve c;
    if (readParamCurve(block, 0, kScalarKeySize, c))
        evalParamCurve(c, time, r.x);
    KxVector4 v;
    uint32_t status = 0;
    if (readParamCurve(block, 0, kTripleKeySize, c))
        evalParamCurveVec(v, c, time, r, &status);
    CurvePair pair;
    if (readParamCurve(block, 0, kPairKeySize, c))
        evalParamCurve2(pair, c, time, {r.x, r.y});
    if (readParamCurve(block, 0, kIntKeySize, c))
        evalIntCurve(c, time, n[0]);
    if (readParamCurve(block, 0, kAngleKeySize, c))
        evalAngleCurve(v, c, time, {n[0], n[1], n[2]});

    // Key tables handed over with a count that may overstate them.
    if (recordSize >= kCurveHeaderSize) {
        const uint32_t header = word(record.get());
        const std::span<const uint8_t> keys = block.subspan(kCurveHeaderSize);
        const bool loop = (header & kCurveLoopBit) != 0;
        const uint32_t kind = (header >> kCurveKindShift) & kCurveKindMask;
        evalParamKeys(header & kCurveCountMask, keys, loop, kind, time, r.y);
        evalParamKeysVec(v, header & kCurveCountMask, keys, loop, kind, time, r, &status);
        const PatternAnim anim{uint16_t(header), 0, uint16_t(header >> 16), uint16_t(header >> 16)};
        selectPatternFrame(anim, r.x, r.y, r.z);
        gradientWeight(n[0] & 15, n[1] & 0xFF, n[2] & 0xFF, time & 0xFF);
    }
    return 0;
}
