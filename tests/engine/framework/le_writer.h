#pragma once
#include <cstdint>
#include <cstring>
#include <string>

// Little-endian field writers for the test file writers.
namespace test_le {

inline void put16(std::string& out, uint16_t v)
{
    out.push_back(char(v));
    out.push_back(char(v >> 8));
}

inline void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

inline void putF(std::string& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(out, bits);
}

inline void set32(std::string& out, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (8 * i));
}

} // namespace test_le
