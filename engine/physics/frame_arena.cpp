#include "engine/physics/frame_arena.h"

#include <new>

#include "engine/core/object/fatal_error.h"

namespace nPhysics {

namespace {

constexpr uintptr_t roundUp(uintptr_t value, uintptr_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

void FrameArena::create(uint32_t size, uint32_t markers)
{
    destroy();
    mCapacity = static_cast<uint32_t>(roundUp(size, kBlockAlignment));
    mMarkerCapacity = markers;
    // The stack holds one marker past the last allocation: the current one.
    const uintptr_t markerBytes = roundUp((uintptr_t(markers) + 1) * sizeof(Marker), kBlockAlignment);
    mpBlock = static_cast<uint8_t*>(::operator new(mCapacity + markerBytes, std::align_val_t(kBlockAlignment)));
    mpMarkers = new (mpBlock + mCapacity) Marker[markers + 1];
    mpCurrent = mpMarkers;
    mpCurrent->mFreeStart = reinterpret_cast<uintptr_t>(mpBlock);
    mBytesInUse = 0;
}

void* FrameArena::push(uint32_t size, uint32_t alignment)
{
    if (!mpBlock)
        fatalError("physics arena: push before create");
    if (getDepth() >= mMarkerCapacity)
        fatalError("physics arena: more than %u allocations outstanding", mMarkerCapacity);
    const uintptr_t start = roundUp(mpCurrent->mFreeStart, alignment);
    const uintptr_t aligned = roundUp(size, alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(mpBlock) + mCapacity;
    if (start > end || aligned > end - start)
        fatalError("physics arena: %u bytes do not fit (%u of %u in use)", size, mBytesInUse, mCapacity);
    mpCurrent->mConsumed = static_cast<uint32_t>(start + aligned - mpCurrent->mFreeStart);
    mpCurrent->mSize = static_cast<uint32_t>(aligned);
    mpCurrent->mAddress = start;
    mBytesInUse += mpCurrent->mConsumed;
    ++mpCurrent;
    *mpCurrent = Marker{};
    mpCurrent->mFreeStart = start + aligned;
    return reinterpret_cast<void*>(start);
}

void FrameArena::pop(const void*)
{
    if (getDepth() == 0)
        fatalError("physics arena: pop with nothing outstanding");
    --mpCurrent;
    mBytesInUse -= mpCurrent->mConsumed;
    // The free start stays, so the next push reuses the space.
    mpCurrent->mConsumed = 0;
    mpCurrent->mSize = 0;
    mpCurrent->mAddress = 0;
}

void FrameArena::destroy()
{
    if (!mpBlock)
        return;
    ::operator delete(mpBlock, std::align_val_t(kBlockAlignment));
    mpBlock = nullptr;
    mpMarkers = mpCurrent = nullptr;
    mCapacity = mBytesInUse = mMarkerCapacity = 0;
}

} // namespace nPhysics
