#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/engine/framework/le_writer.h"

// Writes camera list files ("lcm", version 5) for tests and fuzz seeds:
// the header, the cut offsets, then each cut record with constant tracks.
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
};

constexpr std::size_t kCutSize = 172;

using test_le::put16;
using test_le::put32;
using test_le::putF;
using test_le::set32;

inline std::string vectorTrack(const float (&value)[4], uint32_t keyData, uint32_t second)
{
    std::string t;
    put32(t, 1); // format 1: one constant
    put32(t, 1); // key count word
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
    r += vectorTrack(c.position, c.keyData[0], c.secondData[0]);
    r += vectorTrack(c.target, c.keyData[1], c.secondData[1]);
    r += vectorTrack(c.rotation, c.keyData[2], c.secondData[2]);
    put32(r, 2); // format 2: one constant f32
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
    for (std::size_t n = 0; n < cuts.size(); ++n) {
        if (!cuts[n])
            continue;
        set32(out, tableAt + n * 4, uint32_t(out.size()));
        out += cutRecord(*cuts[n]);
    }
    return out;
}

} // namespace test_lcm
