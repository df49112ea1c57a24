#pragma once
#include <cstdint>

// Byte swaps between host order (little-endian here) and the big-endian
// order of every network format.
constexpr uint16_t swapBytes16(uint16_t v)
{
    return uint16_t(v << 8 | v >> 8);
}

constexpr uint32_t swapBytes32(uint32_t v)
{
    return v << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24;
}

constexpr uint64_t swapBytes64(uint64_t v)
{
    return uint64_t(swapBytes32(uint32_t(v))) << 32 | swapBytes32(uint32_t(v >> 32));
}
