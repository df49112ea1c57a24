#include "engine/render/prim_buffer.h"

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/render/primitive_system.h"

KX_DTI_DEFINE(cPrimBufferManager, cPrimObj, 0, 0)
KX_DTI_DEFINE(cPrimBuffer, cPrimObj, 0, 0)

cPrimBufferManager::cPrimBufferManager(uint32_t totalSize) : mTotalSize(totalSize)
{
    KxAllocator* allocator = DTI().getAllocator();
    mpBase = allocator && totalSize ? static_cast<uint8_t*>(allocator->allocate(totalSize, 16)) : nullptr;
    mpCursor = mpBase;
}

cPrimBufferManager::~cPrimBufferManager()
{
    if (KxAllocator* allocator = DTI().getAllocator())
        allocator->free(mpBase);
}

void cPrimBufferManager::registerProperties(KxPropertyList* list)
{
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mTotalSize", mTotalSize, 3));
}

uint32_t cPrimBufferManager::grant(uint32_t size, uint8_t** outBlock)
{
    *outBlock = nullptr;
    if (!mpBase)
        return 0;
    // In 64 bits, so a huge request cannot wrap the used size.
    if (uint64_t(mUsedSize) + size > mTotalSize)
        size = mTotalSize - mUsedSize;
    if (size == 0)
        return 0;
    *outBlock = mpCursor;
    mpCursor += size;
    mUsedSize += size;
    return size;
}

void cPrimBufferManager::reset()
{
    mpCursor = mpBase;
    mUsedSize = 0;
}

uint32_t cPrimBuffer::alloc(uint32_t size)
{
    uint8_t* block = nullptr;
    sPrimitive* system = sPrimitive::mpInstance;
    mBlockSize = system ? system->allocVertexMemory(&block, size) : 0;
    mBlockUsed = 0;
    mpBlock = block;
    mpCursor = block;
    return mBlockSize;
}

void* cPrimBuffer::reserve(uint32_t size)
{
    mPending = 0;
    if (uint64_t(mBlockUsed) + size > mBlockSize) {
        alloc(kBlockSize);
        if (mBlockSize < size)
            return nullptr;
    }
    mPending = size;
    return mpCursor;
}

void cPrimBuffer::commit()
{
    if (mPending == 0)
        return;
    mpCursor += mPending;
    mBlockUsed += mPending;
    mPending = 0;
}

void cPrimBuffer::clear()
{
    mBlockSize = 0;
    mBlockUsed = 0;
    mpBlock = nullptr;
    mpCursor = nullptr;
}
