#include "engine/core/memory/virtual_allocator.h"

#include <bit>
#include <cstring>

#include "engine/core/memory/region_access.h"
#include "engine/core/object/assert.h"
#include "platform/virtual_memory.h"

KX_DTI_DEFINE(KxVirtualAllocator, KxAllocator, 0, 0)

namespace {

constexpr uint32_t kUnit = 16;
constexpr uint32_t kHeaderBytes = 32;
constexpr uint32_t kHeaderUnits = kHeaderBytes / kUnit;
constexpr uint32_t kNull = 0xFFFFFFFF;
// Offsets are 32 bits: the largest reserve is the last 64 KiB step below 4 GiB.
constexpr uint64_t kMaxReserve = 0x100000000ull - KxVirtualAllocator::kPageSize;
// A remainder this large becomes a free block of its own.
constexpr uint32_t kMinSplitUnits = 3;

uint32_t sizeClass(uint64_t units)
{
    for (uint32_t i = 0; i < KxVirtualAllocator::kClassCount - 1; ++i)
        if ((uint64_t(1) << i) >= units)
            return i;
    return KxVirtualAllocator::kClassCount - 1;
}

} // namespace

// A block is its header, then used units (alignment slack and data), then
// free units: all of them for a free block, or a remainder too small to
// split for a used one.
struct KxVirtualAllocator::Header {
    uint32_t prev; // address neighbours
    uint32_t next;
    uint32_t freePrev; // class-list links while free
    uint32_t freeNext;
    uint32_t sizeUnits; // header included; just the header for a free block
    uint32_t freeUnits;
    uint32_t data; // offset of the pointer handed out; 0 while free
    // The header's own offset, or kNull once absorbed. It is the word before
    // the pointer of a block without alignment slack; with slack, that word
    // is written separately.
    uint32_t self;
};

KxVirtualAllocator::KxVirtualAllocator()
{
    for (uint32_t& first : mFreeFirst)
        first = kNull;
}

KxVirtualAllocator::~KxVirtualAllocator()
{
    releaseRegion();
}

bool KxVirtualAllocator::initialize(const char* name, uint16_t type, uint32_t commitLimit, uint16_t attr)
{
    return setUp(name, type, attr, commitLimit, kDefaultReserveSize, nullptr);
}

bool KxVirtualAllocator::initializeWithRegion(const char* name, uint32_t commitLimit, uint32_t reserveSize,
                                              std::byte* region)
{
    // A caller's range cannot grow, so its size must already be whole pages.
    const uint64_t size = region ? reserveSize : alignUp(reserveSize, kPageSize);
    return setUp(name, 0, ATTR_LOCK_MULTITHREAD, commitLimit, size, region);
}

bool KxVirtualAllocator::initializeWithReserve(const char* name, uint16_t type, uint32_t commitLimit,
                                               uint32_t reserveSize)
{
    return setUp(name, type, ATTR_LOCK_MULTITHREAD, commitLimit, alignUp(reserveSize, kPageSize), nullptr);
}

bool KxVirtualAllocator::setUp(const char* name, uint16_t type, uint16_t attr, uint32_t commitLimit,
                               uint64_t reserveSize, std::byte* region)
{
    // Initialised once: a second call would leak the reserve and the slot.
    const uint64_t limit = alignUp(commitLimit, kPageSize);
    if (mRegistryIndex != kNoRegistryIndex || mpReserve || limit == 0 || reserveSize == 0 ||
        reserveSize % kPageSize != 0 || reserveSize > kMaxReserve ||
        reinterpret_cast<uintptr_t>(region) % platform::pageSize() != 0)
        return false;

    // Set before anything is taken, so that releaseRegion can undo a failure.
    mType = type;
    mbOwnMemory = region == nullptr;
    mReserveSize = static_cast<uint32_t>(reserveSize);
    mCommitLimit = static_cast<uint32_t>(limit > kMaxReserve ? kMaxReserve : limit);
    mPageLimit = static_cast<uint32_t>(limit / kPageSize);
    mpReserve = region ? region : static_cast<std::byte*>(platform::reserveMemory(mReserveSize));
    mBitmapBytes = (mReserveSize / kPageSize + 7) / 8;
    mpCommitBitmap = static_cast<std::byte*>(allocSystemPages(type, mBitmapBytes));
    if (!mpReserve || !mpCommitBitmap || !commitPages(0, 0) || !KxAllocator::initialize(name, type, 0, attr)) {
        releaseRegion();
        return false;
    }
    mbOwnMemory = region == nullptr;
    mTotalSize = mReserveSize;

    // The whole reserve is one free block; its header counts as used.
    store(0, Header{kNull, kNull, kNull, kNull, kHeaderUnits, mReserveSize / kUnit - kHeaderUnits, 0, 0});
    file(0);
    addUsed(kHeaderBytes);
    return true;
}

void KxVirtualAllocator::releaseRegion()
{
    if (mpReserve && mbOwnMemory) {
        platform::releaseMemory(mpReserve, mReserveSize);
    } else if (mpReserve && mpCommitBitmap) {
        // The caller's range goes back as it came: reserved, not committed.
        for (uint32_t page = 0; page < mReserveSize / kPageSize; ++page)
            if (isPageCommitted(page))
                platform::decommitMemory(mpReserve + uint64_t(page) * kPageSize, kPageSize);
    }
    if (mpCommitBitmap)
        freeSystemPages(mType, mpCommitBitmap, mBitmapBytes);
    mpReserve = nullptr;
    mpCommitBitmap = nullptr;
    mCommittedPages = 0;
}

void* KxVirtualAllocator::allocate(uint32_t size, uint32_t align, uint32_t, uint32_t)
{
    align = normalizeAlignment(align, 1);
    if (align == 0 || !mpReserve)
        return nullptr;
    const uint64_t units = (alignUp(size == 0 ? 1 : size, align) + kUnit - 1) / kUnit;
    if (units > mReserveSize / kUnit)
        return nullptr;
    const uint32_t u = static_cast<uint32_t>(units);
    const uintptr_t base = reinterpret_cast<uintptr_t>(mpReserve);

    ScopedLock guard(*this);
    uint32_t found = kNull;
    uint32_t slack = 0;
    for (uint32_t c = sizeClass(u); c < kClassCount && found == kNull; ++c) {
        for (uint32_t b = mFreeFirst[c]; b != kNull; b = header(b).freeNext) {
            // Units between the end of the header and the aligned pointer.
            const uint64_t dataStart = base + b + kHeaderBytes;
            const uint32_t s = static_cast<uint32_t>((alignUp(dataStart, align) - dataStart) / kUnit);
            if (header(b).freeUnits >= uint64_t(u) + s) {
                found = b;
                slack = s;
                break;
            }
        }
    }
    if (found == kNull)
        return nullptr;

    Header h = header(found);
    const uint32_t usedUnits = kHeaderUnits + slack + u;
    const uint32_t rest = h.freeUnits - slack - u;
    const bool split = rest >= kMinSplitUnits;
    // The used part, and the header of the free block split off after it.
    const uint64_t end = found + uint64_t(usedUnits) * kUnit + (split ? kHeaderBytes : 0);
    if (!commitPages(found / kPageSize, static_cast<uint32_t>((end - 1) / kPageSize)))
        return nullptr;

    unfile(found);
    h = header(found);
    const uint32_t freeBefore = h.freeUnits;
    h.sizeUnits = usedUnits;
    h.freeUnits = split ? 0 : rest;
    h.data = found + (kHeaderUnits + slack) * kUnit;
    if (split) {
        const uint32_t tail = found + usedUnits * kUnit;
        store(tail, Header{found, h.next, kNull, kNull, kHeaderUnits, rest - kHeaderUnits, 0, tail});
        if (h.next != kNull)
            setPrev(h.next, tail);
        h.next = tail;
        file(tail);
    }
    store(found, h);
    // Free finds the header through the word before the pointer.
    storeRecord(mpReserve + h.data - sizeof(uint32_t), found);
    addUsed((freeBefore - (split ? rest - kHeaderUnits : 0)) * kUnit);

    std::byte* p = mpReserve + h.data;
    if (mAttr & ATTR_ZERO_FILL)
        std::memset(p, 0, size);
    return p;
}

void KxVirtualAllocator::free(void* p)
{
    if (!p)
        return;
    ScopedLock guard(*this);
    const uint32_t block = findBlock(p);
    if (block == kNull) {
        KX_ASSERT(false, "KxVirtualAllocator: free of a block it does not own (%p).", p);
        return;
    }
    Header h = header(block);
    uint32_t freed = h.sizeUnits - kHeaderUnits + h.freeUnits;
    h.freeUnits = freed;
    h.sizeUnits = kHeaderUnits;
    h.data = 0;

    if (h.next != kNull && header(h.next).data == 0) {
        unfile(h.next);
        Header next = header(h.next);
        h.freeUnits += kHeaderUnits + next.freeUnits;
        freed += kHeaderUnits;
        next.self = kNull;
        store(h.next, next);
        h.next = next.next;
        if (h.next != kNull)
            setPrev(h.next, block);
    }
    uint32_t merged = block;
    if (h.prev != kNull && header(h.prev).data == 0) {
        unfile(h.prev);
        Header prev = header(h.prev);
        prev.freeUnits += kHeaderUnits + h.freeUnits;
        prev.next = h.next;
        store(h.prev, prev);
        if (h.next != kNull)
            setPrev(h.next, h.prev);
        freed += kHeaderUnits;
        merged = h.prev;
        h.self = kNull;
    }
    store(block, h);
    subUsed(freed * kUnit);
    decommitFreeSpace(merged);
    file(merged);
}

uint32_t KxVirtualAllocator::sizeOf(void* p)
{
    if (!p)
        return 0;
    ScopedLock guard(*this);
    const uint32_t block = findBlock(p);
    if (block == kNull)
        return 0;
    const Header h = header(block);
    return block + h.sizeUnits * kUnit - h.data;
}

bool KxVirtualAllocator::isPageCommitted(uint32_t page) const
{
    return mpCommitBitmap && page < mReserveSize / kPageSize &&
           (std::to_integer<uint32_t>(mpCommitBitmap[page / 8]) >> (page % 8) & 1) != 0;
}

uint32_t KxVirtualAllocator::findBlock(const void* p) const
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(mpReserve);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (!mpReserve || at < base + kHeaderBytes || at - base >= mReserveSize || (at - base) % kUnit != 0)
        return kNull;
    // Every word read must lie in a committed page: freed space may not be.
    const uint32_t data = static_cast<uint32_t>(at - base);
    if (!isPageCommitted((data - sizeof(uint32_t)) / kPageSize))
        return kNull;
    const uint32_t block = loadRecord<uint32_t>(mpReserve + data - sizeof(uint32_t));
    if (block % kUnit != 0 || block > data - kHeaderBytes || !isPageCommitted(block / kPageSize) ||
        !isPageCommitted((block + kHeaderBytes - 1) / kPageSize))
        return kNull;
    const Header h = header(block);
    return h.self == block && h.data == data ? block : kNull;
}

KxVirtualAllocator::Header KxVirtualAllocator::header(uint32_t block) const
{
    static_assert(sizeof(Header) == kHeaderBytes);
    return loadRecord<Header>(mpReserve + block);
}

void KxVirtualAllocator::store(uint32_t block, const Header& h)
{
    storeRecord(mpReserve + block, h);
}

void KxVirtualAllocator::setPrev(uint32_t block, uint32_t prev)
{
    Header h = header(block);
    h.prev = prev;
    store(block, h);
}

void KxVirtualAllocator::file(uint32_t block)
{
    Header h = header(block);
    uint32_t& first = mFreeFirst[sizeClass(h.freeUnits)];
    h.freePrev = kNull;
    h.freeNext = first;
    store(block, h);
    if (first != kNull) {
        Header f = header(first);
        f.freePrev = block;
        store(first, f);
    }
    first = block;
}

void KxVirtualAllocator::unfile(uint32_t block)
{
    Header h = header(block);
    if (h.freePrev == kNull) {
        mFreeFirst[sizeClass(h.freeUnits)] = h.freeNext;
    } else {
        Header a = header(h.freePrev);
        a.freeNext = h.freeNext;
        store(h.freePrev, a);
    }
    if (h.freeNext != kNull) {
        Header b = header(h.freeNext);
        b.freePrev = h.freePrev;
        store(h.freeNext, b);
    }
    h.freePrev = kNull;
    h.freeNext = kNull;
    store(block, h);
}

bool KxVirtualAllocator::commitPages(uint32_t first, uint32_t last)
{
    uint32_t needed = 0;
    for (uint32_t page = first; page <= last; ++page)
        needed += isPageCommitted(page) ? 0 : 1;
    if (needed > mPageLimit - mCommittedPages)
        return false;
    // One commit call per run of uncommitted pages.
    for (uint32_t page = first; page <= last;) {
        if (isPageCommitted(page)) {
            ++page;
            continue;
        }
        uint32_t run = page;
        while (run <= last && !isPageCommitted(run))
            ++run;
        if (!platform::commitMemory(mpReserve + uint64_t(page) * kPageSize, std::size_t(run - page) * kPageSize))
            return false;
        for (; page < run; ++page)
            setPageBit(page, true);
    }
    return true;
}

void KxVirtualAllocator::decommitFreeSpace(uint32_t block)
{
    // Whole pages strictly inside the free space; the header's page stays.
    const Header h = header(block);
    const uint64_t start = uint64_t(block) + kHeaderBytes;
    const uint64_t end = start + uint64_t(h.freeUnits) * kUnit;
    for (uint64_t page = alignUp(start, kPageSize) / kPageSize; page < end / kPageSize; ++page) {
        const uint32_t index = static_cast<uint32_t>(page);
        if (isPageCommitted(index) && platform::decommitMemory(mpReserve + page * kPageSize, kPageSize))
            setPageBit(index, false);
    }
}

void KxVirtualAllocator::setPageBit(uint32_t page, bool on)
{
    const std::byte bit{static_cast<unsigned char>(1u << (page % 8))};
    if (on) {
        mpCommitBitmap[page / 8] |= bit;
        ++mCommittedPages;
    } else {
        mpCommitBitmap[page / 8] &= ~bit;
        --mCommittedPages;
    }
}
