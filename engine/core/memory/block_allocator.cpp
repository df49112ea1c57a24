#include "engine/core/memory/block_allocator.h"

#include <cstring>

#include "engine/core/memory/region_access.h"
#include "engine/core/object/assert.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxBlockAllocator, KxAllocator, 0, 0)

namespace {

constexpr uint32_t kSlotBytes = sizeof(uint32_t);

} // namespace

void KxBlockAllocator::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxAllocator::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mBlockNum", mBlockNum));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBlockSize", mBlockSize));
    list->addProperty(P::member<P::TYPE_U32>(this, "mEmptyPt", mEmptyPt));
}

KxBlockAllocator::~KxBlockAllocator()
{
    if (mbOwnMemory && mpRegion)
        freeSystemPages(mType, mpRegion, mRegionSize);
}

bool KxBlockAllocator::initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr)
{
    return setUp(name, type, size, kDefaultBlockSize, nullptr, attr);
}

bool KxBlockAllocator::initializeWithBlockSize(const char* name, uint16_t type, uint32_t size, uint32_t blockSize,
                                               std::byte* region, uint16_t attr)
{
    return setUp(name, type, size, blockSize, region, attr | ATTR_LOCK_MULTITHREAD);
}

bool KxBlockAllocator::setUp(const char* name, uint16_t type, uint32_t size, uint32_t blockSize, std::byte* region,
                             uint16_t attr)
{
    // Initialised once: a second call would leak the region and the slot.
    if (mRegistryIndex != kNoRegistryIndex || blockSize == 0)
        return false;
    const bool own = region == nullptr;
    if (own) {
        region = static_cast<std::byte*>(allocSystemPages(type, size));
        if (!region)
            return false;
    }
    if (!KxAllocator::initialize(name, type, size, attr)) {
        if (own)
            freeSystemPages(type, region, size);
        return false;
    }
    mbOwnMemory = own;
    mpRegion = region;
    mRegionSize = size;
    mBlockSize = blockSize;

    // One stack slot per block the whole region could hold comes off its end.
    const uint32_t usable = size - (size / blockSize) * kSlotBytes;
    mpFreeStack = region + usable;
    mBlockNum = usable / blockSize;
    mEmptyPt = mBlockNum;
    mTotalSize = usable;
    // Slot i holds block i, so the first blocks handed out are the highest.
    for (uint32_t i = 0; i < mBlockNum; ++i)
        setStackSlot(i, i * blockSize);
    return true;
}

void* KxBlockAllocator::allocate(uint32_t size, uint32_t align, uint32_t, uint32_t)
{
    align = normalizeAlignment(align, 1);
    // Every block shares the alignment of the region start and block size.
    if (align == 0 || size > mBlockSize || ((reinterpret_cast<uintptr_t>(mpRegion) | mBlockSize) & (align - 1)))
        return nullptr;
    ScopedLock guard(*this);
    if (mEmptyPt == 0)
        return nullptr;
    --mEmptyPt;
    std::byte* block = mpRegion + stackSlot(mEmptyPt);
    addUsed(mBlockSize);
    if (mAttr & ATTR_ZERO_FILL)
        std::memset(block, 0, size);
    return block;
}

void KxBlockAllocator::free(void* p)
{
    if (!p)
        return;
    ScopedLock guard(*this);
    // A pointer outside the blocks or off a block start is not ours, and a
    // free with every block already on the stack would overflow it.
    if (!isBlock(p) || mEmptyPt >= mBlockNum) {
        KX_ASSERT(false, "KxBlockAllocator: free of a block it does not own (%p).", p);
        return;
    }
    setStackSlot(mEmptyPt, static_cast<uint32_t>(static_cast<std::byte*>(p) - mpRegion));
    ++mEmptyPt;
    subUsed(mBlockSize);
}

uint32_t KxBlockAllocator::sizeOf(void* p)
{
    return p && isBlock(p) ? mBlockSize : 0;
}

bool KxBlockAllocator::isBlock(const void* p) const
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(mpRegion);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return mpRegion && at >= start && at - start < uint64_t(mBlockNum) * mBlockSize && (at - start) % mBlockSize == 0;
}

uint32_t KxBlockAllocator::stackSlot(uint32_t index) const
{
    return loadRecord<uint32_t>(mpFreeStack + index * kSlotBytes);
}

void KxBlockAllocator::setStackSlot(uint32_t index, uint32_t offset)
{
    storeRecord(mpFreeStack + index * kSlotBytes, offset);
}
