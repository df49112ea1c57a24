#include "engine/core/serial/stream_writer.h"

#include <bit>
#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"

namespace {

// Typed writes need their widest value to fit.
constexpr uint32_t kMinBuffer = 16;
constexpr uint32_t kPending = 0x80000000u;
constexpr uint32_t kPositionMask = 0x7FFFFFFFu;

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

void storeU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void storeU64(uint8_t* p, uint64_t v)
{
    storeU32(p, static_cast<uint32_t>(v));
    storeU32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint32_t swapBytes(uint32_t v)
{
    return __builtin_bswap32(v);
}

uint64_t swapBytes(uint64_t v)
{
    return __builtin_bswap64(v);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

KxStreamWriter::KxStreamWriter(KxStream* stream, uint32_t bufferSize, uint32_t referenceCapacity) : mpStream(stream)
{
    const uint32_t size = bufferSize < kMinBuffer ? kMinBuffer : bufferSize;
    KxAllocator* allocator = temporaryAllocator();
    if (allocator) {
        mpBuffer = static_cast<uint8_t*>(allocator->allocate(size, 16));
        if (referenceCapacity)
            mpReferences = static_cast<Reference*>(allocator->allocate(referenceCapacity * sizeof(Reference), 16));
    }
    if (mpBuffer) {
        mCapacity = size;
        mLimit = size;
    }
    if (mpReferences)
        mReferenceCapacity = referenceCapacity;
    if (!mpStream || !mpBuffer || (referenceCapacity && !mpReferences))
        fail();
}

KxStreamWriter::~KxStreamWriter()
{
    flush();
    KxAllocator* allocator = temporaryAllocator();
    if (mpBuffer)
        allocator->free(mpBuffer);
    if (mpReferences)
        allocator->free(mpReferences);
}

void* KxStreamWriter::operator new(std::size_t size) noexcept
{
    return allocGlobal(static_cast<uint32_t>(size));
}

void KxStreamWriter::operator delete(void* p)
{
    freeGlobal(p);
}

void KxStreamWriter::put(const void* bytes, uint32_t n)
{
    if (mPending + n > mLimit)
        flush();
    if (mPending + n > mCapacity) {
        fail();
        return;
    }
    std::memcpy(mpBuffer + mPending, bytes, n);
    mPending += n;
}

void KxStreamWriter::writeU8(uint8_t value)
{
    put(&value, 1);
}

void KxStreamWriter::writeU16(uint16_t value)
{
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    put(b, 2);
}

void KxStreamWriter::writeU32(uint32_t value)
{
    uint8_t b[4];
    storeU32(b, value);
    put(b, 4);
}

void KxStreamWriter::writeU64(uint64_t value)
{
    uint8_t b[8];
    storeU64(b, value);
    put(b, 8);
}

void KxStreamWriter::writeS16(int16_t value)
{
    writeU16(static_cast<uint16_t>(value));
}

void KxStreamWriter::writeS32(int32_t value)
{
    writeU32(static_cast<uint32_t>(value));
}

void KxStreamWriter::writeS64(int64_t value)
{
    writeU64(static_cast<uint64_t>(value));
}

void KxStreamWriter::writeF32(float value)
{
    writeU32(std::bit_cast<uint32_t>(value));
}

void KxStreamWriter::writeF64(double value)
{
    writeU64(std::bit_cast<uint64_t>(value));
}

void KxStreamWriter::writeVector3(const KxVector3& v)
{
    writeF32(v.x);
    writeF32(v.y);
    writeF32(v.z);
}

void KxStreamWriter::writeVector4(const KxVector4& v)
{
    writeF32(v.x);
    writeF32(v.y);
    writeF32(v.z);
    writeF32(v.w);
}

void KxStreamWriter::writeString(const char* text)
{
    if (text)
        write(text, static_cast<uint32_t>(std::strlen(text)));
    writeU8(0);
}

uint32_t KxStreamWriter::write(const void* source, uint32_t n)
{
    if (mPending + uint64_t(n) >= mLimit)
        flush();
    if (n < mLimit) {
        std::memcpy(mpBuffer + mPending, source, n);
        mPending += n;
        return n;
    }
    const uint32_t written = mpStream ? mpStream->write(source, n) : 0;
    if (written != n)
        fail();
    return written;
}

const char* KxStreamWriter::skipBraces(const char* text)
{
    while (*text && *text != '}')
        ++text;
    return text;
}

void KxStreamWriter::writeRecords(const void* data, const char* format, uint32_t count)
{
    writeRecordsAs(data, format, count, false);
}

void KxStreamWriter::writeRecordsAs(const void* data, const char* format, uint32_t count, bool bitFields)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t r = 0; r < count; ++r) {
        for (const char* f = format; *f; ++f) {
            switch (*f) {
                case 'B':
                case 'b':
                    writeU8(*p);
                    p += 1;
                    break;
                case 'W':
                case 'w': {
                    uint16_t v;
                    std::memcpy(&v, p, sizeof(v));
                    writeU16(v);
                    p += sizeof(v);
                    break;
                }
                case 'D':
                case 'd': {
                    uint32_t v;
                    std::memcpy(&v, p, sizeof(v));
                    writeU32(v);
                    p += sizeof(v);
                    break;
                }
                case 'Q':
                case 'q': {
                    uint64_t v;
                    std::memcpy(&v, p, sizeof(v));
                    writeU64(v);
                    p += sizeof(v);
                    break;
                }
                case 'L':
                case 'l': {
                    const void* object;
                    std::memcpy(&object, p, sizeof(object));
                    writeReference(object);
                    p += sizeof(object);
                    break;
                }
                case '{': {
                    uint32_t v;
                    std::memcpy(&v, p, sizeof(v));
                    writeU32(bitFields ? KxBigEndianStreamWriter::reorderBitFields(v, f + 1) : v);
                    p += sizeof(v);
                    f = skipBraces(f + 1);
                    if (!*f)
                        --f; // an unclosed group ends the format
                    break;
                }
                default:
                    break;
            }
        }
    }
}

void KxStreamWriter::flush()
{
    if (!mPending)
        return;
    const uint32_t written = mpStream ? mpStream->write(mpBuffer, mPending) : 0;
    if (written != mPending)
        fail();
    mPending = 0;
}

uint32_t KxStreamWriter::tell()
{
    return (mpStream ? mpStream->tell() : 0) + mPending;
}

uint32_t KxStreamWriter::seek(int32_t offset, uint32_t origin)
{
    flush();
    return mpStream ? mpStream->seek(offset, origin) : 0;
}

uint32_t KxStreamWriter::getSize()
{
    return mpStream ? mpStream->getSize() : 0;
}

void KxStreamWriter::patchU32(uint32_t offset, uint32_t value)
{
    if (uint64_t(offset) + 4 > mPending) {
        fail();
        return;
    }
    storeU32(mpBuffer + offset, value);
}

void KxStreamWriter::patchU64(uint32_t offset, uint64_t value)
{
    if (uint64_t(offset) + 8 > mPending) {
        fail();
        return;
    }
    storeU64(mpBuffer + offset, value);
}

void KxStreamWriter::align(uint32_t n)
{
    static constexpr uint8_t kZeros[16] = {};
    if (!n)
        return;
    uint32_t left = (n - (tell() & (n - 1))) & (n - 1);
    while (left) {
        const uint32_t piece = left < sizeof(kZeros) ? left : sizeof(kZeros);
        put(kZeros, piece);
        left -= piece;
    }
}

bool KxStreamWriter::pushFrame()
{
    if (mOverflow || mDepth + 1 >= kMaxFrames) {
        ++mOverflow;
        fail();
        return false;
    }
    Frame& next = mFrames[mDepth + 1];
    next.first = mFrames[mDepth].end;
    next.end = next.first;
    next.base = tell();
    ++mDepth;
    return true;
}

void KxStreamWriter::popFrame()
{
    if (mOverflow)
        --mOverflow;
    else if (mDepth)
        --mDepth;
}

void KxStreamWriter::writeReference(const void* object)
{
    Frame& frame = mFrames[mDepth];
    for (uint32_t i = frame.first; i < frame.end; ++i) {
        const Reference& r = mpReferences[i];
        if (r.object == object && !(r.word & kPending)) {
            writeU32(r.word);
            return;
        }
    }
    const uint32_t position = tell();
    if (frame.end >= mReferenceCapacity || position > kPositionMask)
        fail();
    else
        mpReferences[frame.end++] = {object, position | kPending};
    writeU32(0);
}

bool KxStreamWriter::patchReference(const void* object)
{
    if (!object || !mpStream)
        return false;
    Frame& frame = mFrames[mDepth];
    const uint32_t here = tell();
    const uint32_t value = here - frame.base;
    bool found = false;
    bool patched = false;
    for (uint32_t i = frame.first; i < frame.end; ++i) {
        Reference& r = mpReferences[i];
        if (r.object != object)
            continue;
        found = true;
        if (!(r.word & kPending))
            continue;
        const uint32_t at = r.word & kPositionMask;
        const uint32_t streamPosition = mpStream->tell();
        if (at >= streamPosition) {
            patchU32(at - streamPosition, value);
        } else {
            // The placeholder has left the buffer: write it in place.
            if (seek(static_cast<int32_t>(at), 0) != at)
                fail();
            writeU32(value);
            if (seek(static_cast<int32_t>(here), 0) != here)
                fail();
        }
        r.word = value & kPositionMask;
        patched = true;
    }
    if (patched)
        return true;
    if (found)
        return false;
    if (frame.end >= mReferenceCapacity) {
        fail();
        return false;
    }
    mpReferences[frame.end++] = {object, value & kPositionMask};
    return true;
}

void KxBigEndianStreamWriter::writeU16(uint16_t value)
{
    const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    put(b, 2);
}

void KxBigEndianStreamWriter::writeU32(uint32_t value)
{
    uint8_t b[4];
    storeU32(b, swapBytes(value));
    put(b, 4);
}

void KxBigEndianStreamWriter::writeU64(uint64_t value)
{
    uint8_t b[8];
    storeU64(b, swapBytes(value));
    put(b, 8);
}

void KxBigEndianStreamWriter::writeS16(int16_t value)
{
    writeU16(static_cast<uint16_t>(value));
}

void KxBigEndianStreamWriter::writeS32(int32_t value)
{
    writeU32(static_cast<uint32_t>(value));
}

void KxBigEndianStreamWriter::writeS64(int64_t value)
{
    writeU64(static_cast<uint64_t>(value));
}

void KxBigEndianStreamWriter::writeF32(float value)
{
    writeU32(std::bit_cast<uint32_t>(value));
}

void KxBigEndianStreamWriter::writeF64(double value)
{
    writeU64(std::bit_cast<uint64_t>(value));
}

void KxBigEndianStreamWriter::writeRecords(const void* data, const char* format, uint32_t count)
{
    writeRecordsAs(data, format, count, true);
}

void KxBigEndianStreamWriter::patchU32(uint32_t offset, uint32_t value)
{
    KxStreamWriter::patchU32(offset, swapBytes(value));
}

uint32_t KxBigEndianStreamWriter::reorderBitFields(uint32_t word, const char* widths)
{
    uint32_t result = 0;
    uint32_t start = 0;
    const char* t = widths;
    while (*t && *t != '}') {
        if (!isDigit(*t)) {
            ++t;
            continue;
        }
        uint32_t width = 0;
        for (; isDigit(*t); ++t)
            width = width > 32 ? width : width * 10 + static_cast<uint32_t>(*t - '0');
        if (!width || start >= 32)
            continue;
        if (width > 32 - start)
            width = 32 - start;
        const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
        result |= ((word >> start) & mask) << (32 - start - width);
        start += width;
    }
    return result;
}
