#include "engine/core/object/dti.h"

#include <cstring>

#include "engine/core/memory/allocator.h"
#include "engine/core/object/crc32.h"

namespace {

// Id table: 256 chains in registration order. Zero-initialised before any
// record is built.
KxDTI* gBuckets[256];

} // namespace

KxDTI::KxDTI(RootTag) {}

KxDTI& KxDTI::root()
{
    static KxDTI record{RootTag{}};
    return record;
}

KxDTI::KxDTI(const char* name, KxDTI* parent, uint32_t size, uint32_t id, uint32_t flags, uint32_t allocatorIndex)
    : mName(name)
{
    mPacked = ((size >> 2) & 0x7FFFFF) | (flags << 29) | ((allocatorIndex & 0x3F) << 23);
    mId = id != 0 ? id : calcCrc32(name, 0xFFFFFFFF) & 0x7FFFFFFF;
    mpParent = parent ? parent : &root();

    KxDTI** link = &mpParent->mpChild;
    while (*link)
        link = &(*link)->mpNext;
    *link = this;

    link = &gBuckets[mId & 0xFF];
    while (*link)
        link = &(*link)->mpNextBucket;
    *link = this;
}

KxDTI::KxDTI(const KxDTI& other)
    : mName(other.mName), mpNext(other.mpNext), mpChild(other.mpChild), mpParent(other.mpParent),
      mpNextBucket(other.mpNextBucket), mPacked(other.mPacked), mId(other.mId), mbNeverLoaded(other.mbNeverLoaded)
{}

bool KxDTI::isKindOf(const KxDTI* base) const
{
    if (!base)
        return false;
    for (const KxDTI* r = this; r; r = r->getParent())
        if (r->isSameClass(base))
            return true;
    return false;
}

bool KxDTI::isLoadable() const
{
    if (isAbstract())
        return false;
    for (const KxDTI* r = this; r; r = r->getParent())
        if (r->mbNeverLoaded)
            return false;
    return true;
}

KxDTI::~KxDTI() = default;

KxObject* KxDTI::createInstance() const
{
    return nullptr;
}

KxDTI* KxDTI::findById(uint32_t id)
{
    for (KxDTI* r = gBuckets[id & 0xFF]; r; r = r->mpNextBucket)
        if (r->mId == id)
            return r;
    return nullptr;
}

KxDTI* KxDTI::findByName(const char* name, KxDTI* start)
{
    if (!name || !start)
        return nullptr;
    if (start->mName && std::strcmp(start->mName, name) == 0)
        return start;
    for (KxDTI* child = start->mpChild; child; child = child->mpNext)
        if (KxDTI* found = findByName(name, child))
            return found;
    return nullptr;
}

void KxDTI::sortAll()
{
    sortChildren(&root());
}

void KxDTI::sortChildren(KxDTI* record)
{
    KxDTI* remaining = record->mpChild;
    KxDTI* sorted = nullptr;
    KxDTI** tail = &sorted;
    while (remaining) {
        // Strictly-greater replacement keeps equal names in registration order.
        KxDTI** bestLink = &remaining;
        for (KxDTI** link = &(*bestLink)->mpNext; *link; link = &(*link)->mpNext)
            if (std::strcmp((*bestLink)->mName, (*link)->mName) > 0)
                bestLink = link;
        KxDTI* best = *bestLink;
        *bestLink = best->mpNext;
        best->mpNext = nullptr;
        *tail = best;
        tail = &best->mpNext;
    }
    record->mpChild = sorted;
    for (KxDTI* child = sorted; child; child = child->mpNext)
        sortChildren(child);
}

void KxDTI::setAllocatorIndex(uint32_t index)
{
    mPacked = (mPacked & ~(0x3Fu << 23)) | ((index & 0x3F) << 23);
}

KxAllocator* KxDTI::getAllocator() const
{
    return KxAllocator::getCategoryAllocator(getAllocatorIndex());
}

void* KxDTI::allocInstance(const KxDTI& record, std::size_t size)
{
    KxAllocator* allocator = record.getAllocator();
    return allocator ? allocator->allocate(static_cast<uint32_t>(size), 16, record.mId) : nullptr;
}

void KxDTI::freeInstance(const KxDTI& record, void* p)
{
    if (KxAllocator* allocator = record.getAllocator())
        allocator->free(p);
}
