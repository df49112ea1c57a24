#pragma once
#include <cstdint>
#include <vector>

#include "tests/engine/sound/sound_file_builder.h"

// Writers of the reverb ("REVR") and EQ ("EQUR") preset files for tests, at
// the offsets the format gives.

struct TestReverbPreset {
    uint32_t id = 0;
    float outputLevel = 0.0f;
    int32_t room = -1000, roomHF = -100;
    float decayTime = 1.5f, decayHFRatio = 0.8f;
    int32_t reflections = -2000;
    float reflectionsDelay = 0.01f;
    int32_t reverb = -500;
    float reverbDelay = 0.03f, diffusion = 90.0f, density = 80.0f, hfReference = 4000.0f;
    float earlyReflectionScaler = 50.0f, lfReference = 250.0f, roomLF = -100.0f;
};

struct TestEqPreset {
    uint32_t id = 0;
    uint32_t category = 0;
    uint32_t enable = 0xF;
    uint32_t lowType = 0, highType = 0;
    float band[12] = {100.0f,  0.0f, 0.707107f, 400.0f,  0.0f, 0.707107f,
                      1000.0f, 0.0f, 0.707107f, 4000.0f, 0.0f, 0.707107f};
};

inline SoundFileBuilder presetHeader(const char* magic, uint32_t count, uint8_t version = 1)
{
    SoundFileBuilder b;
    b.tag(magic).u8(version).u8(0xAB).u16(count).u32(0x12345678);
    return b;
}

inline std::vector<uint8_t> reverbFile(const std::vector<TestReverbPreset>& presets)
{
    SoundFileBuilder b = presetHeader("REVR", uint32_t(presets.size()));
    for (const TestReverbPreset& p : presets) {
        b.u32(p.id).f32(p.outputLevel).u32(uint32_t(p.room)).u32(uint32_t(p.roomHF)).f32(p.decayTime);
        b.f32(p.decayHFRatio).u32(uint32_t(p.reflections)).f32(p.reflectionsDelay).u32(uint32_t(p.reverb));
        b.f32(p.reverbDelay).f32(p.diffusion).f32(p.density).f32(p.hfReference).f32(p.earlyReflectionScaler);
        b.f32(p.lfReference).f32(p.roomLF);
    }
    return b.bytes();
}

inline std::vector<uint8_t> eqFile(const std::vector<TestEqPreset>& presets)
{
    SoundFileBuilder b = presetHeader("EQUR", uint32_t(presets.size()));
    for (const TestEqPreset& p : presets) {
        b.u32(p.id).u32(p.category).u32(p.enable).u32(p.lowType).u32(p.highType);
        for (float v : p.band)
            b.f32(v);
    }
    return b.bytes();
}

// A preset table loaded from the bytes; ok tells whether the load worked.
template <class Table>
struct LoadedPresets {
    explicit LoadedPresets(const std::vector<uint8_t>& bytes)
    {
        SoundTestStream stream(bytes);
        ok = table.load(stream.get());
    }
    Table table;
    bool ok = false;
};
