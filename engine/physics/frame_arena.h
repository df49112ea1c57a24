#pragma once

#include <cstdint>

namespace nPhysics {

// One block from which the physics system carves its persistent arrays once
// and every step's scratch, released strictly last-in first-out. Used by one
// thread at a time (the worker during a step, the main thread otherwise).
class FrameArena {
public:
    // One outstanding allocation.
    struct Marker {
        uint32_t mConsumed = 0;   // bytes taken, alignment gap included
        uintptr_t mFreeStart = 0; // where free space begins
        uint32_t mSize = 0;       // aligned size
        uintptr_t mAddress = 0;   // the address handed out
    };

    static constexpr uint32_t kBlockAlignment = 128;

    FrameArena() = default;
    ~FrameArena() { destroy(); }
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;

    // Frees an earlier block and makes one of size bytes (taken up to a
    // multiple of 128) with room for markers nested allocations.
    void create(uint32_t size, uint32_t markers);
    // Size bytes at the given power-of-two alignment. Running past the
    // capacity or the marker count is fatal: the system sizes the arena so
    // that its largest step fits.
    void* push(uint32_t size, uint32_t alignment);
    // Releases the most recent allocation; popping with none outstanding is
    // fatal. The address is not used.
    void pop(const void* address = nullptr);
    void destroy();

    uint32_t getCapacity() const { return mCapacity; }
    uint32_t getBytesInUse() const { return mBytesInUse; }
    // Outstanding allocations.
    uint32_t getDepth() const { return static_cast<uint32_t>(mpCurrent - mpMarkers); }
    uint32_t getMarkerCapacity() const { return mMarkerCapacity; }

private:
    uint8_t* mpBlock = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mBytesInUse = 0;
    Marker* mpMarkers = nullptr;
    Marker* mpCurrent = nullptr;
    uint32_t mMarkerCapacity = 0;
};

} // namespace nPhysics
