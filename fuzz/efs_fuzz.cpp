// Loads arbitrary bytes as an effect strip ("efs"); when the load succeeds,
// walks every own-space query over every part, vertex and triangle and the
// save must load again to the same bytes. Nothing may read outside the body.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/effect_strip.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 16)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rEffectStrip strip;
    if (!fuzz_round_trip::loaded(strip, bytes)) {
        fuzz_round_trip::require(strip.getParamBuff() == nullptr && strip.getPartsNum() == 0);
        return 0;
    }
    fuzz_round_trip::requireStableSave<rEffectStrip>(strip);
    const KxVector3 scale{1.0f, 2.0f, 3.0f};
    for (uint32_t part = 0; part < strip.getPartsNum(); ++part) {
        const uint32_t vertices = strip.getVertexNum(part);
        for (uint32_t v = 0; v < vertices && v < 256; ++v) {
            const uint32_t next = (v + 1) % vertices, after = (v + 2) % vertices, last = (v + 3) % vertices;
            strip.getLocalVertex(part, v, scale);
            strip.getLocalLinePoint(part, v, next, 0.5f, scale);
            strip.getLocalHermitePoint(part, {v, next, after}, 0.25f, scale);
            strip.getLocalCurvePoint(part, {v, next, after, last}, v % 3, 0.5f, scale);
            strip.getVertex(part, v, scale, nullptr, 0, scale);
        }
        std::vector<KxVector4> points(vertices < 256 ? vertices : 256);
        strip.getPartPoints(part, points, scale, nullptr, 0);
        for (uint32_t t = 0; t < strip.getTriangleNum(part) && t < 256; ++t)
            strip.getLocalTrianglePoint(part, t, 0.2f, 0.3f, 0.5f, scale);
    }
    return 0;
}
