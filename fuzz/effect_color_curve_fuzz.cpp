// Evaluates arbitrary bytes as colour curve records with arbitrary times and
// blend factors. The record sits at the end of a block of its own size, so a
// read past it is caught by AddressSanitizer.
#include <cstring>
#include <memory>

#include "engine/effect/color_curve.h"

namespace {

// Input: time u32, blend factor i32, then the record bytes.
constexpr size_t kPrefix = 8;

uint32_t word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kPrefix)
        return 0;
    const uint32_t time = word(data);
    const int32_t factor = int32_t(word(data + 4));
    const size_t recordSize = size - kPrefix;
    std::unique_ptr<uint8_t[]> record(new uint8_t[recordSize]);
    if (recordSize != 0)
        std::memcpy(record.get(), data + kPrefix, recordSize);
    const std::span<const uint8_t> block(record.get(), recordSize);

    ParamCurve c;
    uint32_t out = 0;
    if (readParamCurve(block, 0, kColorKeySize, c))
        evalColorCurve(out, c, time, factor);
    if (recordSize >= kCurveHeaderSize) {
        const uint32_t header = word(record.get());
        evalColorKeys(out, header & kCurveCountMask, block.subspan(kCurveHeaderSize), (header & kCurveLoopBit) != 0,
                      (header >> kCurveKindShift) & kCurveKindMask, time, factor);
    }
    return 0;
}
