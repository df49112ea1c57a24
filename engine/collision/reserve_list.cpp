#include "engine/collision/reserve_list.h"

#include "engine/collision/collision_system.h"
#include "engine/core/memory/allocator.h"

KxAllocator* collisionSystemAllocator()
{
    return sCollision::DTI().getAllocator();
}

void* collisionSystemAllocate(uint32_t bytes)
{
    KxAllocator* allocator = collisionSystemAllocator();
    return allocator ? allocator->allocate(bytes, 16) : nullptr;
}

void collisionSystemFree(void* block)
{
    if (block)
        collisionSystemAllocator()->free(block);
}
