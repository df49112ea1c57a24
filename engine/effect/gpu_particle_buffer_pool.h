#pragma once
#include <cstdint>

#include "engine/effect/gpu_particle.h"

// The memory of one frame's dynamic particle draws: two dynamic vertex and
// two dynamic 16-bit index buffers used alternately (frame N writes pair
// N mod 2 while the rendering thread submits the other), and two staging
// blocks of ordinary memory. Ranges are handed out by bump reservation and
// come back only when the next frame begins. Owned by sGpuParticle, which
// serialises every call under its lock.
class sGpuParticle::BufferPool {
public:
    // Staging blocks come from allocator (aligned to 16); a device buffer
    // that cannot be made stays missing and refuses the ranges in it.
    BufferPool(uint32_t vertexBufferSize, uint32_t indexBufferSize, uint32_t vertexStagingSize,
               uint32_t indexStagingSize, KxAllocator* allocator);
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // Locks the current pair with discard and rewinds every cursor.
    void beginFrame();
    // Unlocks the current pair and flips to the other.
    void endFrame();
    // Unlocks and releases the device buffers (the renderer defers their
    // deletion while in flight) and frees the staging blocks.
    void release();

    // Address of n bytes in the current buffer, the offset of the range
    // written out; none (offset 0) when they do not fit or the buffer has
    // no locked memory.
    void* reserveVertices(uint32_t bytes, uint32_t* outOffset);
    void* reserveIndices(uint32_t bytes, uint32_t* outOffset);
    // n bytes of staging; none when they do not fit.
    void* reserveStagingVertices(uint32_t bytes);
    void* reserveStagingIndices(uint32_t bytes);

    uint32_t getVertexBufferIndex() const { return mVertexIndex; }
    uint32_t getIndexBufferIndex() const { return mIndexIndex; }
    uint32_t getVertexBufferSize() const { return mVertexSize; }
    uint32_t getIndexBufferSize() const { return mIndexSize; }
    uint32_t getVertexStagingSize() const { return mVertexStagingSize; }
    uint32_t getIndexStagingSize() const { return mIndexStagingSize; }
    uint32_t getVertexBytesUsed() const { return mVertexUsed; }
    uint32_t getIndexBytesUsed() const { return mIndexUsed; }
    uint32_t getVertexStagingUsed() const { return mVertexStagingUsed; }
    uint32_t getIndexStagingUsed() const { return mIndexStagingUsed; }
    nDraw::VertexBuffer* getVertexBuffer(uint32_t i) const { return mpVertexBuffers[i & 1]; }
    nDraw::IndexBuffer* getIndexBuffer(uint32_t i) const { return mpIndexBuffers[i & 1]; }
    nDraw::VertexBuffer* getCurrentVertexBuffer() const { return mpVertexBuffers[mVertexIndex]; }
    nDraw::IndexBuffer* getCurrentIndexBuffer() const { return mpIndexBuffers[mIndexIndex]; }
    bool isVertexBufferLocked(uint32_t i) const { return mVertexLocked[i & 1]; }
    bool isIndexBufferLocked(uint32_t i) const { return mIndexLocked[i & 1]; }

private:
    uint32_t mVertexIndex = 0;
    uint32_t mIndexIndex = 0;
    uint32_t mVertexSize;
    uint32_t mVertexUsed = 0;
    uint32_t mVertexCursor = 0;
    nDraw::VertexBuffer* mpVertexBuffers[2] = {};
    bool mVertexLocked[2] = {};
    uint8_t* mpVertexBase = nullptr;
    uint32_t mIndexSize;
    uint32_t mIndexUsed = 0;
    uint32_t mIndexCursor = 0;
    nDraw::IndexBuffer* mpIndexBuffers[2] = {};
    bool mIndexLocked[2] = {};
    uint8_t* mpIndexBase = nullptr;
    KxAllocator* mpAllocator;
    uint8_t* mpVertexStaging = nullptr;
    uint8_t* mpVertexStagingCursor = nullptr;
    uint32_t mVertexStagingSize;
    uint32_t mVertexStagingUsed = 0;
    uint8_t* mpIndexStaging = nullptr;
    uint8_t* mpIndexStagingCursor = nullptr;
    uint32_t mIndexStagingSize;
    uint32_t mIndexStagingUsed = 0;
};
