#include "engine/core/io/cipher_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory/allocator.h"

KX_DTI_DEFINE(KxCipherStream, KxStream, 0, 0)

KxCipherStream::KxCipherStream() : mpAllocator(KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY)) {}

KxCipherStream::~KxCipherStream()
{
    close();
}

bool KxCipherStream::open(KxStream* inner, uint32_t mode, const char* key, uint32_t size, uint32_t blockSize)
{
    close();
    if (!inner || blockSize == 0 || blockSize % KxCipher::kBlockSize != 0)
        return false;
    if (key) {
        // The cipher keeps only a pointer to its key, and flush schedules
        // again: the stream holds the text.
        mKey = key;
        mCipher.setKey(mKey.getText());
    }
    if (!mCipher.schedule())
        return false;
    mpInner = inner;
    mMode = mode;
    mSize = size;
    mBlockSize = blockSize;
    return true;
}

bool KxCipherStream::isReadable()
{
    return (mMode & MODE_READ) && mpInner && mpInner->isReadable();
}

bool KxCipherStream::isWritable()
{
    return (mMode & MODE_WRITE) && mpInner && mpInner->isWritable();
}

bool KxCipherStream::isSeekable()
{
    return mpInner && mpInner->isSeekable();
}

uint32_t KxCipherStream::tell()
{
    return mPosition;
}

bool KxCipherStream::ensureBlock()
{
    if (mpBlock)
        return true;
    mpBlock = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(mBlockSize, 16)) : nullptr;
    if (mpBlock)
        std::memset(mpBlock, 0, mBlockSize);
    return mpBlock != nullptr;
}

void KxCipherStream::dropBlock()
{
    if (mpBlock)
        mpAllocator->free(mpBlock);
    mpBlock = nullptr;
}

void KxCipherStream::readBlock()
{
    const uint32_t got = mpInner->read(mpBlock, mBlockSize);
    std::memset(mpBlock + got, 0, mBlockSize - got);
    mCipher.decrypt(mpBlock, mpBlock, got);
}

void KxCipherStream::loadExistingBlock()
{
    if (mBlockStart >= mSize || !mpInner->isReadable() || !mpInner->isSeekable())
        return;
    const uint32_t got = mpInner->read(mpBlock, mBlockSize);
    mCipher.decrypt(mpBlock, mpBlock, got);
    mpInner->seek(-static_cast<int32_t>(got), ORIGIN_CURRENT);
}

uint32_t KxCipherStream::read(void* destination, uint32_t n)
{
    if (!isReadable() || n == 0)
        return 0;
    if (!mpBlock) {
        if (!ensureBlock())
            return 0;
        readBlock();
    }
    if (mPosition >= mSize)
        return 0;
    n = std::min(n, mSize - mPosition);
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t remaining = n;
    while (uint64_t(mPosition) + remaining >= uint64_t(mBlockStart) + mBlockSize) {
        const uint32_t copy = mBlockStart + mBlockSize - mPosition;
        std::memcpy(out, mpBlock + (mPosition - mBlockStart), copy);
        out += copy;
        remaining -= copy;
        mPosition += copy;
        mBlockStart += mBlockSize;
        readBlock();
    }
    std::memcpy(out, mpBlock + (mPosition - mBlockStart), remaining);
    mPosition += remaining;
    return n;
}

uint32_t KxCipherStream::readAsync(void* destination, uint32_t n)
{
    return read(destination, n);
}

uint32_t KxCipherStream::write(const void* source, uint32_t n)
{
    if (!isWritable() || n == 0)
        return 0;
    if (!mpBlock) {
        if (!ensureBlock())
            return 0;
        loadExistingBlock();
    }
    n = static_cast<uint32_t>(std::min<uint64_t>(n, 0xFFFFFFFFu - mPosition));
    const auto* in = static_cast<const uint8_t*>(source);
    uint32_t remaining = n;
    while (remaining >= mBlockSize - (mPosition - mBlockStart)) {
        const uint32_t copy = mBlockSize - (mPosition - mBlockStart);
        std::memcpy(mpBlock + (mPosition - mBlockStart), in, copy);
        in += copy;
        remaining -= copy;
        mCipher.encrypt(mpBlock, mpBlock, mBlockSize);
        mpInner->write(mpBlock, mBlockSize);
        mPosition += copy;
        mBlockStart += mBlockSize;
        std::memset(mpBlock, 0, mBlockSize);
        loadExistingBlock();
    }
    std::memcpy(mpBlock + (mPosition - mBlockStart), in, remaining);
    mPosition += remaining;
    mSize = std::max(mSize, mPosition);
    return n;
}

void KxCipherStream::flush()
{
    if (!isWritable())
        return;
    uint32_t count = 0;
    if (uint64_t(mSize) > uint64_t(mBlockStart) + mBlockSize)
        count = mBlockSize;
    else if (mSize > mBlockStart)
        count = mSize - mBlockStart;
    if (count > 0 && mpBlock) {
        const uint32_t padded = mCipher.encrypt(mpBlock, mpBlock, count);
        mpInner->write(mpBlock, padded);
    }
    dropBlock();
    mpInner->flush();
    mPosition = mpInner->tell();
    mBlockStart = mPosition;
    mCipher.schedule();
}

void KxCipherStream::resize(uint32_t n)
{
    mSize = std::min(mSize, n);
    if (mpInner)
        mpInner->resize(mSize);
}

uint32_t KxCipherStream::getSize()
{
    return mSize;
}

uint32_t KxCipherStream::seek(int32_t offset, uint32_t origin)
{
    if (!isSeekable())
        return 0;
    int64_t target = 0;
    if (origin == ORIGIN_BEGIN)
        target = offset;
    else if (origin == ORIGIN_CURRENT)
        target = int64_t(mPosition) + offset;
    else if (origin == ORIGIN_END)
        target = int64_t(mSize) - offset;
    target = std::clamp<int64_t>(target, 0, 0xFFFFFFFF);
    if (target < mBlockStart || target >= int64_t(mBlockStart) + mBlockSize) {
        if (mMode & MODE_WRITE)
            flush();
        else
            dropBlock();
        mBlockStart = static_cast<uint32_t>(target - target % mBlockSize);
        mpInner->seek(static_cast<int32_t>(mBlockStart), ORIGIN_BEGIN);
    }
    mPosition = static_cast<uint32_t>(target);
    return mPosition;
}

void KxCipherStream::skip(int32_t n)
{
    if (!mpInner || n <= 0)
        return;
    const uint64_t target = std::min<uint64_t>(uint64_t(mPosition) + n, 0xFFFFFFFFu);
    if (target >= uint64_t(mBlockStart) + mBlockSize) {
        if (mMode & MODE_WRITE)
            flush();
        else
            dropBlock();
        mBlockStart = static_cast<uint32_t>(target - target % mBlockSize);
        const int64_t ahead = int64_t(mBlockStart) - mpInner->tell();
        if (ahead > 0)
            mpInner->skip(static_cast<int32_t>(std::min<int64_t>(ahead, 0x7FFFFFFF)));
    }
    mPosition = static_cast<uint32_t>(target);
}

void KxCipherStream::close()
{
    if (mpInner) {
        flush();
        mpInner->close();
    }
    dropBlock();
    mpInner = nullptr;
    mMode = 0;
    mPosition = 0;
    mSize = 0;
    mBlockStart = 0;
}
