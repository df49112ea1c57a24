#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/framework/resource.h"
#include "tests/engine/sound/sound_file_builder.h"

// One distance curve of a test curve set.
struct TestCurve {
    float maxDistance;
    float zeroValue;
    float maxValue;
    std::vector<std::pair<float, float>> points;
};

// "scsr": header, entries (u16 unused, three i16 curve indices), the curve
// offset table, then the curves in order.
inline SoundFileBuilder buildCurveSet(const std::vector<std::array<int16_t, 3>>& entries,
                                      const std::vector<TestCurve>& curves)
{
    SoundFileBuilder b;
    b.tag("SCSR").u32(2).u32(static_cast<uint32_t>(entries.size())).u32(static_cast<uint32_t>(curves.size()));
    for (const auto& e : entries)
        b.u16(0xABCD).u16(e[0]).u16(e[1]).u16(e[2]);
    const size_t table = b.size();
    b.zeros(curves.size() * 4);
    for (size_t i = 0; i < curves.size(); ++i) {
        b.put32(table + i * 4, static_cast<uint32_t>(b.size()));
        b.u32(static_cast<uint32_t>(curves[i].points.size())).f32(curves[i].maxDistance);
        b.f32(curves[i].zeroValue).f32(curves[i].maxValue);
        for (auto [position, value] : curves[i].points)
            b.f32(position).f32(value);
    }
    return b;
}

struct TestDirectional {
    uint32_t id;
    int32_t curve; // -1: none
};

// "sdsr": header, entries (id, unused, curve offset), curves directly after
// them, then the point lists.
inline SoundFileBuilder buildDirectionalSet(const std::vector<TestDirectional>& entries,
                                            const std::vector<TestCurve>& curves)
{
    SoundFileBuilder b;
    b.tag("SDSR").u32(2).u32(static_cast<uint32_t>(entries.size())).u32(static_cast<uint32_t>(curves.size()));
    const uint32_t curveStart = 16 + 12 * static_cast<uint32_t>(entries.size());
    for (const auto& e : entries)
        b.u32(e.id).u32(0x55).u32(e.curve < 0 ? 0xFFFFFFFF : curveStart + 20 * e.curve);
    std::vector<size_t> pointSlots;
    for (const TestCurve& c : curves) {
        b.u32(static_cast<uint32_t>(c.points.size())).f32(c.zeroValue).f32(c.maxValue).u32(0x77);
        pointSlots.push_back(b.size());
        b.u32(0xFFFFFFFF);
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        if (curves[i].points.empty())
            continue;
        b.put32(pointSlots[i], static_cast<uint32_t>(b.size()));
        for (auto [angle, value] : curves[i].points)
            b.f32(angle).f32(value);
    }
    return b;
}

inline bool loadBytes(cResource& resource, const std::vector<uint8_t>& bytes)
{
    SoundTestStream stream(bytes);
    return resource.load(stream.get());
}
