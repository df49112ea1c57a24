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
    mRecent = i;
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

void* cWorkPool::allocBlocks(uint32_t bytes)
{
    if (!mpStorage || bytes > uint64_t(mPageCount) * mPageSize)
        return nullptr;
    mLock.enter();
    const uint32_t pages = pagesFor(bytes == 0 ? 1 : bytes);
    const uint32_t j = findFree(pages);
    void* block = nullptr;
    if (j != mPageCount) {
        take(j, pages, bytes);
        block = mpStorage + j * mPageSize;
    }
    mLock.leave();
    return block;
}

bool cWorkPool::alloc(Holder* holder, uint32_t bytesInUse, uint32_t elementSize)
{
    if (!holder || !mpStorage)
        return false;
    const uint64_t wanted = uint64_t(bytesInUse) + elementSize;
    if (wanted > uint64_t(mPageCount) * mPageSize)
        return false;
    if (!holder->mpBuffer) {
        holder->mpBuffer = allocBlocks(static_cast<uint32_t>(wanted));
        return holder->mpBuffer != nullptr;
    }
    if (!owns(holder->mpBuffer))
        return false;
    const uint32_t bytes = static_cast<uint32_t>(wanted);
    mLock.enter();
    bool ok = true;
    const uint32_t i = pageOf(holder->mpBuffer);
    Run& run = mpRuns[i];
    if (run.mFreeBytes >= elementSize) {
        run.mFreeBytes -= elementSize;
    } else {
        const uint32_t pages = pagesFor(bytes);
        const uint32_t j = findFree(pages);
        if (j == mPageCount) {
            ok = false;
        } else if (j == i + run.mLength && mRecent == i) {
            // The newest run grows into the pages right behind it.
            const uint32_t own = run.mLength;
            take(j, pages - own, 0);
            run.mLength = pages;
            run.mFreeBytes = pages * mPageSize - bytes;
            mRecent = i;
        } else {
            take(j, pages, bytes);
            std::memcpy(mpStorage + j * mPageSize, holder->mpBuffer, bytesInUse);
            release(i);
            holder->mpBuffer = mpStorage + j * mPageSize;
        }
    }
    mLock.leave();
    return ok;
}

void cWorkPool::release(uint32_t i)
{
    Run& run = mpRuns[i];
    run.mInUse = 0;
    uint32_t length = run.mLength;
    if (i + length < mPageCount && mpRuns[i + length].mInUse != 1)
        length += mpRuns[i + length].mLength;
    run.mLength = length;
    run.mFreeBytes = length * mPageSize;
}

void cWorkPool::free(Holder* holder)
{
    if (!holder || !holder->mpBuffer)
        return;
    if (owns(holder->mpBuffer)) {
        mLock.enter();
        release(pageOf(holder->mpBuffer));
        mLock.leave();
    }
    holder->mpBuffer = nullptr;
    holder->mCount = 0;
}
