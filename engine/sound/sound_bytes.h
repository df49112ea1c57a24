#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class KxStream;

// Little-endian access to the loaded blocks of the sound tables. Every
// loader checks ranges with these before it reads, so a record or text that
// would reach past the block never gets read.
namespace nSoundBytes {

inline uint16_t le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline float leF32(const uint8_t* p)
{
    const uint32_t bits = le32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void put32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// count records of size bytes from offset lie within total bytes.
inline bool fits(uint64_t offset, uint64_t count, uint64_t size, uint64_t total)
{
    return offset <= total && count * size <= total - offset;
}

// A zero-terminated text starting at offset ends inside the block; its
// length is stored.
bool textFits(std::span<const uint8_t> block, uint64_t offset, uint32_t* length);

// Reads the whole stream (its size from getSize) through a 4096-byte
// reader; false when it is empty or delivers fewer bytes.
bool readWhole(KxStream* stream, std::vector<uint8_t>& out);

// readWhole, then a block of at least headerSize bytes that starts with the
// magic and the version.
bool readTable(KxStream* stream, uint32_t magic, uint32_t version, uint32_t headerSize, std::vector<uint8_t>& out);

// The index from request number to record position: one more than the
// largest number (numbers of 0xFFFF are not indexed), 0xFFFF in the gaps,
// a later record winning over an earlier one of the same number.
std::vector<uint16_t> buildNumberIndex(std::span<const uint16_t> numbers);
// The position of the number, or -1 past the index or in a gap.
int32_t lookupNumberIndex(std::span<const uint16_t> index, uint32_t number);

} // namespace nSoundBytes
