#pragma once
#include <cstdint>
#include <new>
#include <span>
#include <utility>

class KxAllocator;

// The allocator of the collision system's memory category, which the
// request lists take their storage from.
KxAllocator* collisionSystemAllocator();
void* collisionSystemAllocate(uint32_t bytes);
void collisionSystemFree(void* block);

// One thread slot's list of deferred requests of one kind: element count,
// capacity and storage. A full list grows by exactly one element on each
// push (a new block of count + 1, the old elements copied over): lists
// rarely hold more than a few requests a frame.
template <class T>
class cReserveList {
public:
    cReserveList() = default;
    ~cReserveList() { clear(); }
    cReserveList(const cReserveList&) = delete;
    cReserveList& operator=(const cReserveList&) = delete;

    // Grows the storage to at least n elements, never shrinks; false when
    // the storage cannot be had (the list is unchanged).
    bool reserve(uint32_t n)
    {
        if (n <= mCapacity)
            return true;
        T* storage = static_cast<T*>(collisionSystemAllocate(n * static_cast<uint32_t>(sizeof(T))));
        if (!storage)
            return false;
        for (uint32_t i = 0; i < mCount; ++i)
            ::new (&storage[i]) T(mpStorage[i]);
        destroyStorage();
        mpStorage = storage;
        mCapacity = n;
        return true;
    }
    // Appends a copy; false when a full list cannot grow.
    bool push(const T& request)
    {
        if (mCount == mCapacity && !reserve(mCount + 1))
            return false;
        ::new (&mpStorage[mCount]) T(request);
        ++mCount;
        return true;
    }
    // Destroys the elements (last first) and frees the storage.
    void clear()
    {
        destroyStorage();
        mpStorage = nullptr;
        mCount = 0;
        mCapacity = 0;
    }
    // Destroys the elements and keeps the storage.
    void empty()
    {
        for (uint32_t i = mCount; i-- > 0;)
            mpStorage[i].~T();
        mCount = 0;
    }

    uint32_t getCount() const { return mCount; }
    uint32_t getCapacity() const { return mCapacity; }
    std::span<T> elements() { return {mpStorage, mCount}; }

private:
    void destroyStorage()
    {
        for (uint32_t i = mCount; i-- > 0;)
            mpStorage[i].~T();
        collisionSystemFree(mpStorage);
    }

    uint32_t mCount = 0;
    uint32_t mCapacity = 0;
    T* mpStorage = nullptr;
};

// One request list per thread slot.
template <class T>
struct cReserveListArray {
    cReserveList<T> mLists[41];
};
