#include "engine/core/serial/stream_reader.h"

#include <bit>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"

namespace {

// Typed reads need their widest value (a four-float vector) to fit.
constexpr uint32_t kMinBuffer = 16;

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

uint32_t loadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t loadU64(const uint8_t* p)
{
    return uint64_t(loadU32(p)) | uint64_t(loadU32(p + 4)) << 32;
}

} // namespace

KxStreamReader::KxStreamReader(KxStream* stream, uint32_t bufferSize) : mpStream(stream)
{
    const uint32_t size = bufferSize < kMinBuffer ? kMinBuffer : bufferSize;
    if (KxAllocator* allocator = temporaryAllocator())
        mpBuffer = static_cast<uint8_t*>(allocator->allocate(size, 128));
    if (mpBuffer)
        mCapacity = size;
}

KxStreamReader::~KxStreamReader()
{
    sync();
    if (mpBuffer)
        temporaryAllocator()->free(mpBuffer);
}

void* KxStreamReader::operator new(std::size_t size) noexcept
{
    return allocGlobal(static_cast<uint32_t>(size));
}

void KxStreamReader::operator delete(void* p)
{
    freeGlobal(p);
}

uint32_t KxStreamReader::refill()
{
    const uint32_t rest = mFilled - mPosition;
    if (rest && mPosition)
        std::memmove(mpBuffer, mpBuffer + mPosition, rest);
    mPosition = 0;
    mFilled = rest;
    if (!mpStream || rest == mCapacity)
        return 0;
    // The whole free part: a stream that delivers short pieces still fills
    // the buffer over several calls.
    const uint32_t want = mCapacity - rest;
    uint32_t got = mpStream->read(mpBuffer + rest, want);
    if (got > want)
        got = want;
    mFilled += got;
    return got;
}

bool KxStreamReader::fill()
{
    refill();
    return mFilled != 0;
}

bool KxStreamReader::ensure(uint32_t n)
{
    while (mFilled - mPosition < n) {
        if (n > mCapacity || refill() == 0) {
            mPosition = mFilled;
            mbPastEnd = true;
            return false;
        }
    }
    return true;
}

void KxStreamReader::readBytes(void* destination, uint32_t n)
{
    if (ensure(n)) {
        std::memcpy(destination, mpBuffer + mPosition, n);
        mPosition += n;
    } else {
        std::memset(destination, 0, n);
    }
}

uint8_t KxStreamReader::readU8()
{
    uint8_t b = 0;
    readBytes(&b, 1);
    return b;
}

uint16_t KxStreamReader::readU16()
{
    uint8_t b[2];
    readBytes(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t KxStreamReader::readU32()
{
    uint8_t b[4];
    readBytes(b, 4);
    return loadU32(b);
}

uint64_t KxStreamReader::readU64()
{
    uint8_t b[8];
    readBytes(b, 8);
    return loadU64(b);
}

int16_t KxStreamReader::readS16()
{
    return static_cast<int16_t>(readU16());
}

int32_t KxStreamReader::readS32()
{
    return static_cast<int32_t>(readU32());
}

int64_t KxStreamReader::readS64()
{
    return static_cast<int64_t>(readU64());
}

float KxStreamReader::readF32()
{
    return std::bit_cast<float>(readU32());
}

double KxStreamReader::readF64()
{
    return std::bit_cast<double>(readU64());
}

void KxStreamReader::readVector2(KxPropertyValue::Float2& out)
{
    uint8_t b[8];
    readBytes(b, 8);
    out.x = std::bit_cast<float>(loadU32(b));
    out.y = std::bit_cast<float>(loadU32(b + 4));
}

void KxStreamReader::readVector3(KxVector3& out)
{
    uint8_t b[12];
    readBytes(b, 12);
    out.x = std::bit_cast<float>(loadU32(b));
    out.y = std::bit_cast<float>(loadU32(b + 4));
    out.z = std::bit_cast<float>(loadU32(b + 8));
}

void KxStreamReader::readVector4(KxVector4& out)
{
    uint8_t b[16];
    readBytes(b, 16);
    out.x = std::bit_cast<float>(loadU32(b));
    out.y = std::bit_cast<float>(loadU32(b + 4));
    out.z = std::bit_cast<float>(loadU32(b + 8));
    out.w = std::bit_cast<float>(loadU32(b + 12));
}

uint32_t KxStreamReader::read(void* destination, uint32_t n)
{
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    while (done < n) {
        const uint32_t avail = mFilled - mPosition;
        if (avail) {
            const uint32_t take = avail < n - done ? avail : n - done;
            std::memcpy(out + done, mpBuffer + mPosition, take);
            mPosition += take;
            done += take;
            continue;
        }
        const uint32_t left = n - done;
        if (left >= mCapacity && mpStream) {
            // A large block goes straight into the destination.
            uint32_t got = mpStream->read(out + done, left);
            if (got > left)
                got = left;
            if (!got)
                break;
            done += got;
            continue;
        }
        if (refill() == 0)
            break;
    }
    if (done < n)
        mbPastEnd = true;
    return done;
}

uint32_t KxStreamReader::readString(char* destination, uint32_t size)
{
    uint32_t stored = 0;
    for (;;) {
        if (mPosition == mFilled && refill() == 0) {
            mbPastEnd = true;
            break;
        }
        const char c = static_cast<char>(mpBuffer[mPosition++]);
        if (c == 0)
            break;
        if (stored + 1 < size)
            destination[stored++] = c;
    }
    if (size)
        destination[stored] = 0;
    return stored;
}

void KxStreamReader::skip(uint64_t n)
{
    while (n) {
        const uint32_t avail = mFilled - mPosition;
        if (!avail) {
            if (refill() == 0) {
                mbPastEnd = true;
                return;
            }
            continue;
        }
        const uint32_t take = avail < n ? avail : static_cast<uint32_t>(n);
        mPosition += take;
        n -= take;
    }
}

uint32_t KxStreamReader::seek(int32_t offset, uint32_t origin)
{
    uint32_t result = 0;
    if (mpStream) {
        if (origin == KxStream::ORIGIN_CURRENT)
            result =
                mpStream->seek(static_cast<int32_t>(tell() + static_cast<uint32_t>(offset)), KxStream::ORIGIN_BEGIN);
        else
            result = mpStream->seek(offset, origin);
    }
    mPosition = 0;
    mFilled = 0;
    return result;
}

void KxStreamReader::align(uint32_t n)
{
    if (n)
        skip((n - (tell() & (n - 1))) & (n - 1));
}

uint32_t KxStreamReader::tell() const
{
    return mpStream ? mpStream->tell() - (mFilled - mPosition) : 0;
}

void KxStreamReader::sync()
{
    const uint32_t unread = mFilled - mPosition;
    if (unread && mpStream)
        mpStream->seek(-static_cast<int32_t>(unread), KxStream::ORIGIN_CURRENT);
    mPosition = 0;
    mFilled = 0;
}
