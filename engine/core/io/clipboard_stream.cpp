#include "engine/core/io/clipboard_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory/allocator.h"
#include "platform/clipboard.h"

KX_DTI_DEFINE(KxClipboardStream, KxStream, 0, 0)

KxClipboardStream::KxClipboardStream() : mpAllocator(KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY)) {}

KxClipboardStream::~KxClipboardStream()
{
    close();
}

bool KxClipboardStream::open(uint32_t mode, uint32_t format, uint32_t capacity)
{
    close();
    if (!mpAllocator)
        return false;
    uint32_t size = 0;
    if (mode == MODE_READ) {
        size = platform::getClipboardSize(format);
        if (size == 0)
            return false;
    } else if (mode == MODE_WRITE) {
        size = std::max(capacity, kMinCapacity);
    } else {
        return false;
    }
    mpData = static_cast<uint8_t*>(mpAllocator->allocate(size, 16));
    if (!mpData)
        return false;
    if (mode == MODE_READ)
        size = platform::getClipboardData(format, mpData, size);
    mMode = mode;
    mFormat = format;
    mSize = size;
    mPosition = 0;
    return true;
}

bool KxClipboardStream::isReadable()
{
    return mMode == MODE_READ && mpData;
}

bool KxClipboardStream::isWritable()
{
    return mMode == MODE_WRITE && mpData;
}

bool KxClipboardStream::isSeekable()
{
    return true;
}

uint32_t KxClipboardStream::tell()
{
    return mPosition;
}

void KxClipboardStream::close()
{
    if (mMode == MODE_WRITE && mpData) {
        // Written bytes and a zero byte; the buffer always has room for it.
        mpData[mPosition] = 0;
        platform::emptyClipboard();
        platform::setClipboardData(mFormat, mpData, mPosition + 1);
    }
    if (mpData)
        mpAllocator->free(mpData);
    mpData = nullptr;
    mPosition = 0;
    mFormat = 0;
    mSize = 0;
    mMode = 0;
}

uint32_t KxClipboardStream::read(void* destination, uint32_t n)
{
    if (!isReadable() || mPosition >= mSize || n == 0)
        return 0;
    n = std::min(n, mSize - mPosition);
    std::memcpy(destination, mpData + mPosition, n);
    mPosition += n;
    return n;
}

bool KxClipboardStream::grow(uint32_t capacity)
{
    auto* data = static_cast<uint8_t*>(mpAllocator->allocate(capacity, 16));
    if (!data)
        return false;
    std::memcpy(data, mpData, mPosition);
    mpAllocator->free(mpData);
    mpData = data;
    mSize = capacity;
    return true;
}

uint32_t KxClipboardStream::write(const void* source, uint32_t n)
{
    if (!isWritable() || n == 0)
        return 0;
    // One byte more than the data stays free for the closing zero.
    const uint64_t needed = uint64_t(mPosition) + n;
    if (needed >= 0xFFFFFFFFu)
        return 0;
    if (needed >= mSize) {
        uint64_t capacity = mSize;
        while (needed >= capacity)
            capacity *= 2;
        if (!grow(static_cast<uint32_t>(std::min<uint64_t>(capacity, 0xFFFFFFFFu))))
            return 0;
    }
    std::memcpy(mpData + mPosition, source, n);
    mPosition += n;
    return n;
}

void KxClipboardStream::resize(uint32_t n)
{
    if (isWritable() && n > mSize)
        grow(n);
}

uint32_t KxClipboardStream::getSize()
{
    return mSize;
}

uint32_t KxClipboardStream::seek(int32_t offset, uint32_t origin)
{
    int64_t target;
    if (!seekTarget(offset, origin, mPosition, mSize, &target))
        return 0;
    // A writer keeps the last byte of its buffer for the closing zero.
    const int64_t last = mMode == MODE_WRITE ? int64_t(mSize) - 1 : int64_t(mSize);
    mPosition = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, std::max<int64_t>(last, 0)));
    return mPosition;
}
