#pragma once
#include <cstdint>

// Vertex space of primitives: chunks of 128 KiB taken from the primitive
// system, filled front to back. reserve hands out the current position
// for a request and keeps its size pending until the caller commits it.
class cPrimBuffer {
public:
    static constexpr uint32_t kChunkSize = 0x20000;

    // Takes a new chunk of bytes from the primitive system: its size, 0
    // (and no chunk) when there is none.
    uint32_t alloc(uint32_t bytes);
    // The current position for bytes, moving to a new chunk when the
    // current one has no room; null when even a new chunk is too small.
    void* reserve(uint32_t bytes);

    uint32_t getPending() const { return mPending; }
    uint32_t getCapacity() const { return mCapacity; }
    uint32_t getUsed() const { return mUsed; }
    void setUsed(uint32_t used) { mUsed = used; }

private:
    uint32_t mPending = 0;
    uint32_t mCapacity = 0;
    uint32_t mUsed = 0;
    uint8_t* mpChunk = nullptr;
};
