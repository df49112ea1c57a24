#include "engine/network/session/net_block_pool.h"

#include "engine/core/memory/allocator.h"

namespace nNetwork {

void BlockPool::setup(void* memory, uint32_t size)
{
    if (mpRing || !memory)
        return;
    const uint32_t n = size / kBlockSize;
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t end = start + size;
    const uintptr_t base = (start + uintptr_t(n) * 4 + kAlign - 1) & ~uintptr_t(kAlign - 1);
    if (n == 0 || base >= end || (end - base) / kBlockSize == 0)
        return;
    mpRing = static_cast<uint32_t*>(memory);
    mpBase = reinterpret_cast<uint8_t*>(base);
    mSize = size;
    mRingLength = n;
    mBlockCount = uint32_t((end - base) / kBlockSize);
    for (uint32_t i = 0; i < mBlockCount; ++i)
        mpRing[i] = i;
    mRead.store(0, std::memory_order_relaxed);
    mWrite.store(mBlockCount, std::memory_order_release);
}

bool BlockPool::allocate(KxAllocator* allocator, uint32_t size)
{
    if (mpRing)
        return true;
    if (!allocator)
        return false;
    void* memory = allocator->allocate(size, kAlign);
    if (!memory)
        return false;
    setup(memory, size);
    if (!mpRing) {
        allocator->free(memory);
        return false;
    }
    mOwnsMemory = true;
    mpMemory = memory;
    mpAllocator = allocator;
    return true;
}

void* BlockPool::getBlock()
{
    std::lock_guard<std::mutex> hold(mTakeLock);
    if (!mpRing)
        return nullptr;
    const uint32_t read = mRead.load(std::memory_order_relaxed);
    if (read == mWrite.load(std::memory_order_acquire))
        return nullptr;
    const uint32_t block = mpRing[read];
    mRead.store((read + 1) % mRingLength, std::memory_order_release);
    return mpBase + uintptr_t(block) * kBlockSize;
}

uint32_t BlockPool::numberOf(const void* block) const
{
    const auto* at = static_cast<const uint8_t*>(block);
    if (!mpRing || at < mpBase || (at - mpBase) % kBlockSize != 0 ||
        uint32_t((at - mpBase) / kBlockSize) >= mBlockCount)
        return kNoBlock;
    return uint32_t((at - mpBase) / kBlockSize);
}

void BlockPool::putBlock(void* block)
{
    const uint32_t number = numberOf(block);
    if (number == kNoBlock)
        return;
    std::lock_guard<std::mutex> hold(mReturnLock);
    const uint32_t write = mWrite.load(std::memory_order_relaxed);
    mpRing[write] = number;
    mWrite.store((write + 1) % mRingLength, std::memory_order_release);
}

uint32_t BlockPool::getFreeCount() const
{
    if (!mpRing)
        return 0;
    const uint32_t read = mRead.load(std::memory_order_acquire);
    const uint32_t write = mWrite.load(std::memory_order_acquire);
    return (write + mRingLength - read) % mRingLength;
}

void BlockPool::release()
{
    if (mOwnsMemory && mpAllocator)
        mpAllocator->free(mpMemory);
    mpRing = nullptr;
    mpBase = nullptr;
    mSize = mRingLength = mBlockCount = 0;
    mRead.store(0, std::memory_order_relaxed);
    mWrite.store(0, std::memory_order_relaxed);
    mOwnsMemory = false;
    mpMemory = nullptr;
    mpAllocator = nullptr;
}

} // namespace nNetwork
