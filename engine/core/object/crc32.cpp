#include "engine/core/object/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

} // namespace

uint32_t calcCrc32(const char* text, uint32_t start)
{
    uint32_t crc = start;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        crc = (crc >> 8) ^ kTable[(crc ^ *p) & 0xFF];
    return crc;
}

uint32_t calcCrc32(std::span<const uint8_t> bytes, uint32_t start)
{
    uint32_t crc = start;
    for (const uint8_t b : bytes)
        crc = (crc >> 8) ^ kTable[(crc ^ b) & 0xFF];
    return crc;
}
