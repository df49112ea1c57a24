#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/framework/le_writer.h"

// Writes vibration files ("vib") for tests and fuzz seeds: the header, the
// list entries, then each entry's pad and camera records.
namespace test_vib {

struct Pad {
    uint32_t flags = 0;
    float nearDistance = 0.0f, farDistance = 0.0f;
    float leftStart = 0.0f, leftEnd = 0.0f;
    uint32_t leftDuration = 0;
    float rightStart = 0.0f, rightEnd = 0.0f;
    uint32_t rightDuration = 0;
};

struct Camera {
    uint32_t flags = 0;
    float nearDistance = 0.0f, farDistance = 0.0f;
    float amplitude[3] = {};
    float targetRatio = 0.0f;
    uint32_t period = 0, duration = 0, fadeOut = 0;
};

struct Entry {
    uint8_t padKind = 0; // a record is written when not 0
    Pad pad;
    uint8_t cameraKind = 0;
    Camera camera;
};

using test_le::put16;
using test_le::put32;
using test_le::putF;
using test_le::set32;

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRecordSize = 44;

inline std::string padRecord(const Pad& p)
{
    std::string r;
    put32(r, p.flags);
    put32(r, 0xAAAAAAAA); // not read
    putF(r, p.nearDistance);
    putF(r, p.farDistance);
    putF(r, p.leftStart);
    putF(r, p.leftEnd);
    put32(r, p.leftDuration);
    put32(r, 0xBBBBBBBB); // not read
    putF(r, p.rightStart);
    putF(r, p.rightEnd);
    put32(r, p.rightDuration);
    return r;
}

inline std::string cameraRecord(const Camera& c)
{
    std::string r;
    put32(r, c.flags);
    put32(r, 0xCCCCCCCC); // not read
    putF(r, c.nearDistance);
    putF(r, c.farDistance);
    for (float a : c.amplitude)
        putF(r, a);
    putF(r, c.targetRatio);
    put32(r, c.period);
    put32(r, c.duration);
    put32(r, c.fadeOut);
    return r;
}

// The whole file; the data block starts at kHeaderSize.
inline std::string file(const std::vector<Entry>& entries, uint16_t fps = 60)
{
    std::string records;
    std::string list;
    const std::size_t listSize = entries.size() * 16;
    for (const Entry& e : entries) {
        uint32_t padWord = e.padKind;
        if (e.padKind) {
            padWord |= uint32_t(listSize + records.size()) << 8;
            records += padRecord(e.pad);
        }
        uint32_t cameraWord = e.cameraKind;
        if (e.cameraKind) {
            cameraWord |= uint32_t(listSize + records.size()) << 8;
            records += cameraRecord(e.camera);
        }
        put32(list, padWord);
        put32(list, cameraWord);
        put32(list, 0x11111111); // not read
        put32(list, 0x22222222);
    }
    std::string out("VIB\0", 4);
    put32(out, 0x20110824);
    put32(out, uint32_t(list.size() + records.size()));
    put16(out, fps);
    put16(out, uint16_t(entries.size()));
    return out + list + records;
}

} // namespace test_vib
