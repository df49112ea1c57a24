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

    // Makes the holder's buffer hold at least bytesInUse + elementSize
    // bytes, keeping its first bytesInUse bytes: in place when its run has
    // room or the runs after it are free, else in a new run (the old one
    // is freed). False when no run can be had; the holder is then unchanged.
    bool alloc(Holder* holder, uint32_t bytesInUse, uint32_t elementSize);
    // Gives the holder's run back, merging it with the run that follows
    // when that one is free (never with the one before); count 0.
    void free(Holder* holder);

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

    // Guards the run table and the storage's hand-out.
    platform::CriticalSection mLock;
    uint8_t* mpStorage = nullptr;
    Run* mpRuns = nullptr;
    KxAllocator* mpAllocator = nullptr;
    uint32_t mPageSize = 0;
    uint32_t mPageCount = 0;
};
