#pragma once
#include <cstdint>

#include "platform/critical_section.h"

class KxAllocator;

// The collision system's page pool for query result buffers: runs of
// fixed-size pages handed out under the pool's own lock, so that queries of
// many threads can grow their buffers without heap calls.
class cWorkPool {
public:
    // A result buffer and its element count, kept by the query code.
    struct Holder {
        void* mpBuffer = nullptr;
        uint32_t mCount = 0;
    };

    // One entry per page; only the first page of a run has a meaningful
    // entry. Free bytes are 32 bits: a run can exceed 65,535 bytes.
    struct Run {
        uint32_t mLength = 0;
        uint16_t mInUse = 0;
        uint32_t mFreeBytes = 0;
    };

    cWorkPool() = default;
    ~cWorkPool() { destroy(); }
    cWorkPool(const cWorkPool&) = delete;
    cWorkPool& operator=(const cWorkPool&) = delete;

    // bytes / pageSize pages from allocator, zeroed; one free run. False
    // (the pool stays empty and answers no allocation) when the storage or
    // the run table cannot be had.
    bool create(KxAllocator* allocator, uint32_t bytes, uint32_t pageSize);
    void destroy();

    // First fit from the start for a run of ceil(bytes / page size) pages,
    // joining neighbouring free runs while it searches; the run keeps its
    // spare bytes and becomes the most recent allocation. Null when no run
    // fits.
    void* allocBlocks(uint32_t bytes);
    // Makes the holder's buffer hold at least bytesInUse + elementSize
    // bytes, keeping its first bytesInUse bytes: an empty holder gets a new
    // run; the run's spare bytes take the addition when they cover it;
    // else a new run is found first fit, and when it lies right behind the
    // holder's run and that run is the most recent allocation the two are
    // merged in place, otherwise the bytes move to it and the old run is
    // freed. False when no run can be had or the buffer is not the pool's;
    // the holder is then unchanged.
    bool alloc(Holder* holder, uint32_t bytesInUse, uint32_t elementSize);
    // Gives the holder's run back, merging it with the run that follows
    // when that one is free (never with the one before); count 0. A buffer
    // that is not the pool's is only forgotten.
    void free(Holder* holder);
    // Whether the address lies in the pool's storage.
    bool owns(const void* buffer) const
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        return mpStorage && p >= mpStorage && p < mpStorage + uint64_t(mPageCount) * mPageSize;
    }

    uint32_t getPageSize() const { return mPageSize; }
    uint32_t getPageCount() const { return mPageCount; }
    const uint8_t* getStorage() const { return mpStorage; }
    // The run table entry of page i (i up to the page count).
    const Run& getRun(uint32_t i) const { return mpRuns[i]; }

private:
    uint32_t pagesFor(uint32_t bytes) const { return (bytes + mPageSize - 1) / mPageSize; }
    uint32_t pageOf(const void* buffer) const
    {
        return static_cast<uint32_t>((static_cast<const uint8_t*>(buffer) - mpStorage) / mPageSize);
    }
    // Joins the free runs that follow the run at page i into it.
    void absorbFreeRuns(uint32_t i);
    // Marks pages of the free run at i in use, splitting off the rest.
    void take(uint32_t i, uint32_t pages, uint32_t bytes);
    // The first free run of at least pages pages, or the page count.
    uint32_t findFree(uint32_t pages);
    // Marks the run at page i free and joins the run after it when free.
    void release(uint32_t i);

    // Guards the run table and the storage's hand-out.
    platform::CriticalSection mLock;
    uint8_t* mpStorage = nullptr;
    Run* mpRuns = nullptr;
    KxAllocator* mpAllocator = nullptr;
    uint32_t mPageSize = 0;
    uint32_t mPageCount = 0;
    // First page of the most recent allocation.
    uint32_t mRecent = 0;
};
