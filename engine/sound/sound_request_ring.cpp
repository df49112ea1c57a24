#include "engine/sound/sound_request_ring.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/core/object/fatal_error.h"
#include "engine/framework/resource.h"

namespace {

// The leading count word is padded so the records stay 16-byte aligned.
constexpr size_t kBufferAlign = 16;
constexpr size_t kHeaderBytes = 16;

void* systemAllocate(size_t bytes, size_t align)
{
    return ::operator new(bytes, std::align_val_t(align), std::nothrow);
}

void systemFree(void* block)
{
    ::operator delete(block, std::align_val_t(kBufferAlign));
}

} // namespace

void SoundRequestEntry::reset()
{
    if (resourceRef) {
        resourceRef->release();
    }
    *this = SoundRequestEntry{};
}

cSoundRequestRing::cSoundRequestRing(const char* name, std::recursive_mutex& updateLock, AllocateFunction allocate,
                                     FreeFunction free)
    : mName(name), mUpdateLock(updateLock), mAllocate(allocate ? allocate : systemAllocate),
      mFree(free ? free : systemFree)
{}

cSoundRequestRing::~cSoundRequestRing()
{
    clear();
    freeBuffer();
}

void cSoundRequestRing::freeBuffer()
{
    for (uint32_t i = 0; i < mCapacity; ++i) {
        mpRecord[i].~SoundRequestEntry();
    }
    if (mpBlock) {
        mFree(mpBlock);
    }
    mpBlock = nullptr;
    mpRecord = nullptr;
    mCapacity = 0;
}

void cSoundRequestRing::resize(uint32_t count)
{
    if (count == mCapacity && mpRecord) {
        return;
    }
    // The frame step holds mUpdateLock when it takes the producer lock, so
    // the same order here.
    std::lock_guard update(mUpdateLock);
    clear();
    std::lock_guard producer(mProducerLock);
    freeBuffer();
    // An impossible size asks for the largest block and fails.
    const size_t maxRecords = (std::numeric_limits<size_t>::max() - kHeaderBytes) / sizeof(SoundRequestEntry);
    const size_t bytes = count > maxRecords ? std::numeric_limits<size_t>::max()
                                            : kHeaderBytes + size_t(count) * sizeof(SoundRequestEntry);
    void* block = mAllocate(bytes, kBufferAlign);
    if (!block) {
        fatalError("Snddrv : Error : %s allocate failed\n", mName);
    }
    const uint32_t countWord = count;
    std::memcpy(block, &countWord, sizeof(countWord));
    auto* records = reinterpret_cast<SoundRequestEntry*>(static_cast<char*>(block) + kHeaderBytes);
    for (uint32_t i = 0; i < count; ++i) {
        new (records + i) SoundRequestEntry();
    }
    std::lock_guard committed(mCommitLock);
    mpBlock = block;
    mpRecord = records;
    mCapacity = count;
    mHead.store(0, std::memory_order_relaxed);
    mTail.store(0, std::memory_order_relaxed);
    mCommit.store(0, std::memory_order_release);
}

bool cSoundRequestRing::append(const SoundRequestEntry& request)
{
    std::lock_guard producer(mProducerLock);
    if (mCapacity == 0) {
        mDropCount.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const uint32_t tail = mTail.load(std::memory_order_relaxed);
    const uint32_t after = next(tail);
    if (after == mHead.load(std::memory_order_acquire)) {
        mDropCount.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    SoundRequestEntry& record = mpRecord[tail];
    record.reset();
    record = request;
    record.resourceRef = nullptr;
    if (request.resource) {
        request.resource->addRef();
        record.resourceRef = request.resource;
    }
    mTail.store(after, std::memory_order_release);
    return true;
}

void cSoundRequestRing::commit()
{
    std::lock_guard committed(mCommitLock);
    mCommit.store(mTail.load(std::memory_order_acquire), std::memory_order_release);
}

void cSoundRequestRing::clear()
{
    std::lock_guard producer(mProducerLock);
    std::lock_guard committed(mCommitLock);
    clearLocked();
}

void cSoundRequestRing::clearLocked()
{
    const uint32_t tail = mTail.load(std::memory_order_relaxed);
    for (uint32_t i = mHead.load(std::memory_order_relaxed); i != tail; i = next(i)) {
        mpRecord[i].reset();
    }
    mHead.store(tail, std::memory_order_release);
    mCommit.store(tail, std::memory_order_release);
}

uint32_t cSoundRequestRing::getWaitingCount() const
{
    const uint32_t head = mHead.load(std::memory_order_acquire);
    const uint32_t tail = mTail.load(std::memory_order_acquire);
    return tail >= head ? tail - head : tail + mCapacity - head;
}

uint32_t cSoundRequestRing::getCommittedCount() const
{
    const uint32_t head = mHead.load(std::memory_order_acquire);
    const uint32_t end = mCommit.load(std::memory_order_acquire);
    return end >= head ? end - head : end + mCapacity - head;
}
