#pragma once
#include <cstdint>

#include "engine/core/memory/allocator.h"
#include "engine/core/memory/default_allocator.h"

// Serves from the default allocator, counts calls and can be told to fail.
class TestAllocator : public KxAllocator {
public:
    void* allocate(uint32_t size, uint32_t align, uint32_t, uint32_t) override
    {
        if (failing)
            return nullptr;
        ++allocations;
        return KxDefaultAllocator::instance().allocate(size, align);
    }
    using KxAllocator::allocate;
    void free(void* p) override
    {
        if (p)
            ++frees;
        KxDefaultAllocator::instance().free(p);
    }
    uint32_t sizeOf(void* p) override { return KxDefaultAllocator::instance().sizeOf(p); }

    uint32_t allocations = 0;
    uint32_t frees = 0;
    bool failing = false;
};

// Points a memory category at a test allocator for the lifetime of the scope.
class ScopedCategoryAllocator {
public:
    ScopedCategoryAllocator(uint32_t category, KxAllocator* allocator)
        : mCategory(category), mpPrevious(KxAllocator::getCategoryAllocator(category))
    {
        KxAllocator::setCategoryAllocator(category, allocator);
    }
    ~ScopedCategoryAllocator() { KxAllocator::setCategoryAllocator(mCategory, mpPrevious); }
    ScopedCategoryAllocator(const ScopedCategoryAllocator&) = delete;
    ScopedCategoryAllocator& operator=(const ScopedCategoryAllocator&) = delete;

private:
    uint32_t mCategory;
    KxAllocator* mpPrevious;
};

// Gives a class's record a category of its own, served by a test allocator,
// for the lifetime of the scope.
class ScopedRecordAllocator {
public:
    static constexpr uint32_t kTestCategory = 63;

    ScopedRecordAllocator(KxDTI& record, KxAllocator* allocator)
        : mRecord(record), mPreviousIndex(record.getAllocatorIndex()), mCategory(kTestCategory, allocator)
    {
        record.setAllocatorIndex(kTestCategory);
    }
    ~ScopedRecordAllocator() { mRecord.setAllocatorIndex(mPreviousIndex); }
    ScopedRecordAllocator(const ScopedRecordAllocator&) = delete;
    ScopedRecordAllocator& operator=(const ScopedRecordAllocator&) = delete;

private:
    KxDTI& mRecord;
    uint32_t mPreviousIndex;
    ScopedCategoryAllocator mCategory;
};
