#pragma once
#include <cstdint>

// The particle code's two shared random tables, constant program data read
// by every thread: an effect replays its look from its seed because every
// draw is the next entry after a per-owner cursor.
constexpr uint32_t kEffectRandomNum = 4096;
constexpr uint32_t kEffectRandomMask = kEffectRandomNum - 1;
extern const uint32_t kEffectRandomU32[kEffectRandomNum];
// Uniform in [0.000114, 0.999874].
extern const float kEffectRandomF32[kEffectRandomNum];

// A draw: the cursor advances first, then the entry it names is read.
inline uint32_t drawRandomU32(int32_t& cursor)
{
    cursor = int32_t(uint32_t(cursor) + 1);
    return kEffectRandomU32[uint32_t(cursor) & kEffectRandomMask];
}

inline float drawRandomF32(int32_t& cursor)
{
    cursor = int32_t(uint32_t(cursor) + 1);
    return kEffectRandomF32[uint32_t(cursor) & kEffectRandomMask];
}

// base + value mod (spread + 1); base alone for spread 0. The draw is taken
// (the cursor advances) either way.
inline uint32_t pickInRange(int32_t& cursor, uint16_t base, uint16_t spread)
{
    const uint32_t value = drawRandomU32(cursor);
    return spread == 0 ? base : base + value % (uint32_t(spread) + 1);
}
