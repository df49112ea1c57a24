#include "engine/render/prim_tex_handle.h"

#include <algorithm>
#include <memory>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property_list.h"
#include "engine/render/primitive_system.h"

KX_DTI_DEFINE(cPrimTexHandleManager, cPrimObj, 0, 0)
KX_DTI_DEFINE(cPrimTexHandle, cPrimObj, 0, 0)

namespace {
const PrimTexSet kEmptySet;
} // namespace

cPrimTexHandleManager::cPrimTexHandleManager(uint32_t max)
{
    max = std::min(max, kMaxEntries);
    KxAllocator* allocator = DTI().getAllocator();
    void* memory = allocator && max ? allocator->allocate(uint32_t(max * sizeof(PrimTexSet)), 16) : nullptr;
    if (!memory)
        return;
    mpEntry = static_cast<PrimTexSet*>(memory);
    std::uninitialized_default_construct_n(mpEntry, max);
    mTextureMax = max;
}

cPrimTexHandleManager::~cPrimTexHandleManager()
{
    if (KxAllocator* allocator = DTI().getAllocator())
        allocator->free(mpEntry);
}

void cPrimTexHandleManager::registerProperties(KxPropertyList* list)
{
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mTextureMax", mTextureMax));
}

uint32_t cPrimTexHandleManager::grant(uint32_t count, PrimTexSet** outBlock, uint32_t* outBase)
{
    if (mUsed >= mTextureMax) {
        *outBlock = nullptr;
        *outBase = 0;
        return 0;
    }
    *outBlock = mpEntry + mUsed;
    *outBase = mUsed;
    const uint32_t granted = std::min(count, mTextureMax - mUsed);
    mUsed += count;
    return granted;
}

const PrimTexSet& cPrimTexHandleManager::getEntry(uint32_t handle) const
{
    return handle < std::min(mUsed, mTextureMax) ? mpEntry[handle] : kEmptySet;
}

void cPrimTexHandle::reserveBlock()
{
    sPrimitive* system = sPrimitive::mpInstance;
    mpBlock = nullptr;
    mBase = 0;
    mSize = system ? system->allocTexHandles(&mpBlock, &mBase, kBlockEntries) : 0;
    mNum = 0;
}

uint32_t cPrimTexHandle::find(const PrimTexSet& set) const
{
    for (uint32_t i = 0; i < mNum; ++i) {
        if (mpBlock[i] == set)
            return mBase + i;
    }
    return 0;
}

uint32_t cPrimTexHandle::add(const PrimTexSet& set)
{
    if (mNum >= mSize) {
        reserveBlock();
        if (mSize == 0)
            return 0;
    }
    mpBlock[mNum] = set;
    return mBase + mNum++;
}

void cPrimTexHandle::clear()
{
    mpBlock = nullptr;
    mNum = 0;
    mSize = 0;
    mBase = 0;
}
