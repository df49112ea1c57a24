#pragma once
#include <cstdint>
#include <cstring>

// Little-endian field reads from a byte block whose bounds the caller has
// checked.
namespace nLittleEndian {

inline uint16_t read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t read64(const uint8_t* p)
{
    return uint64_t(read32(p)) | (uint64_t(read32(p + 4)) << 32);
}

inline float readF32(const uint8_t* p)
{
    const uint32_t bits = read32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline double readF64(const uint8_t* p)
{
    const uint64_t bits = read64(p);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace nLittleEndian
