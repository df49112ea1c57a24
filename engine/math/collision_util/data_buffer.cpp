#include "engine/math/collision_util/data_buffer.h"

#include <cstring>

#include "engine/core/memory/allocator.h"

KX_DTI_DEFINE(KxCollisionUtil::KxDataBuffer, KxObject, 0, 0)

namespace KxCollisionUtil {

KxDataBuffer::~KxDataBuffer()
{
    release();
}

bool KxDataBuffer::allocate(uint32_t size)
{
    release();
    if (size == 0)
        return true;
    KxAllocator* allocator = DTI().getAllocator();
    mpData = allocator ? allocator->allocate(size, 16) : nullptr;
    if (mpData)
        std::memset(mpData, 0, size);
    return mpData != nullptr;
}

void KxDataBuffer::release()
{
    if (mpData)
        if (KxAllocator* allocator = DTI().getAllocator())
            allocator->free(mpData);
    mpData = nullptr;
}

} // namespace KxCollisionUtil
