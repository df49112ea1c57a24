#include "engine/render/prim_buffer.h"

#include "engine/render/primitive_system.h"

uint32_t cPrimBuffer::alloc(uint32_t bytes)
{
    sPrimitive* primitives = sPrimitive::mpInstance;
    mpChunk = primitives ? static_cast<uint8_t*>(primitives->allocChunk(bytes)) : nullptr;
    mCapacity = mpChunk ? bytes : 0;
    return mCapacity;
}

void* cPrimBuffer::reserve(uint32_t bytes)
{
    mPending = 0;
    if (!mpChunk || uint64_t(mUsed) + bytes > mCapacity) {
        alloc(kChunkSize);
        mUsed = 0;
    }
    if (!mpChunk || mCapacity < bytes)
        return nullptr;
    mPending = bytes;
    return mpChunk + mUsed;
}
