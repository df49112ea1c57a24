#pragma once

#include <cstdint>

namespace nPhysics {

// Hands out slot indices and keeps the active ones in one dense run for the
// step kernels, the inactive ones (in use, not simulated) at the far end.
// Its three arrays live in a caller's buffer of 3 × capacity words. Used by
// one thread at a time.
class IndexPool {
public:
    // Points the arrays into buffer (dense, position, free ring), zeroes it
    // and makes every index free.
    void init(uint32_t capacity, uint32_t* buffer);
    // Every index free again.
    void reset();
    // The next free index; -1 when every index is in use.
    int32_t alloc();
    // Returns an active or inactive index; false (nothing changed) for an
    // index out of range or free.
    bool free(uint32_t index);
    // Moves an active index to the inactive end; false unless it is active.
    bool deactivate(uint32_t index);
    // Moves an inactive index back to the active run; false unless it is inactive.
    bool reactivate(uint32_t index);

    bool isActive(uint32_t index) const;
    bool isInactive(uint32_t index) const;
    uint32_t getActiveCount() const { return mActive; }
    uint32_t getInactiveCount() const { return mInactive; }
    uint32_t getCapacity() const { return mCapacity; }
    // Positions 0 to active − 1: the active indices; the last inactive
    // positions: the inactive ones.
    const uint32_t* getDense() const { return mpDense; }
    // Where an index in use sits in the dense array.
    uint32_t getPosition(uint32_t index) const { return mpPosition[index]; }

private:
    void place(uint32_t index, uint32_t position)
    {
        mpDense[position] = index;
        mpPosition[index] = position;
    }

    uint32_t* mpDense = nullptr;
    uint32_t* mpPosition = nullptr;
    uint32_t* mpFreeRing = nullptr;
    uint32_t mActive = 0;
    uint32_t mInactive = 0;
    uint32_t mCapacity = 0;
    uint32_t mHead = 0;
    uint32_t mTail = 0;
};

} // namespace nPhysics
