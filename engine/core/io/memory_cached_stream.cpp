#include "engine/core/io/memory_cached_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/core/io/file.h"
#include "engine/core/memory/allocator.h"

KX_DTI_DEFINE(KxMemoryCachedStream, KxStream, 0, 0)

KxMemoryCachedStream::KxMemoryCachedStream()
    : mpAllocator(KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY))
{}

KxMemoryCachedStream::~KxMemoryCachedStream()
{
    close();
}

bool KxMemoryCachedStream::open(const char* scratchPath, uint32_t windowSize)
{
    if (windowSize == 0)
        return false;
    close();
    mPath = scratchPath;
    mWindowSize = windowSize;
    return true;
}

bool KxMemoryCachedStream::openFile()
{
    if (!mpFile)
        mpFile = new KxFile(mPath.getText(), KxFile::MODE_READ_WRITE_NEW);
    return mpFile && mpFile->isWritable();
}

bool KxMemoryCachedStream::isReadable()
{
    return !mpFile || mpFile->isReadable();
}

bool KxMemoryCachedStream::isWritable()
{
    return !mpFile || mpFile->isWritable();
}

bool KxMemoryCachedStream::isSeekable()
{
    return isReadable();
}

uint32_t KxMemoryCachedStream::tell()
{
    return mPosition;
}

void KxMemoryCachedStream::close()
{
    flush();
    if (mpWindow)
        mpAllocator->free(mpWindow);
    delete mpFile;
    mpFile = nullptr;
    mpWindow = nullptr;
    mPosition = 0;
    mWindowStart = 0;
    mSize = 0;
}

void KxMemoryCachedStream::flush()
{
    if (!isWritable() || !mpWindow || !openFile())
        return;
    mpFile->seek(static_cast<int32_t>(mWindowStart), KxFile::ORIGIN_BEGIN);
    mpFile->write(mpWindow, mWindowSize);
}

uint32_t KxMemoryCachedStream::seek(int32_t offset, uint32_t origin)
{
    if (!isSeekable() || mWindowSize == 0)
        return 0;
    int64_t target = 0;
    if (origin == ORIGIN_BEGIN)
        target = offset;
    else if (origin == ORIGIN_CURRENT)
        target = int64_t(mPosition) + offset;
    else if (origin == ORIGIN_END)
        target = int64_t(mSize) - offset;
    target = std::max<int64_t>(target, 0);
    if (target > mSize)
        return mPosition;
    if (target < mWindowStart || target >= int64_t(mWindowStart) + mWindowSize) {
        if (!openFile())
            return 0;
        // The window goes back whole, changed or not.
        if (mpWindow) {
            mpFile->seek(static_cast<int32_t>(mWindowStart), KxFile::ORIGIN_BEGIN);
            mpFile->write(mpWindow, mWindowSize);
        }
        mWindowStart = static_cast<uint32_t>(target - target % mWindowSize);
        mpFile->seek(static_cast<int32_t>(mWindowStart), KxFile::ORIGIN_BEGIN);
        if (mpWindow) {
            const uint32_t fileSize = mpFile->getSize();
            const uint32_t stored = fileSize > mWindowStart ? std::min(mWindowSize, fileSize - mWindowStart) : 0;
            const uint32_t got = stored > 0 ? mpFile->read(mpWindow, stored) : 0;
            // Bytes never stored read as zeros, not as the last window's.
            std::memset(mpWindow + got, 0, mWindowSize - got);
        }
    }
    mPosition = static_cast<uint32_t>(target);
    return mPosition;
}

bool KxMemoryCachedStream::advance(uint32_t count)
{
    const uint32_t expected = mPosition + count;
    return seek(static_cast<int32_t>(count), ORIGIN_CURRENT) == expected;
}

uint32_t KxMemoryCachedStream::read(void* destination, uint32_t n)
{
    if (!isReadable() || !mpWindow || n == 0)
        return 0;
    n = std::min(n, mSize - mPosition);
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t remaining = n;
    while (uint64_t(mPosition) + remaining >= uint64_t(mWindowStart) + mWindowSize) {
        const uint32_t copy = mWindowStart + mWindowSize - mPosition;
        std::memcpy(out, mpWindow + (mPosition - mWindowStart), copy);
        out += copy;
        remaining -= copy;
        if (!advance(copy))
            return n - remaining;
    }
    std::memcpy(out, mpWindow + (mPosition - mWindowStart), remaining);
    advance(remaining);
    return n;
}

uint32_t KxMemoryCachedStream::write(const void* source, uint32_t n)
{
    if (!isWritable() || mWindowSize == 0 || n == 0)
        return 0;
    if (!mpWindow) {
        mpWindow = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(mWindowSize, 16)) : nullptr;
        if (!mpWindow)
            return 0;
        std::memset(mpWindow, 0, mWindowSize);
        seek(0, ORIGIN_CURRENT);
    }
    n = static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFu - mPosition));
    const auto* in = static_cast<const uint8_t*>(source);
    uint32_t remaining = n;
    while (uint64_t(mPosition) + remaining >= uint64_t(mWindowStart) + mWindowSize) {
        const uint32_t copy = mWindowStart + mWindowSize - mPosition;
        std::memcpy(mpWindow + (mPosition - mWindowStart), in, copy);
        in += copy;
        remaining -= copy;
        mSize = std::max(mSize, mPosition + copy);
        if (!advance(copy))
            return n - remaining;
    }
    std::memcpy(mpWindow + (mPosition - mWindowStart), in, remaining);
    mSize = std::max(mSize, mPosition + remaining);
    advance(remaining);
    return n;
}

void KxMemoryCachedStream::resize(uint32_t n)
{
    mSize = std::min(mSize, n);
    // The position stays inside the data, with the window around it.
    if (mPosition > mSize)
        seek(static_cast<int32_t>(mSize), ORIGIN_BEGIN);
}

uint32_t KxMemoryCachedStream::getSize()
{
    return mSize;
}
