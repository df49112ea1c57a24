#pragma once

#include <bit>
#include <cstdint>

// 4096 single-precision sines of a full turn, entry i = sin(2πi/4096), filled
// once during static initialisation and read-only afterwards. Effects,
// particles and signal generators read it instead of calling sin.
inline constexpr uint32_t kSinTableSize = 4096;
extern float sinTable[kSinTableSize];

// Fills sinTable; static initialisation calls it, so nobody else needs to.
void initSinTable();

// The nearest integer to steps, taken modulo 4096. Adding 1.5·2^23 leaves the
// rounded integer in the low mantissa bits; exact for |steps| below 2^22,
// negative values included, so no prior wrapping is needed.
inline uint32_t nearestSinTableIndex(float steps)
{
    const float shifted = steps + 12582912.0f;
    return std::bit_cast<uint32_t>(shifted) & (kSinTableSize - 1);
}

// Table index of an angle in radians (4096 / 2π = 651.898621 steps per radian).
inline uint32_t sinTableIndex(float angle)
{
    return nearestSinTableIndex(angle * 651.898621f);
}

inline float sinTableSin(float angle)
{
    return sinTable[sinTableIndex(angle)];
}
inline float sinTableCos(float angle)
{
    return sinTable[(sinTableIndex(angle) + kSinTableSize / 4) & (kSinTableSize - 1)];
}
