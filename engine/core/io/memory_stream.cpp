#include "engine/core/io/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory/allocator.h"

KX_DTI_DEFINE(KxMemoryStream, KxStream, 0, 0)

KxMemoryStream::KxMemoryStream() : KxMemoryStream(4096, FLAG_WRITE | FLAG_OWN) {}

KxMemoryStream::KxMemoryStream(uint32_t capacity, uint32_t flags, KxAllocator* allocator)
    : mFlags(flags),
      mpAllocator(allocator ? allocator : KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY))
{
    if (capacity > 0 && mpAllocator)
        mpBlock = static_cast<uint8_t*>(mpAllocator->allocate(capacity, 16));
    mSize = mpBlock ? capacity : 0;
    mbAllocated = mpBlock != nullptr;
}

KxMemoryStream::KxMemoryStream(void* block, uint32_t size, uint32_t flags)
    : mpBlock(static_cast<uint8_t*>(block)), mSize(size), mFlags(size != 0 ? flags & ~FLAG_OWN : flags),
      mpAllocator(KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY))
{}

KxMemoryStream::~KxMemoryStream()
{
    close();
}

bool KxMemoryStream::isReadable()
{
    return (mFlags & FLAG_READ) && mpBlock && mSize != 0;
}

bool KxMemoryStream::isWritable()
{
    // An owning stream without a block can still grow one.
    return (mFlags & (FLAG_WRITE | FLAG_OWN)) && (mpBlock || (mFlags & FLAG_OWN));
}

bool KxMemoryStream::isSeekable()
{
    return true;
}

uint32_t KxMemoryStream::tell()
{
    return mPosition;
}

void KxMemoryStream::close()
{
    if (((mFlags & FLAG_OWN) || mbAllocated) && mpBlock && mpAllocator)
        mpAllocator->free(mpBlock);
    mpBlock = nullptr;
    mbAllocated = false;
    mPosition = 0;
    mSize = 0;
}

uint32_t KxMemoryStream::read(void* destination, uint32_t n)
{
    if (!isReadable() || n == 0)
        return 0;
    n = mPosition < mSize ? std::min(n, mSize - mPosition) : 0;
    std::memcpy(destination, mpBlock + mPosition, n);
    mPosition += n;
    return n;
}

uint32_t KxMemoryStream::readAsync(void* destination, uint32_t n)
{
    return read(destination, n);
}

bool KxMemoryStream::reallocate(uint32_t size, uint32_t count)
{
    auto* block = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(size, 16)) : nullptr;
    if (!block)
        return false;
    if (mpBlock) {
        std::memcpy(block, mpBlock, count);
        mpAllocator->free(mpBlock);
    }
    mpBlock = block;
    mSize = size;
    return true;
}

uint32_t KxMemoryStream::write(const void* source, uint32_t n)
{
    if (!isWritable() || n == 0)
        return 0;
    const uint64_t end = uint64_t(mPosition) + n;
    if ((mFlags & FLAG_OWN) && end > mSize && end <= 0xFFFFFFFFu) {
        uint64_t grown = mSize;
        while (grown < end)
            grown = grown != 0 ? grown * 2 : kFirstGrowth;
        reallocate(static_cast<uint32_t>(std::min<uint64_t>(grown, 0xFFFFFFFFu)), mPosition);
    }
    if (end > mSize) {
        mStatus |= STATUS_OVERFLOW;
        return 0;
    }
    std::memcpy(mpBlock + mPosition, source, n);
    mPosition += n;
    return n;
}

void KxMemoryStream::resize(uint32_t n)
{
    if ((mFlags & FLAG_OWN) && mSize < n)
        reallocate(n, mSize);
}

uint32_t KxMemoryStream::getSize()
{
    return mSize;
}

uint32_t KxMemoryStream::seek(int32_t offset, uint32_t origin)
{
    int64_t target;
    if (!seekTarget(offset, origin, mPosition, mSize, &target))
        return 0;
    mPosition = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, mSize));
    return mPosition;
}

void* KxMemoryStream::getBuffer()
{
    return mpBlock;
}

bool KxMemoryStream::hasError()
{
    return mStatus & STATUS_OVERFLOW;
}
