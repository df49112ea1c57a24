#pragma once
#include <cstdint>
#include <span>
#include <vector>

class KxStream;

namespace nDraw {

// A loaded file read as little-endian words. Every read is checked against
// the end: a read that does not fit answers 0, so readers check `contains`
// first wherever 0 is a valid value.
class FileView {
public:
    explicit FileView(std::span<const uint8_t> bytes) : mBytes(bytes) {}

    uint32_t size() const { return uint32_t(mBytes.size()); }
    bool contains(uint64_t at, uint64_t bytes) const { return at <= mBytes.size() && bytes <= mBytes.size() - at; }
    uint8_t u8(uint64_t at) const { return contains(at, 1) ? mBytes[at] : 0; }
    uint16_t u16(uint64_t at) const { return contains(at, 2) ? uint16_t(mBytes[at] | mBytes[at + 1] << 8) : 0; }
    uint32_t u32(uint64_t at) const
    {
        if (!contains(at, 4))
            return 0;
        return uint32_t(mBytes[at]) | uint32_t(mBytes[at + 1]) << 8 | uint32_t(mBytes[at + 2]) << 16 |
               uint32_t(mBytes[at + 3]) << 24;
    }
    std::span<const uint8_t> bytes(uint64_t at, uint64_t count) const
    {
        return contains(at, count) ? mBytes.subspan(at, count) : std::span<const uint8_t>();
    }
    // The zero-terminated text at, or false when it runs past the end.
    bool text(uint64_t at, std::span<const uint8_t>* out) const;

    // The rest of the stream, when it holds at most maxBytes; false on a
    // short read.
    static bool readAll(KxStream* stream, uint32_t maxBytes, std::vector<uint8_t>* out);

private:
    std::span<const uint8_t> mBytes;
};

} // namespace nDraw
