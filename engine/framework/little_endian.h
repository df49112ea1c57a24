#pragma once
#include <cstdint>
#include <cstring>

// Little-endian field reads and writes on a byte block whose bounds the
// caller has checked.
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

inline void write16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void write32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = uint8_t(v >> (8 * k));
}

inline void writeF32(uint8_t* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    write32(p, bits);
}

} // namespace nLittleEndian
