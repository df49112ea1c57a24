#include "engine/core/memory/allocator.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/core/memory/default_allocator.h"
#include "engine/core/property/property_list.h"
#include "platform/interlocked.h"
#include "platform/process.h"
#include "platform/virtual_memory.h"

KX_DTI_DEFINE_ABSTRACT(KxAllocator, KxObject, 0, KxDTI::FLAG_ABSTRACT)

namespace {

// All of these are written during single-threaded start-up and shut-down
// only (the registry under its lock). Static zero-initialisation makes them
// valid before any constructor runs.
struct CategoryNames {
    char names[KxAllocator::kMaxCategories][64];
    uint32_t count;
};
CategoryNames gCategoryNames;
bool gCategoryNamesBuilt;

KxAllocator* gAllocatorTable[KxAllocator::kMaxCategories];

KxAllocator* gRegistry[KxAllocator::kMaxAllocators];
// Slot 0 belongs to the default allocator, whenever it registers.
uint32_t gRegistryCount = 1;

std::atomic<bool> gMultiThreadSwitch;

platform::CriticalSection& registryLock()
{
    static platform::CriticalSection lock;
    return lock;
}

void buildCategoryNames()
{
    if (gCategoryNamesBuilt)
        return;
    gCategoryNamesBuilt = true;
    static const char* const kEngineNames[] = {"DEFAULT",   "GLOBAL",  "STRING", "ARRAY",   "COLLISION",
                                               "TEMPORARY", "DEVELOP", "UI",     "COLLADA", "UNDEFINED"};
    for (uint32_t i = 0; i < 10; ++i)
        std::snprintf(gCategoryNames.names[i], 64, "%s", kEngineNames[i]);
    gCategoryNames.count = 10;
}

[[maybe_unused]] const bool kCategoryNamesReady = (buildCategoryNames(), true);

void ensureDefaultAllocator()
{
    if (!gAllocatorTable[0])
        KxDefaultAllocator::instance();
}

// The default allocator exists from static initialisation on.
[[maybe_unused]] const bool kDefaultAllocatorReady = (ensureDefaultAllocator(), true);

} // namespace

KxAllocator::KxAllocator() = default;

KxAllocator::~KxAllocator()
{
    unregisterSelf();
}

bool KxAllocator::initialize(const char* name, uint16_t type, uint32_t, uint16_t attr)
{
    if (!registerSelf(false))
        return false;
    std::snprintf(mNameBuffer, sizeof(mNameBuffer), "%s", name ? name : "");
    mName = mNameBuffer;
    mType = type;
    mAttr = attr;
    mUsedSize = 0;
    mMaxUsedSize = 0;
    mTotalSize = 0;
    mOwnerThread = platform::currentThreadId();
    mbOwnMemory = true;
    return true;
}

void* KxAllocator::allocate(uint32_t size, uint32_t align, uint32_t tag)
{
    return allocate(size, align, tag, 0);
}

void* KxAllocator::allocate(uint32_t size, uint32_t align)
{
    return allocate(size, align, 0, 0);
}

void* KxAllocator::allocateTop(uint32_t, uint32_t, uint32_t, uint32_t)
{
    return nullptr;
}

void* KxAllocator::allocateTop(uint32_t size, uint32_t align, uint32_t tag)
{
    return allocateTop(size, align, tag, 0);
}

void* KxAllocator::allocateTop(uint32_t size, uint32_t align)
{
    return allocateTop(size, align, 0, 0);
}

uint32_t KxAllocator::getUsedSize() const
{
    return platform::interlockedLoad(mUsedSize);
}

uint32_t KxAllocator::getMaxUsedSize() const
{
    return platform::interlockedLoad(mMaxUsedSize);
}

uint32_t KxAllocator::getAvailSize() const
{
    const uint32_t used = getUsedSize();
    return used < mTotalSize ? mTotalSize - used : 0;
}

void KxAllocator::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CSTRING>(this, "mName", mName, KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U16>(this, "mType", mType));
    list->addProperty(P::member<P::TYPE_U16>(this, "mAttr", mAttr));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTotalSize", mTotalSize));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUsedSize", mUsedSize));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMaxUsedSize", mMaxUsedSize));
    list->addProperty(P::accessor<P::TYPE_U32, &KxAllocator::getTotalSize>(this, "Total", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &KxAllocator::getUsedSize>(this, "Used", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &KxAllocator::getAvailSize>(this, "Avail", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &KxAllocator::getUsedSize>(this, "Map", KX_PROP_READONLY));
}

bool KxAllocator::lock()
{
    if ((mAttr & ATTR_LOCK) ||
        ((mAttr & ATTR_LOCK_MULTITHREAD) && gMultiThreadSwitch.load(std::memory_order_relaxed))) {
        mLock.enter();
        return true;
    }
    return false;
}

void KxAllocator::unlock(bool locked)
{
    if (locked)
        mLock.leave();
}

void KxAllocator::addUsed(uint32_t bytes)
{
    mUsedSize += bytes;
    if (mUsedSize > mMaxUsedSize)
        mMaxUsedSize = mUsedSize;
}

void KxAllocator::subUsed(uint32_t bytes)
{
    mUsedSize -= bytes;
}

bool KxAllocator::registerSelf(bool asDefault)
{
    platform::CriticalSection& lock = registryLock();
    lock.enter();
    bool done = false;
    if (asDefault) {
        gRegistry[0] = this;
        mRegistryIndex = 0;
        done = true;
    } else {
        for (uint32_t i = 1; i < gRegistryCount; ++i) {
            if (!gRegistry[i]) {
                gRegistry[i] = this;
                mRegistryIndex = i;
                done = true;
                break;
            }
        }
        // A full registry refuses the allocator rather than overflow.
        if (!done && gRegistryCount < kMaxAllocators) {
            gRegistry[gRegistryCount] = this;
            mRegistryIndex = gRegistryCount++;
            done = true;
        }
    }
    lock.leave();
    return done;
}

void KxAllocator::unregisterSelf()
{
    if (mRegistryIndex == kNoRegistryIndex)
        return;
    platform::CriticalSection& lock = registryLock();
    lock.enter();
    if (mRegistryIndex < kMaxAllocators && mRegistryIndex != 0 && gRegistry[mRegistryIndex] == this)
        gRegistry[mRegistryIndex] = nullptr;
    mRegistryIndex = kNoRegistryIndex;
    lock.leave();
}

void KxAllocator::setCategoryName(uint32_t index, const char* name)
{
    buildCategoryNames();
    if (index >= kMaxCategories)
        return;
    std::snprintf(gCategoryNames.names[index], 64, "%s", name ? name : "");
}

const char* KxAllocator::getCategoryName(uint32_t index)
{
    buildCategoryNames();
    return index < kMaxCategories ? gCategoryNames.names[index] : "";
}

void KxAllocator::setCategoryCount(uint32_t count)
{
    buildCategoryNames();
    gCategoryNames.count = count <= kMaxCategories ? count : kMaxCategories;
}

uint32_t KxAllocator::getCategoryCount()
{
    buildCategoryNames();
    return gCategoryNames.count;
}

KxAllocator* KxAllocator::getCategoryAllocator(uint32_t category)
{
    if (category >= kMaxCategories)
        return nullptr;
    ensureDefaultAllocator();
    return gAllocatorTable[category];
}

void KxAllocator::setCategoryAllocator(uint32_t category, KxAllocator* allocator)
{
    // The default allocator fills the whole table when it is built: build it
    // first so it cannot overwrite this entry later.
    ensureDefaultAllocator();
    if (category < kMaxCategories)
        gAllocatorTable[category] = allocator;
}

void KxAllocator::fillCategoryTable(KxAllocator* allocator)
{
    platform::CriticalSection& lock = registryLock();
    lock.enter();
    for (KxAllocator*& entry : gAllocatorTable)
        entry = allocator;
    lock.leave();
}

KxAllocator* KxAllocator::getRegistered(uint32_t index)
{
    return index < kMaxAllocators ? gRegistry[index] : nullptr;
}

uint32_t KxAllocator::getRegisteredCount()
{
    return gRegistryCount;
}

void KxAllocator::destroyAll()
{
    for (uint32_t i = 1; i < kMaxCategories; ++i)
        gAllocatorTable[i] = nullptr;
    for (uint32_t i = 1; i < gRegistryCount; ++i) {
        if (KxAllocator* allocator = gRegistry[i])
            delete allocator;
    }
    for (uint32_t i = 1; i < kMaxAllocators; ++i)
        gRegistry[i] = nullptr;
    gRegistryCount = 1;
}

void* KxAllocator::allocSystemPages(uint16_t type, uint32_t size)
{
    if (type > 6 || size == 0)
        return nullptr;
    platform::CriticalSection& lock = registryLock();
    lock.enter();
    void* p = platform::allocatePages(size);
    lock.leave();
    return p;
}

void KxAllocator::freeSystemPages(uint16_t type, void* p, uint32_t size)
{
    if (type > 6 || !p)
        return;
    platform::CriticalSection& lock = registryLock();
    lock.enter();
    platform::freePages(p, size);
    lock.leave();
}

void KxAllocator::setMultiThreadSwitch(bool on)
{
    gMultiThreadSwitch.store(on, std::memory_order_relaxed);
}

bool KxAllocator::getMultiThreadSwitch()
{
    return gMultiThreadSwitch.load(std::memory_order_relaxed);
}

void* allocGlobal(uint32_t size)
{
    KxAllocator* allocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::GLOBAL);
    return allocator ? allocator->allocate(size, 16) : nullptr;
}

void freeGlobal(void* p)
{
    if (KxAllocator* allocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::GLOBAL))
        allocator->free(p);
}
