#include "engine/core/property/property_list.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "platform/critical_section.h"

KX_DTI_DEFINE(KxPropertyList, KxObject, 0, 0)

namespace {

// A run of entries. The first block is static; later ones are one
// allocation of header plus entries and remember the allocator they came
// from, so they go back there even if the category changed meanwhile.
struct PoolBlock {
    KxProperty* entries;
    uint16_t used;
    uint16_t capacity;
    PoolBlock* newer;
    PoolBlock* older;
    KxAllocator* allocator;
};

constexpr uint16_t kFirstBlockEntries = 8192;
constexpr uint16_t kGrowEntries = 1024;
constexpr uint32_t kHeaderBytes = (sizeof(PoolBlock) + 15u) & ~15u;

// The process-wide entry pool, guarded by poolLock(): the free list (linked
// through next), the block chain and the block counters. Constant-initialised,
// so it is usable before any constructor runs.
struct Pool {
    PoolBlock* current = nullptr;
    KxProperty* freeList = nullptr;
    PoolBlock firstBlock{};
    KxProperty firstEntries[kFirstBlockEntries]{};
};
constinit Pool gPool;

// Taken whatever the engine's multi-thread switch says.
platform::CriticalSection& poolLock()
{
    static platform::CriticalSection lock;
    return lock;
}

class PoolLock {
public:
    PoolLock() { poolLock().enter(); }
    ~PoolLock() { poolLock().leave(); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
};

PoolBlock* allocBlock(PoolBlock* older)
{
    KxAllocator* allocator = KxPropertyList::DTI().getAllocator();
    if (!allocator)
        return nullptr;
    void* memory =
        allocator->allocate(kHeaderBytes + kGrowEntries * sizeof(KxProperty), 16, KxPropertyList::DTI().getID());
    if (!memory)
        return nullptr;
    auto* block = static_cast<PoolBlock*>(memory);
    block->entries = reinterpret_cast<KxProperty*>(static_cast<uint8_t*>(memory) + kHeaderBytes);
    block->used = 0;
    block->capacity = kGrowEntries;
    block->newer = nullptr;
    block->older = older;
    block->allocator = allocator;
    return block;
}

} // namespace

KxPropertyList::~KxPropertyList()
{
    clear();
}

KxProperty* KxPropertyList::allocEntry()
{
    PoolLock lock;
    if (KxProperty* entry = gPool.freeList) {
        gPool.freeList = entry->mpNext;
        if (gPool.freeList)
            gPool.freeList->mpPrev = nullptr;
        return entry;
    }
    PoolBlock* block = gPool.current;
    if (!block) {
        block = &gPool.firstBlock;
        *block = PoolBlock{gPool.firstEntries, 0, kFirstBlockEntries, nullptr, nullptr, nullptr};
        gPool.current = block;
    } else if (block->used == block->capacity) {
        PoolBlock* grown = allocBlock(block);
        if (!grown)
            return nullptr;
        block->newer = grown;
        gPool.current = block = grown;
    }
    return &block->entries[block->used++];
}

void KxPropertyList::releasePool()
{
    PoolLock lock;
    for (PoolBlock* block = gPool.current; block && block != &gPool.firstBlock;) {
        PoolBlock* older = block->older;
        block->allocator->free(block);
        block = older;
    }
    gPool.current = nullptr;
    gPool.freeList = nullptr;
}

void KxPropertyList::clear()
{
    if (!mpHead)
        return;
    PoolLock lock;
    for (KxProperty* entry = mpHead; entry;) {
        KxProperty* next = entry->mpNext;
        entry->mpPrev = nullptr;
        entry->mpNext = gPool.freeList;
        gPool.freeList = entry;
        entry = next;
    }
    mpHead = nullptr;
}

bool KxPropertyList::addProperty(const KxProperty& descriptor)
{
    KxProperty* entry = allocEntry();
    if (!entry)
        return false;
    *entry = descriptor;
    entry->mpPrev = nullptr;
    entry->mpNext = mpHead;
    if (mpHead)
        mpHead->mpPrev = entry;
    mpHead = entry;
    return true;
}

KxProperty* KxPropertyList::insertProperty(const KxProperty& descriptor, KxProperty* position)
{
    KxProperty* entry = allocEntry();
    if (!entry)
        return nullptr;
    *entry = descriptor;
    entry->mpPrev = nullptr;
    entry->mpNext = nullptr;
    if (position) {
        // Between position and its head-side neighbour.
        entry->mpNext = position;
        entry->mpPrev = position->mpPrev;
        if (position->mpPrev)
            position->mpPrev->mpNext = entry;
        else
            mpHead = entry;
        position->mpPrev = entry;
    } else if (KxProperty* tail = getTail()) {
        tail->mpNext = entry;
        entry->mpPrev = tail;
    } else {
        mpHead = entry;
    }
    return entry;
}

KxProperty* KxPropertyList::insertList(const KxPropertyList& other, KxProperty* position)
{
    // Copying a list into itself would walk into its own copies.
    if (&other == this)
        return position;
    KxProperty* last = position;
    for (const KxProperty* source = other.getTail(); source; source = source->mpPrev) {
        KxProperty* copy = insertProperty(*source, last);
        if (!copy)
            break;
        last = copy;
    }
    return last;
}

KxProperty* KxPropertyList::find(const char* name) const
{
    if (!name)
        return nullptr;
    for (KxProperty* entry = mpHead; entry; entry = entry->mpNext)
        if (entry->mName && std::strcmp(entry->mName, name) == 0)
            return entry;
    return nullptr;
}

KxProperty* KxPropertyList::findTyped(uint32_t type, const char* name) const
{
    if (!name)
        return nullptr;
    for (KxProperty* entry = mpHead; entry; entry = entry->mpNext)
        if (entry->mType == type && entry->mName && std::strcmp(entry->mName, name) == 0)
            return entry;
    return nullptr;
}

KxProperty* KxPropertyList::getTail() const
{
    KxProperty* entry = mpHead;
    while (entry && entry->mpNext)
        entry = entry->mpNext;
    return entry;
}

KxProperty* KxPropertyList::getAt(uint32_t i) const
{
    KxProperty* entry = getTail();
    for (; entry && i > 0; --i)
        entry = entry->mpPrev;
    return entry;
}

uint32_t KxPropertyList::getCount() const
{
    uint32_t count = 0;
    for (const KxProperty* entry = mpHead; entry; entry = entry->mpNext)
        ++count;
    return count;
}

namespace {

void copyElement(KxProperty& destination, const KxProperty& source, uint16_t skipMask)
{
    // An embedded object is copied member by member, not replaced.
    if (destination.mType == KxProperty::TYPE_CLASS && !destination.isAccessor()) {
        KxObject* to = destination.getData();
        KxObject* from = source.getData();
        if (to && from && to != from)
            to->copyProperties(*from, skipMask);
        return;
    }
    destination.copyValue(source);
}

} // namespace

void KxPropertyList::copyValues(const KxPropertyList& source, uint16_t skipMask)
{
    KxProperty* to = getTail();
    KxProperty* from = source.getTail();
    for (; to && from; to = to->mpPrev, from = from->mpPrev) {
        if ((to->mAttr & skipMask) || to->mType != from->mType)
            continue;
        if (!to->isArray()) {
            copyElement(*to, *from, skipMask);
            continue;
        }
        const uint32_t n = from->getCount();
        to->setCount(n);
        const uint32_t count = n < to->getCount() ? n : to->getCount();
        for (uint32_t i = 0; i < count; ++i) {
            to->mIndex = i;
            from->mIndex = i;
            copyElement(*to, *from, skipMask);
        }
    }
}
