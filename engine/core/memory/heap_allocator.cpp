#include "engine/core/memory/heap_allocator.h"

#include <bit>
#include <cstring>

#include "engine/core/memory/region_access.h"
#include "engine/core/object/assert.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxHeapAllocator, KxAllocator, 0, 0)

void KxHeapAllocator::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxAllocator::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mRealSize", mRealSize));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBreakNo", mBreakNo));
    list->addProperty(P::accessor<P::TYPE_U32, &KxHeapAllocator::getCalledNo>(this, "CalledNo", KX_PROP_READONLY));
}

namespace {

constexpr uint32_t kUnit = 16;
constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kHeaderUnits = kHeaderBytes / kUnit;
constexpr uint32_t kNull = 0xFFFFFFFF;
// Live headers carry their offset mixed with this; a freed header is cleared.
constexpr uint32_t kCheckSalt = 0x48656170;

// Floor of log2, 16 from 65,536 up; only blocks with free units are filed.
uint32_t sizeClass(uint32_t units)
{
    return units >= 65536 ? 16 : static_cast<uint32_t>(std::bit_width(units | 1)) - 1;
}

} // namespace

// A block's area starts gap bytes before its header and spans used plus
// free units; the used part holds the gap, the header and the data.
struct KxHeapAllocator::Header {
    uint32_t prev; // the block whose area precedes; kNull for the region's first
    uint32_t next;
    uint32_t freePrev; // free-list links, while the block has free units
    uint32_t freeNext;
    uint32_t usedUnits;
    uint32_t freeUnits;
    uint16_t gap;
    uint16_t slack; // used units * 16 minus the requested size
    uint32_t check;
};

KxHeapAllocator::KxHeapAllocator()
{
    for (ClassList& list : mFree)
        list = {kNull, kNull};
}

KxHeapAllocator::~KxHeapAllocator()
{
    if (mbOwnMemory && mpRegion)
        freeSystemPages(mType, mpRegion, mPagesSize);
}

bool KxHeapAllocator::initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr)
{
    return setUp(name, type, size, nullptr, attr);
}

bool KxHeapAllocator::initializeWithRegion(const char* name, uint16_t type, uint32_t size, std::byte* region)
{
    return setUp(name, type, size, region, ATTR_LOCK_MULTITHREAD);
}

bool KxHeapAllocator::setUp(const char* name, uint16_t type, uint32_t size, std::byte* region, uint16_t attr)
{
    // Initialised once: a second call would leak the region and the slot.
    if (mRegistryIndex != kNoRegistryIndex)
        return false;
    const bool own = region == nullptr;
    if (own)
        region = static_cast<std::byte*>(allocSystemPages(type, size));
    if (!region)
        return false;
    const uint32_t skip = static_cast<uint32_t>(alignUp(reinterpret_cast<uintptr_t>(region), kUnit) -
                                                reinterpret_cast<uintptr_t>(region));
    const uint32_t bytes = size > skip ? (size - skip) & ~(kUnit - 1) : 0;
    // The first block's header and at least one unit to hand out.
    if (bytes < kHeaderBytes + kUnit || !KxAllocator::initialize(name, type, size, attr)) {
        if (own)
            freeSystemPages(type, region, size);
        return false;
    }
    mbOwnMemory = own;
    mPagesSize = size;
    mpRegion = region + skip;
    mRegionSize = bytes;
    mTotalSize = bytes;

    // The first block is a bare header that owns the rest of the region.
    store(0, Header{kNull, kNull, kNull, kNull, kHeaderUnits, bytes / kUnit - kHeaderUnits, 0, 0, kCheckSalt});
    file(0);
    return true;
}

void* KxHeapAllocator::allocate(uint32_t size, uint32_t align, uint32_t, uint32_t)
{
    align = normalizeAlignment(align, 1);
    if (align == 0 || align > kMaxAlignment || !mpRegion)
        return nullptr;
    // Header, alignment slack and rounding.
    const uint64_t units = (uint64_t(size) + align + kHeaderBytes + kUnit - 1) / kUnit;
    if (units > mRegionSize / kUnit)
        return nullptr;
    const uint32_t n = static_cast<uint32_t>(units);

    ScopedLock guard(*this);
    // Each class list holds blocks of its class; every higher class fits.
    uint32_t found = kNull;
    for (uint32_t c = sizeClass(n); c < kClassCount && found == kNull; ++c) {
        for (uint32_t b = mFree[c].first; b != kNull; b = header(b).freeNext) {
            if (header(b).freeUnits >= n) {
                found = b;
                break;
            }
        }
    }
    if (found == kNull)
        return nullptr;

    unfile(found);
    Header owner = header(found);
    const uint32_t area = found - owner.gap + owner.usedUnits * kUnit;
    const uintptr_t base = reinterpret_cast<uintptr_t>(mpRegion);
    const uint32_t block = static_cast<uint32_t>(alignUp(base + area + kHeaderBytes, align) - kHeaderBytes - base);
    const Header carved{found,
                        owner.next,
                        kNull,
                        kNull,
                        n,
                        owner.freeUnits - n,
                        static_cast<uint16_t>(block - area),
                        static_cast<uint16_t>(n * kUnit - size),
                        block ^ kCheckSalt};
    if (owner.next != kNull) {
        Header next = header(owner.next);
        next.prev = block;
        store(owner.next, next);
    }
    owner.freeUnits = 0;
    owner.next = block;
    store(found, owner);
    store(block, carved);
    if (carved.freeUnits > 0)
        file(block);
    addUsed(n * kUnit);

    std::byte* p = mpRegion + block + kHeaderBytes;
    if (mAttr & ATTR_ZERO_FILL)
        std::memset(p, 0, size);
    return p;
}

void KxHeapAllocator::free(void* p)
{
    if (!p)
        return;
    ScopedLock guard(*this);
    const uint32_t block = findBlock(p);
    if (block == kNull) {
        KX_ASSERT(false, "KxHeapAllocator: free of a block it does not own (%p).", p);
        return;
    }
    Header h = header(block);
    subUsed(h.usedUnits * kUnit);
    if (h.freeUnits > 0)
        unfile(block);
    if (header(h.prev).freeUnits > 0)
        unfile(h.prev);

    // The block's whole area goes to the block before it.
    Header prev = header(h.prev);
    prev.freeUnits += h.usedUnits + h.freeUnits;
    prev.next = h.next;
    store(h.prev, prev);
    if (h.next != kNull) {
        Header next = header(h.next);
        next.prev = h.prev;
        store(h.next, next);
    }
    // A second free of the same pointer then fails the header check.
    h.check = 0;
    store(block, h);
    file(h.prev);
}

uint32_t KxHeapAllocator::sizeOf(void* p)
{
    if (!p)
        return 0;
    ScopedLock guard(*this);
    const uint32_t block = findBlock(p);
    if (block == kNull)
        return 0;
    const Header h = header(block);
    return h.usedUnits * kUnit - h.slack;
}

uint32_t KxHeapAllocator::findBlock(const void* p) const
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(mpRegion);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    // The first block is never handed out, so data starts two headers in.
    if (!mpRegion || at < base + 2 * kHeaderBytes || at - base >= mRegionSize || (at - base) % kUnit != 0)
        return kNull;
    const uint32_t block = static_cast<uint32_t>(at - base) - kHeaderBytes;
    const Header h = header(block);
    if (h.check != (block ^ kCheckSalt) || h.prev >= mRegionSize || h.prev % kUnit != 0)
        return kNull;
    return header(h.prev).next == block ? block : kNull;
}

KxHeapAllocator::Header KxHeapAllocator::header(uint32_t block) const
{
    static_assert(sizeof(Header) == kHeaderBytes);
    return loadRecord<Header>(mpRegion + block);
}

void KxHeapAllocator::store(uint32_t block, const Header& h)
{
    storeRecord(mpRegion + block, h);
}

void KxHeapAllocator::file(uint32_t block)
{
    Header h = header(block);
    ClassList& list = mFree[sizeClass(h.freeUnits)];
    // Small classes take the block at their end in constant time; large ones
    // keep address order so that lower addresses are used first.
    uint32_t before = kNull;
    if (sizeClass(h.freeUnits) > 4) {
        before = list.first;
        while (before != kNull && before < block)
            before = header(before).freeNext;
    }
    const uint32_t after = before == kNull ? list.last : header(before).freePrev;
    h.freePrev = after;
    h.freeNext = before;
    store(block, h);
    if (after == kNull) {
        list.first = block;
    } else {
        Header a = header(after);
        a.freeNext = block;
        store(after, a);
    }
    if (before == kNull) {
        list.last = block;
    } else {
        Header b = header(before);
        b.freePrev = block;
        store(before, b);
    }
}

void KxHeapAllocator::unfile(uint32_t block)
{
    Header h = header(block);
    ClassList& list = mFree[sizeClass(h.freeUnits)];
    if (h.freePrev == kNull) {
        list.first = h.freeNext;
    } else {
        Header a = header(h.freePrev);
        a.freeNext = h.freeNext;
        store(h.freePrev, a);
    }
    if (h.freeNext == kNull) {
        list.last = h.freePrev;
    } else {
        Header b = header(h.freeNext);
        b.freePrev = h.freePrev;
        store(h.freeNext, b);
    }
    h.freePrev = kNull;
    h.freeNext = kNull;
    store(block, h);
}
