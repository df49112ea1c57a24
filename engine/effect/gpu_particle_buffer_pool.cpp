#include "engine/effect/gpu_particle_buffer_pool.h"

#include "engine/core/memory/allocator.h"
#include "engine/render/vertex_buffer.h"

namespace {

constexpr uint32_t kStagingAlign = 16;

uint8_t* allocStaging(KxAllocator* allocator, uint32_t size)
{
    return allocator && size ? static_cast<uint8_t*>(allocator->allocate(size, kStagingAlign)) : nullptr;
}

// Bump reservation in a locked buffer: a buffer without locked memory
// refuses every range, so nothing is ever written through a stale base.
void* reserveLocked(uint8_t*& base, uint32_t& cursor, uint32_t& used, uint32_t size, bool locked, uint32_t bytes,
                    uint32_t* outOffset)
{
    if (outOffset)
        *outOffset = 0;
    if (!locked || !base || uint64_t(cursor) + bytes > size)
        return nullptr;
    void* at = base;
    if (outOffset)
        *outOffset = cursor;
    cursor += bytes;
    used += bytes;
    base += bytes;
    return at;
}

void* reserveStaging(uint8_t*& cursor, uint32_t& used, uint32_t size, uint32_t bytes)
{
    if (!cursor || uint64_t(used) + bytes > size)
        return nullptr;
    void* at = cursor;
    cursor += bytes;
    used += bytes;
    return at;
}

} // namespace

sGpuParticle::BufferPool::BufferPool(uint32_t vertexBufferSize, uint32_t indexBufferSize, uint32_t vertexStagingSize,
                                     uint32_t indexStagingSize, KxAllocator* allocator)
    : mVertexSize(vertexBufferSize), mIndexSize(indexBufferSize), mpAllocator(allocator),
      mVertexStagingSize(vertexStagingSize), mIndexStagingSize(indexStagingSize)
{
    for (uint32_t i = 0; i < 2; ++i) {
        mpVertexBuffers[i] = new nDraw::VertexBuffer(vertexBufferSize, nDraw::USAGE_DYNAMIC, nullptr);
        mpIndexBuffers[i] = new nDraw::IndexBuffer(indexBufferSize, nDraw::USAGE_DYNAMIC, nullptr);
    }
    mpVertexStaging = mpVertexStagingCursor = allocStaging(allocator, vertexStagingSize);
    mpIndexStaging = mpIndexStagingCursor = allocStaging(allocator, indexStagingSize);
}

sGpuParticle::BufferPool::~BufferPool()
{
    release();
}

void sGpuParticle::BufferPool::beginFrame()
{
    // A buffer whose device memory is gone (failed creation, or a device
    // reset that could not restore it) stays unlocked for the frame.
    if (nDraw::VertexBuffer* vb = mpVertexBuffers[mVertexIndex]) {
        mpVertexBase = static_cast<uint8_t*>(vb->lock(nDraw::LOCK_DISCARD));
        mVertexLocked[mVertexIndex] = mpVertexBase != nullptr;
    }
    mVertexCursor = 0;
    if (nDraw::IndexBuffer* ib = mpIndexBuffers[mIndexIndex]) {
        mpIndexBase = static_cast<uint8_t*>(ib->lock(nDraw::LOCK_DISCARD));
        mIndexLocked[mIndexIndex] = mpIndexBase != nullptr;
    }
    mpVertexStagingCursor = mpVertexStaging;
    mpIndexStagingCursor = mpIndexStaging;
    mIndexCursor = 0;
    mVertexUsed = mIndexUsed = 0;
    mVertexStagingUsed = mIndexStagingUsed = 0;
}

void sGpuParticle::BufferPool::endFrame()
{
    if (mVertexLocked[mVertexIndex]) {
        mpVertexBuffers[mVertexIndex]->unlock();
        mVertexLocked[mVertexIndex] = false;
    }
    if (mIndexLocked[mIndexIndex]) {
        mpIndexBuffers[mIndexIndex]->unlock();
        mIndexLocked[mIndexIndex] = false;
    }
    mpVertexBase = mpIndexBase = nullptr;
    mVertexIndex = (mVertexIndex - 1) & 1;
    mIndexIndex = (mIndexIndex - 1) & 1;
}

void sGpuParticle::BufferPool::release()
{
    for (uint32_t i = 0; i < 2; ++i) {
        if (nDraw::VertexBuffer* vb = mpVertexBuffers[i]) {
            if (mVertexLocked[i])
                vb->unlock();
            vb->release();
        }
        if (nDraw::IndexBuffer* ib = mpIndexBuffers[i]) {
            if (mIndexLocked[i])
                ib->unlock();
            ib->release();
        }
        mpVertexBuffers[i] = nullptr;
        mpIndexBuffers[i] = nullptr;
        mVertexLocked[i] = mIndexLocked[i] = false;
    }
    mpVertexBase = mpIndexBase = nullptr;
    if (mpAllocator) {
        if (mpVertexStaging)
            mpAllocator->free(mpVertexStaging);
        if (mpIndexStaging)
            mpAllocator->free(mpIndexStaging);
    }
    mpVertexStaging = mpVertexStagingCursor = nullptr;
    mpIndexStaging = mpIndexStagingCursor = nullptr;
}

void* sGpuParticle::BufferPool::reserveVertices(uint32_t bytes, uint32_t* outOffset)
{
    return reserveLocked(mpVertexBase, mVertexCursor, mVertexUsed, mVertexSize, mVertexLocked[mVertexIndex], bytes,
                         outOffset);
}

void* sGpuParticle::BufferPool::reserveIndices(uint32_t bytes, uint32_t* outOffset)
{
    return reserveLocked(mpIndexBase, mIndexCursor, mIndexUsed, mIndexSize, mIndexLocked[mIndexIndex], bytes,
                         outOffset);
}

void* sGpuParticle::BufferPool::reserveStagingVertices(uint32_t bytes)
{
    return reserveStaging(mpVertexStagingCursor, mVertexStagingUsed, mVertexStagingSize, bytes);
}

void* sGpuParticle::BufferPool::reserveStagingIndices(uint32_t bytes)
{
    return reserveStaging(mpIndexStagingCursor, mIndexStagingUsed, mIndexStagingSize, bytes);
}
