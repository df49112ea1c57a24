#pragma once
#include <cstdint>

namespace nNetwork {

// Writes datagram contents, control messages and remote calls into a
// fixed buffer: bytes, big-endian u16 and u32, bit fields packed from bit
// 0 of a byte upward (a partly filled byte goes out on close) and varints
// of 7 bits per byte, low group first. A write that does not fit is
// skipped and sets the overflow flag.
class BitWriter {
public:
    BitWriter(uint8_t* buffer, uint32_t capacity) : mpBuffer(buffer), mCapacity(capacity) {}

    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);
    void writeBytes(const void* data, uint32_t length);
    // The low count bits of value (count 1-32).
    void writeBits(uint32_t value, uint32_t count);
    void writeVarint(uint32_t value);
    // Writes a partly filled bit byte.
    void close();

    uint32_t getSize() const { return mSize; }
    bool isOverflow() const { return mOverflow; }

private:
    bool fits(uint32_t length);
    void flushBits();

    uint8_t* mpBuffer;
    uint32_t mCapacity;
    uint32_t mSize = 0;
    bool mOverflow = false;
    uint32_t mBits = 0;
    uint32_t mBitCount = 0;
};

// Reads what a BitWriter wrote; a short read sets the error flag and
// yields zeros.
class BitReader {
public:
    BitReader(const uint8_t* data, uint32_t length) : mpData(data), mLength(length) {}

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    // False (the error set, out zeroed) when fewer bytes are left.
    bool readBytes(void* out, uint32_t length);
    bool skip(uint32_t length);
    uint32_t readBits(uint32_t count);
    uint32_t readVarint();

    uint32_t getPosition() const { return mPosition; }
    uint32_t getLeft() const { return mLength - mPosition; }
    // The bytes not read yet (getLeft of them).
    const uint8_t* getCursor() const { return mpData + mPosition; }
    bool isError() const { return mError; }

private:
    const uint8_t* mpData;
    uint32_t mLength;
    uint32_t mPosition = 0;
    bool mError = false;
    uint32_t mBits = 0;
    uint32_t mBitCount = 0;
};

} // namespace nNetwork
