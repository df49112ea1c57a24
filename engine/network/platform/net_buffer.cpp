#include "engine/network/platform/net_buffer.h"

#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_unique_id.h"

void KxNetBuffer::registerProperties(KxPropertyList* list)
{
    KxNetObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mBufferSize", mBufferSize));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mDataLength", mDataLength));
}

void KxNetBuffer::attach(uint8_t* buffer, uint32_t capacity)
{
    mpBuffer = buffer;
    mBufferSize = buffer ? capacity : 0;
    mDataLength = 0;
    clear();
}

void KxNetBuffer::clear()
{
    if (mpBuffer && mBufferSize)
        std::memset(mpBuffer, 0, mBufferSize);
}

void KxNetBuffer::attachFilled(uint8_t* buffer, uint32_t size)
{
    mpBuffer = buffer;
    mBufferSize = buffer ? size : 0;
    mDataLength = mBufferSize;
}

int32_t KxNetBuffer::copyOut(uint8_t* destination, uint32_t size) const
{
    if (!mpBuffer || !destination || size < mDataLength)
        return -1;
    if (mDataLength == 0)
        return 0;
    std::memcpy(destination, mpBuffer, mDataLength);
    return int32_t(mDataLength);
}

int32_t KxNetBuffer::set(const uint8_t* source, uint32_t n)
{
    if (!mpBuffer || !source || n > mBufferSize)
        return -1;
    if (n == 0)
        return 0;
    std::memmove(mpBuffer, source, n);
    mDataLength = n;
    return int32_t(n);
}

int32_t KxNetBuffer::copyFrom(const KxNetBuffer& other)
{
    if (!other.mpBuffer)
        return -1;
    return set(other.mpBuffer, other.mDataLength);
}

bool KxNetBuffer::equals(const KxNetBuffer& other) const
{
    if (!mpBuffer || !other.mpBuffer)
        return false;
    return mDataLength == other.mDataLength && std::memcmp(mpBuffer, other.mpBuffer, mDataLength) == 0;
}

void KxNetBuffer::xorAccumulate(uint8_t seed, uint32_t offset, uint32_t n)
{
    if (!mpBuffer || offset > mBufferSize || n > mBufferSize - offset)
        return;
    uint8_t b = seed;
    for (uint32_t i = offset; i < offset + n; ++i) {
        b ^= mpBuffer[i];
        mpBuffer[i] = b;
    }
}

void KxNetBuffer::xorDifference(uint8_t seed, uint32_t offset, uint32_t n)
{
    if (!mpBuffer || offset > mBufferSize || n > mBufferSize - offset)
        return;
    uint8_t b = seed;
    for (uint32_t i = offset; i < offset + n; ++i) {
        const uint8_t x = mpBuffer[i];
        mpBuffer[i] = b ^ x;
        b = x;
    }
}

uint16_t KxNetBuffer::crc16(uint32_t n) const
{
    uint16_t crc = 0xFFFF;
    if (!mpBuffer)
        return crc;
    const uint32_t count = n < mBufferSize ? n : mBufferSize;
    for (uint32_t i = 0; i < count; ++i) {
        crc ^= uint16_t(mpBuffer[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

bool KxNetBuffer::take(uint8_t* out, uint32_t n)
{
    if (!mpBuffer || mDataLength < n)
        return false;
    if (out && n)
        std::memcpy(out, mpBuffer, n);
    std::memmove(mpBuffer, mpBuffer + n, mDataLength - n);
    mDataLength -= n;
    return true;
}

bool KxNetBuffer::append(const uint8_t* bytes, uint32_t n)
{
    if (!mpBuffer || mDataLength > mBufferSize || n > mBufferSize - mDataLength)
        return false;
    if (n)
        std::memcpy(mpBuffer + mDataLength, bytes, n);
    mDataLength += n;
    return true;
}

namespace {

uint64_t bigEndian(const uint8_t* p, uint32_t n)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

void toBigEndian(uint64_t v, uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        p[i] = uint8_t(v >> (8 * (n - 1 - i)));
}

} // namespace

bool KxNetBuffer::readU8(uint8_t& out)
{
    return take(&out, 1);
}

bool KxNetBuffer::readBool()
{
    uint8_t b = 0;
    return take(&b, 1) && b != 0;
}

bool KxNetBuffer::readU16(uint16_t& out)
{
    uint8_t b[2];
    if (!take(b, 2))
        return false;
    out = uint16_t(bigEndian(b, 2));
    return true;
}

uint32_t KxNetBuffer::readU32()
{
    uint32_t value = 0;
    tryReadU32(value);
    return value;
}

bool KxNetBuffer::tryReadU32(uint32_t& out)
{
    uint8_t b[4];
    if (!take(b, 4))
        return false;
    out = uint32_t(bigEndian(b, 4));
    return true;
}

bool KxNetBuffer::readU64(uint64_t& out)
{
    uint8_t b[8];
    if (!take(b, 8))
        return false;
    out = bigEndian(b, 8);
    return true;
}

bool KxNetBuffer::readBlock(Block& block)
{
    uint16_t length = 0;
    if (!readU16(length))
        return false;
    if (length > mDataLength || length > block.mSize) {
        block.mSize = 0;
        return false;
    }
    block.mSize = length;
    return take(block.mpData, length);
}

bool KxNetBuffer::readId(KxNetUniqueId& id)
{
    uint8_t raw[KxNetUniqueId::kSize];
    if (!take(raw, sizeof(raw)))
        return false;
    id.setRaw(raw);
    return true;
}

bool KxNetBuffer::writeU8(uint8_t value)
{
    return append(&value, 1);
}

bool KxNetBuffer::writeBool(bool value)
{
    return writeU8(value ? 1 : 0);
}

bool KxNetBuffer::writeU16(uint16_t value)
{
    uint8_t b[2];
    toBigEndian(value, b, 2);
    return append(b, 2);
}

bool KxNetBuffer::writeU32(uint32_t value)
{
    uint8_t b[4];
    toBigEndian(value, b, 4);
    return append(b, 4);
}

bool KxNetBuffer::writeU64(uint64_t value)
{
    uint8_t b[8];
    toBigEndian(value, b, 8);
    return append(b, 8);
}

bool KxNetBuffer::writeBlock(const Block& block)
{
    if (!mpBuffer || mDataLength > mBufferSize || 2u + block.mSize > mBufferSize - mDataLength)
        return false;
    writeU16(block.mSize);
    if (block.mpData && block.mSize)
        append(block.mpData, block.mSize);
    else
        mDataLength += block.mSize;
    return true;
}

bool KxNetBuffer::writeId(const KxNetUniqueId& id)
{
    return append(id.getRaw(), KxNetUniqueId::kSize);
}
