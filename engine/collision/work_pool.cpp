#include "engine/collision/work_pool.h"

#include <cstring>
#include <new>

#include "engine/core/memory/allocator.h"

bool cWorkPool::create(KxAllocator* allocator, uint32_t bytes, uint32_t pageSize)
{
    destroy();
    if (!allocator || pageSize == 0 || bytes < pageSize)
        return false;
    const uint32_t pages = bytes / pageSize;
    auto* storage = static_cast<uint8_t*>(allocator->allocate(pages * pageSize, 16));
    auto* runs = static_cast<Run*>(allocator->allocate((pages + 1) * static_cast<uint32_t>(sizeof(Run)), 16));
    if (!storage || !runs) {
        allocator->free(storage);
        allocator->free(runs);
        return false;
    }
    std::memset(storage, 0, pages * pageSize);
    for (uint32_t i = 0; i <= pages; ++i)
        ::new (&runs[i]) Run{};
    runs[0] = {pages, 0, pages * pageSize};
    mpAllocator = allocator;
    mpStorage = storage;
    mpRuns = runs;
    mPageSize = pageSize;
    mPageCount = pages;
    return true;
}

void cWorkPool::destroy()
{
    if (mpAllocator) {
        mpAllocator->free(mpStorage);
        mpAllocator->free(mpRuns);
    }
    mpStorage = nullptr;
    mpRuns = nullptr;
    mpAllocator = nullptr;
    mPageCount = 0;
}

void cWorkPool::absorbFreeRuns(uint32_t i)
{
    Run& run = mpRuns[i];
    while (i + run.mLength < mPageCount && mpRuns[i + run.mLength].mInUse == 0) {
        run.mLength += mpRuns[i + run.mLength].mLength;
        run.mFreeBytes = run.mLength * mPageSize;
    }
}

void cWorkPool::take(uint32_t i, uint32_t pages, uint32_t bytes)
{
    Run& run = mpRuns[i];
    if (run.mLength > pages)
        mpRuns[i + pages] = {run.mLength - pages, 0, (run.mLength - pages) * mPageSize};
    run = {pages, 1, pages * mPageSize - bytes};
}

uint32_t cWorkPool::findFree(uint32_t pages)
{
    for (uint32_t i = 0; i < mPageCount; i += mpRuns[i].mLength) {
        if (mpRuns[i].mInUse)
            continue;
        // Runs freed before the run in front of them was are joined here.
        absorbFreeRuns(i);
        if (mpRuns[i].mLength >= pages)
            return i;
    }
    return mPageCount;
}

bool cWorkPool::alloc(Holder* holder, uint32_t bytesInUse, uint32_t elementSize)
{
    if (!holder || !mpStorage)
        return false;
    const uint64_t wanted = uint64_t(bytesInUse) + elementSize;
    if (wanted > uint64_t(mPageCount) * mPageSize)
        return false;
    const uint32_t bytes = static_cast<uint32_t>(wanted);
    const uint32_t pages = pagesFor(bytes == 0 ? 1 : bytes);
    mLock.enter();
    bool ok = true;
    if (holder->mpBuffer) {
        const uint32_t i = pageOf(holder->mpBuffer);
        if (mpRuns[i].mLength < pages) {
            const uint32_t own = mpRuns[i].mLength;
            // The run's own pages count as free while the following ones
            // are joined; it stays in use whatever follows.
            mpRuns[i].mInUse = 0;
            absorbFreeRuns(i);
            mpRuns[i].mInUse = 1;
            if (mpRuns[i].mLength < pages) {
                // Give the joined pages back and move the buffer.
                if (mpRuns[i].mLength > own)
                    mpRuns[i + own] = {mpRuns[i].mLength - own, 0, (mpRuns[i].mLength - own) * mPageSize};
                mpRuns[i].mLength = own;
                const uint32_t j = findFree(pages);
                if (j == mPageCount) {
                    ok = false;
                } else {
                    take(j, pages, bytes);
                    std::memcpy(mpStorage + j * mPageSize, holder->mpBuffer, bytesInUse);
                    mpRuns[i].mInUse = 0;
                    mpRuns[i].mFreeBytes = own * mPageSize;
                    absorbFreeRuns(i);
                    holder->mpBuffer = mpStorage + j * mPageSize;
                }
            } else {
                mpRuns[i].mInUse = 0;
                take(i, pages, bytes);
            }
        } else {
            mpRuns[i].mFreeBytes = mpRuns[i].mLength * mPageSize - bytes;
        }
    } else {
        const uint32_t j = findFree(pages);
        if (j == mPageCount) {
            ok = false;
        } else {
            take(j, pages, bytes);
            holder->mpBuffer = mpStorage + j * mPageSize;
        }
    }
    mLock.leave();
    return ok;
}

void cWorkPool::free(Holder* holder)
{
    if (!holder || !holder->mpBuffer)
        return;
    mLock.enter();
    const uint32_t i = pageOf(holder->mpBuffer);
    Run& run = mpRuns[i];
    run.mInUse = 0;
    uint32_t length = run.mLength;
    if (i + length < mPageCount && mpRuns[i + length].mInUse != 1)
        length += mpRuns[i + length].mLength;
    run.mLength = length;
    run.mFreeBytes = length * mPageSize;
    mLock.leave();
    holder->mpBuffer = nullptr;
    holder->mCount = 0;
}
