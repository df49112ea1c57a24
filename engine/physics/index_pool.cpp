#include "engine/physics/index_pool.h"

#include <algorithm>

namespace nPhysics {

void IndexPool::init(uint32_t capacity, uint32_t* buffer)
{
    mCapacity = capacity;
    std::fill(buffer, buffer + 3 * size_t(capacity), 0u);
    mpDense = buffer;
    mpPosition = buffer + capacity;
    mpFreeRing = buffer + 2 * size_t(capacity);
    reset();
}

void IndexPool::reset()
{
    mActive = mInactive = mHead = mTail = 0;
    for (uint32_t i = 0; i < mCapacity; ++i)
        mpFreeRing[i] = i;
}

bool IndexPool::isActive(uint32_t index) const
{
    return index < mCapacity && mpPosition[index] < mActive && mpDense[mpPosition[index]] == index;
}

bool IndexPool::isInactive(uint32_t index) const
{
    return index < mCapacity && mpPosition[index] >= mCapacity - mInactive && mpPosition[index] < mCapacity &&
           mpDense[mpPosition[index]] == index;
}

int32_t IndexPool::alloc()
{
    if (mActive + mInactive >= mCapacity)
        return -1;
    const uint32_t index = mpFreeRing[mHead];
    mHead = (mHead + 1) % mCapacity;
    place(index, mActive++);
    return static_cast<int32_t>(index);
}

bool IndexPool::free(uint32_t index)
{
    if (isActive(index)) {
        const uint32_t last = mpDense[--mActive];
        place(last, mpPosition[index]);
    } else if (isInactive(index)) {
        const uint32_t first = mpDense[mCapacity - mInactive];
        place(first, mpPosition[index]);
        --mInactive;
    } else {
        return false;
    }
    // A freed index's stale position must not look in use.
    mpPosition[index] = mCapacity;
    mpFreeRing[mTail] = index;
    mTail = (mTail + 1) % mCapacity;
    return true;
}

bool IndexPool::deactivate(uint32_t index)
{
    if (!isActive(index))
        return false;
    const uint32_t last = mpDense[--mActive];
    place(last, mpPosition[index]);
    place(index, mCapacity - mInactive - 1);
    ++mInactive;
    return true;
}

bool IndexPool::reactivate(uint32_t index)
{
    if (!isInactive(index))
        return false;
    const uint32_t first = mpDense[mCapacity - mInactive];
    place(first, mpPosition[index]);
    --mInactive;
    place(index, mActive++);
    return true;
}

} // namespace nPhysics
