#include "engine/core/memory/default_allocator.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/object/assert.h"
#include "platform/process.h"

KX_DTI_DEFINE_ABSTRACT(KxDefaultAllocator, KxAllocator, 0, 0)

namespace {

// Three words precede every block: the raw pointer from the standard heap,
// the requested size and a check word that tells our blocks from others.
struct BlockHeader {
    void* raw;
    uint64_t size;
    uint64_t check;
};

constexpr uint64_t kCheckSalt = 0x4B78446566416C63ull;

uint64_t checkWord(const BlockHeader& h)
{
    return reinterpret_cast<uintptr_t>(h.raw) ^ h.size ^ kCheckSalt;
}

bool readHeader(void* p, BlockHeader& h)
{
    std::memcpy(&h, static_cast<char*>(p) - sizeof(BlockHeader), sizeof(BlockHeader));
    return h.check == checkWord(h) && static_cast<char*>(h.raw) < static_cast<char*>(p);
}

} // namespace

KxDefaultAllocator& KxDefaultAllocator::instance()
{
    // Never destroyed: blocks may still be freed during static clean-up.
    alignas(KxDefaultAllocator) static unsigned char storage[sizeof(KxDefaultAllocator)];
    static KxDefaultAllocator* allocator = ::new (storage) KxDefaultAllocator;
    return *allocator;
}

KxDefaultAllocator::KxDefaultAllocator()
{
    registerSelf(true);
    std::strcpy(mNameBuffer, "Default");
    mType = 0;
    mAttr = 0x46;
    mOwnerThread = platform::currentThreadId();
    fillCategoryTable(this);
}

void* KxDefaultAllocator::allocate(uint32_t size, uint32_t align, uint32_t, uint32_t)
{
    if (align < 16)
        align = 16;
    ScopedLock guard(*this);
    char* raw = static_cast<char*>(std::malloc(std::size_t(size) + align + sizeof(BlockHeader)));
    if (!raw)
        return nullptr;
    uintptr_t result = (reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader) + align - 1) & ~uintptr_t(align - 1);
    BlockHeader h{raw, size, 0};
    h.check = checkWord(h);
    std::memcpy(reinterpret_cast<char*>(result) - sizeof(BlockHeader), &h, sizeof(h));
    mUsedSize += size;
    mTotalSize += size;
    if (mUsedSize > mMaxUsedSize)
        mMaxUsedSize = mUsedSize;
    return reinterpret_cast<void*>(result);
}

void KxDefaultAllocator::free(void* p)
{
    if (!p)
        return;
    BlockHeader h;
    if (!readHeader(p, h)) {
        KX_ASSERT(false, "KxDefaultAllocator: free of a block it does not own (%p).", p);
        return;
    }
    ScopedLock guard(*this);
    // Clear the check word so that a second free is caught too.
    std::memset(static_cast<char*>(p) - sizeof(BlockHeader), 0, sizeof(BlockHeader));
    mUsedSize -= static_cast<uint32_t>(h.size);
    mTotalSize -= static_cast<uint32_t>(h.size);
    std::free(h.raw);
}

uint32_t KxDefaultAllocator::sizeOf(void* p)
{
    BlockHeader h;
    if (!p || !readHeader(p, h))
        return 0;
    return static_cast<uint32_t>(h.size);
}
