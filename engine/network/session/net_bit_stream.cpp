#include "engine/network/session/net_bit_stream.h"

#include <cstring>

namespace nNetwork {

namespace {

constexpr uint32_t kVarintBits = 7;
constexpr uint8_t kVarintMore = 0x80;
constexpr uint32_t kVarintMaxBytes = 5;

} // namespace

bool BitWriter::fits(uint32_t length)
{
    if (mOverflow || length > mCapacity - mSize) {
        mOverflow = true;
        return false;
    }
    return true;
}

void BitWriter::flushBits()
{
    if (mBitCount == 0)
        return;
    const uint8_t byte = uint8_t(mBits);
    mBits = mBitCount = 0;
    writeU8(byte);
}

void BitWriter::writeU8(uint8_t value)
{
    if (mBitCount)
        flushBits();
    if (fits(1))
        mpBuffer[mSize++] = value;
}

void BitWriter::writeU16(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    writeBytes(bytes, 2);
}

void BitWriter::writeU32(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    writeBytes(bytes, 4);
}

void BitWriter::writeBytes(const void* data, uint32_t length)
{
    if (mBitCount)
        flushBits();
    if (length && fits(length)) {
        std::memcpy(mpBuffer + mSize, data, length);
        mSize += length;
    }
}

void BitWriter::writeBits(uint32_t value, uint32_t count)
{
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        mBits |= ((value >> i) & 1u) << mBitCount;
        if (++mBitCount == 8) {
            const uint8_t byte = uint8_t(mBits);
            mBits = mBitCount = 0;
            if (fits(1))
                mpBuffer[mSize++] = byte;
        }
    }
}

void BitWriter::writeVarint(uint32_t value)
{
    uint8_t bytes[kVarintMaxBytes];
    uint32_t n = 0;
    do {
        bytes[n] = uint8_t(value & 0x7F);
        value >>= kVarintBits;
        if (value)
            bytes[n] |= kVarintMore;
        ++n;
    } while (value);
    writeBytes(bytes, n);
}

void BitWriter::close()
{
    flushBits();
}

uint8_t BitReader::readU8()
{
    mBitCount = 0;
    if (mPosition >= mLength) {
        mError = true;
        return 0;
    }
    return mpData[mPosition++];
}

uint16_t BitReader::readU16()
{
    uint8_t b[2];
    readBytes(b, 2);
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t BitReader::readU32()
{
    uint8_t b[4];
    readBytes(b, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

bool BitReader::readBytes(void* out, uint32_t length)
{
    mBitCount = 0;
    if (length > mLength - mPosition) {
        mError = true;
        std::memset(out, 0, length);
        return false;
    }
    std::memcpy(out, mpData + mPosition, length);
    mPosition += length;
    return true;
}

bool BitReader::skip(uint32_t length)
{
    mBitCount = 0;
    if (length > mLength - mPosition) {
        mError = true;
        mPosition = mLength;
        return false;
    }
    mPosition += length;
    return true;
}

uint32_t BitReader::readBits(uint32_t count)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        if (mBitCount == 0) {
            if (mPosition >= mLength) {
                mError = true;
                return 0;
            }
            mBits = mpData[mPosition++];
            mBitCount = 8;
        }
        value |= (mBits & 1u) << i;
        mBits >>= 1;
        --mBitCount;
    }
    return value;
}

uint32_t BitReader::readVarint()
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < kVarintMaxBytes; ++i) {
        const uint8_t byte = readU8();
        if (mError)
            return 0;
        value |= uint32_t(byte & 0x7F) << (kVarintBits * i);
        if (!(byte & kVarintMore))
            return value;
    }
    mError = true;
    return 0;
}

} // namespace nNetwork
