#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/framework/le_writer.h"

// Writes camera list files ("lcm", version 5) for tests and fuzz seeds:
// the header, the cut offsets, then each cut record with constant tracks or
// keyed ones whose keys follow the cut records.
namespace test_lcm {

struct Cut {
    uint32_t frames = 100;
    uint32_t fovType = 0;
    float position[4] = {0, 0, 0, 0};
    float target[4] = {0, 0, 1, 0};
    float rotation[4] = {0, 0, 0, 1};
    float fov = 40.0f;
    // Key-data offsets written into the three vector headers (field 12),
    // their second blocks (field 32) and the scalar header (field 16).
    uint32_t keyData[3] = {};
    uint32_t secondData[3] = {};
    uint32_t fovKeyData = 0;
    // Keyed tracks: a format other than 0 replaces the constant's format,
    // and the key bytes are appended to the file and pointed at.
    struct Keys {
        uint8_t format = 0;
        std::string bytes;
    };
    Keys keys[3];
    Keys fovKeys;
};

constexpr std::size_t kCutSize = 172;

using test_le::put16;
using test_le::put32;
using test_le::putF;
using test_le::set32;

// Offsets inside a cut record: the three vector track headers, the scalar
// one, and the key-data fields of each.
constexpr std::size_t kVectorTrackAt[3] = {44, 80, 116};
constexpr std::size_t kFovTrackAt = 152;
constexpr std::size_t kVectorKeyField = 12;
constexpr std::size_t kScalarKeyField = 16;

inline std::string vectorTrack(const float (&value)[4], uint32_t keyData, uint32_t second, uint8_t format)
{
    std::string t;
    put32(t, format ? format : 1); // format 1: one constant
    put32(t, 1);                   // key count word
    put32(t, 0);
    put32(t, keyData);
    for (float v : value)
        putF(t, v);
    put32(t, second);
    return t;
}

inline std::string cutRecord(const Cut& c)
{
    std::string r(32, '\x5A'); // not read
    put32(r, c.frames);
    put32(r, c.fovType);
    put32(r, 0);
    r += vectorTrack(c.position, c.keyData[0], c.secondData[0], c.keys[0].format);
    r += vectorTrack(c.target, c.keyData[1], c.secondData[1], c.keys[1].format);
    r += vectorTrack(c.rotation, c.keyData[2], c.secondData[2], c.keys[2].format);
    put32(r, c.fovKeys.format ? c.fovKeys.format : 2); // format 2: one constant f32
    put32(r, 1);
    putF(r, c.fov);
    put32(r, 0);
    put32(r, c.fovKeyData);
    return r;
}

// The whole file; a missing cut gets offset 0.
inline std::string file(const std::vector<std::optional<Cut>>& cuts, uint16_t version = 5)
{
    std::string out("LCM\0", 4);
    put16(out, version);
    put16(out, uint16_t(cuts.size()));
    const std::size_t tableAt = out.size();
    out.append(cuts.size() * 4, '\0');
    std::vector<std::size_t> cutAt(cuts.size());
    for (std::size_t n = 0; n < cuts.size(); ++n) {
        if (!cuts[n])
            continue;
        cutAt[n] = out.size();
        set32(out, tableAt + n * 4, uint32_t(out.size()));
        out += cutRecord(*cuts[n]);
    }
    auto appendKeys = [&out](const Cut::Keys& keys, std::size_t field) {
        if (keys.format == 0 || keys.bytes.empty())
            return;
        set32(out, field, uint32_t(out.size()));
        out += keys.bytes;
    };
    for (std::size_t n = 0; n < cuts.size(); ++n) {
        if (!cuts[n])
            continue;
        for (int t = 0; t < 3; ++t)
            appendKeys(cuts[n]->keys[t], cutAt[n] + kVectorTrackAt[t] + kVectorKeyField);
        appendKeys(cuts[n]->fovKeys, cutAt[n] + kFovTrackAt + kScalarKeyField);
    }
    return out;
}

} // namespace test_lcm
