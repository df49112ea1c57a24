#include "engine/ai/system/ai_object.h"

#include <cstdint>

#include "engine/core/memory/allocator.h"

KX_DTI_DEFINE(cAIObject, KxObject, 0, 0)
KX_DTI_DEFINE(cAIResource, KxObject, 0, 0)

namespace nAI {

void* allocArray(const KxDTI& owner, std::size_t size)
{
    KxAllocator* allocator = owner.getAllocator();
    if (!allocator || size == 0 || size > UINT32_MAX)
        return nullptr;
    return allocator->allocate(static_cast<uint32_t>(size), 16);
}

void freeArray(const KxDTI& owner, void* p)
{
    if (!p)
        return;
    if (KxAllocator* allocator = owner.getAllocator())
        allocator->free(p);
}

} // namespace nAI
