#include "engine/core/memory/scalable_allocator.h"

#include <cmath>
#include <cstdio>

#include "engine/core/memory/region_access.h"
#include "engine/core/object/assert.h"
#include "platform/interlocked.h"

KX_DTI_DEFINE(KxScalableAllocator, KxAllocator, 0, 0)

namespace {

constexpr uint32_t kUnit = 16;
constexpr uint32_t kHeaderUnits = 3;
constexpr uint32_t kHeaderBytes = kHeaderUnits * kUnit;
// The null offset: offset 0 is the region's first header.
constexpr uint32_t kNull = 0xFFFFFFFF;

// Header fields, byte offsets within the 48-byte header. Bytes 40-47 stay
// free so that the distance word of a 16-aligned block lands there.
enum Field : uint32_t {
    SELF = 0,        // the header's own offset; cleared when a header is absorbed
    SPAN = 4,        // the span a block belongs to; null for spans and top-level nodes
    SPAN_BLOCKS = 8, // blocks of the span that are handed out (span headers)
    LIST_PREV = 12,  // free or used list
    LIST_NEXT = 16,
    ADDR_NEXT = 20, // address order: within a span for blocks, across the region at top level
    ADDR_PREV = 24,
    UNITS = 28,     // units * 2, plus 1 while in use
    KIND = 32,      // bits 0-1 kind, 2-6 sub-manager, 26-31 registry index
    REQUESTED = 36, // the size that was asked for
};

enum Kind : uint32_t {
    KIND_TAIL = 0, // the free rest at the end of a span
    KIND_FREE = 1, // a block (free or handed out) or a free top-level node
    KIND_SPAN = 2, // a span taken from the top level
};

// The multiplier of the spread hash: the golden ratio's fraction times
// 2^32, worked out in single precision as the heaps always have been
// (2,654,435,840 rather than the exact 2,654,435,769).
uint32_t spreadMultiplier()
{
    static const uint32_t k = [] {
        const float fraction = (std::sqrt(5.0f) - 1.0f) / 2.0f;
        return static_cast<uint32_t>(fraction * 4294967296.0f);
    }();
    return k;
}

} // namespace

KxScalableAllocator::KxScalableAllocator()
{
    mTopLevel = {kNull, kNull, 0, 0};
    for (uint32_t i = 0; i < kMaxSubManagers; ++i) {
        SubManager& m = mSubManagers[i];
        m.name[0] = '\0';
        m.used = {kNull, kNull, 0, 0};
        m.free = {kNull, kNull, 0, 0};
        m.number = 0;
        m.bytes = 0;
    }
}

KxScalableAllocator::~KxScalableAllocator()
{
    if (mbOwnMemory && mpRegion)
        freeSystemPages(mType, mpRegion, mRegionSize);
}

bool KxScalableAllocator::initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr)
{
    return initialize(name, type, size, attr, 6, kMaxSubManagers);
}

bool KxScalableAllocator::initialize(const char* name, std::span<std::byte> region, uint16_t attr, uint32_t spanIndex,
                                     uint32_t subManagerCount)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(region.data());
    const uintptr_t skip = alignUp(start, kUnit) - start;
    if (region.size() < skip + kHeaderBytes || region.size() - skip > 0xFFFFFFF0u)
        return false;
    const uint32_t bytes = static_cast<uint32_t>(alignDown(region.size() - skip, kUnit));
    if (mRegistryIndex != kNoRegistryIndex || !configure(spanIndex, subManagerCount) ||
        !KxAllocator::initialize(name, 0, bytes, attr))
        return false;
    mbOwnMemory = false;
    format(region.data() + skip, bytes);
    return true;
}

bool KxScalableAllocator::initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr, uint32_t spanIndex,
                                     uint32_t subManagerCount)
{
    // Initialised once: a second call would leak the region and the slot.
    // A region must at least hold its own first header.
    if (mRegistryIndex != kNoRegistryIndex || (size != 0 && (size < kHeaderBytes || size > 0xFFFFFFF0u)) ||
        !configure(spanIndex, subManagerCount))
        return false;
    // Pages first: a refusal must not leave the allocator registered, or it
    // could never be initialised again.
    const uint32_t bytes = static_cast<uint32_t>(alignUp(size, kUnit));
    void* pages = size != 0 ? allocSystemPages(type, bytes) : nullptr;
    if (size != 0 && !pages)
        return false;
    if (!KxAllocator::initialize(name, type, size, attr)) {
        if (pages)
            freeSystemPages(type, pages, bytes);
        return false;
    }
    if (pages)
        format(static_cast<std::byte*>(pages), bytes);
    return true;
}

bool KxScalableAllocator::configure(uint32_t spanIndex, uint32_t subManagerCount)
{
    if (spanIndex >= kSpanTableSize || subManagerCount == 0 || subManagerCount > kMaxSubManagers)
        return false;
    mSpanUnits = kSpanTable[spanIndex];
    mSubManagerCount = subManagerCount;
    return true;
}

void KxScalableAllocator::format(std::byte* region, uint32_t bytes)
{
    mpRegion = region;
    mpRegionEnd = region + bytes;
    mRegionSize = bytes;
    mRegionUnits = bytes / kUnit;
    mTotalSize = bytes;
    mExtraBytes = (mAttr & 0x400) ? 8 : 4;
    writeHeader(0, kNull, mRegionUnits, kindWord(KIND_FREE, 0));
    mTopLevel = {kNull, kNull, 0, 0};
    pushBack(mTopLevel, 0);
    for (uint32_t i = 0; i < kMaxSubManagers; ++i) {
        std::snprintf(mSubManagers[i].name, sizeof(mSubManagers[i].name), "Manager-%u", i + 1);
        mSubManagers[i].number = i + 1;
    }
}

uint32_t KxScalableAllocator::get(uint32_t header, uint32_t field) const
{
    return loadRecord<uint32_t>(mpRegion + header + field);
}

void KxScalableAllocator::set(uint32_t header, uint32_t field, uint32_t value)
{
    storeRecord(mpRegion + header + field, value);
}

uint32_t KxScalableAllocator::unitsOf(uint32_t header) const
{
    return get(header, UNITS) >> 1;
}

bool KxScalableAllocator::inUse(uint32_t header) const
{
    return get(header, UNITS) & 1;
}

uint32_t KxScalableAllocator::kindOf(uint32_t header) const
{
    return get(header, KIND) & 3;
}

uint32_t KxScalableAllocator::kindWord(uint32_t kind, uint32_t subManager) const
{
    return kind | subManager << 2 | mRegistryIndex << 26;
}

void KxScalableAllocator::writeHeader(uint32_t header, uint32_t span, uint32_t units, uint32_t kind)
{
    set(header, SELF, header);
    set(header, SPAN, span);
    set(header, SPAN_BLOCKS, 0);
    set(header, LIST_PREV, kNull);
    set(header, LIST_NEXT, kNull);
    set(header, ADDR_NEXT, kNull);
    set(header, ADDR_PREV, kNull);
    set(header, UNITS, units * 2);
    set(header, KIND, kind);
    set(header, REQUESTED, 0);
}

void KxScalableAllocator::pushFront(List& list, uint32_t node)
{
    set(node, LIST_PREV, kNull);
    set(node, LIST_NEXT, list.first);
    if (list.first != kNull)
        set(list.first, LIST_PREV, node);
    else
        list.last = node;
    list.first = node;
    ++list.count;
    list.units += unitsOf(node);
}

void KxScalableAllocator::pushBack(List& list, uint32_t node)
{
    set(node, LIST_NEXT, kNull);
    set(node, LIST_PREV, list.last);
    if (list.last != kNull)
        set(list.last, LIST_NEXT, node);
    else
        list.first = node;
    list.last = node;
    ++list.count;
    list.units += unitsOf(node);
}

void KxScalableAllocator::insertBefore(List& list, uint32_t before, uint32_t node)
{
    const uint32_t prev = get(before, LIST_PREV);
    set(node, LIST_PREV, prev);
    set(node, LIST_NEXT, before);
    set(before, LIST_PREV, node);
    if (prev != kNull)
        set(prev, LIST_NEXT, node);
    else
        list.first = node;
    ++list.count;
    list.units += unitsOf(node);
}

void KxScalableAllocator::unlink(List& list, uint32_t node)
{
    const uint32_t prev = get(node, LIST_PREV);
    const uint32_t next = get(node, LIST_NEXT);
    if (prev != kNull)
        set(prev, LIST_NEXT, next);
    else
        list.first = next;
    if (next != kNull)
        set(next, LIST_PREV, prev);
    else
        list.last = prev;
    --list.count;
    list.units -= unitsOf(node);
}

uint32_t KxScalableAllocator::chooseSubManager(uint32_t size)
{
    const uint32_t c = mSubManagerCount;
    if (c == 1)
        return 1;
    // The last sub-manager serves every small request.
    if (size < 64)
        return c;
    const uint32_t t = platform::interlockedIncrement(mSpreadCounter);
    const uint32_t hash = (spreadMultiplier() * size) >> 30;
    return 1 + (t + hash) % (c - 1);
}

void* KxScalableAllocator::allocate(uint32_t size, uint32_t align, uint32_t, uint32_t)
{
    if (!mpRegion)
        return nullptr;
    const uint32_t chosen = chooseSubManager(size);
    if (void* p = allocateIn(mSubManagers[chosen - 1], size, align))
        return p;
    return tryOthers(chosen, size, align);
}

void* KxScalableAllocator::allocatePreferred(uint32_t size, uint32_t subManagerIndex, uint32_t align, uint32_t,
                                             uint32_t)
{
    if (!mpRegion)
        return nullptr;
    const uint32_t preferred = subManagerIndex < mSubManagerCount ? subManagerIndex + 1 : 0;
    if (preferred != 0) {
        if (void* p = allocateIn(mSubManagers[preferred - 1], size, align))
            return p;
    }
    return tryOthers(preferred, size, align);
}

void* KxScalableAllocator::tryOthers(uint32_t skip, uint32_t size, uint32_t align)
{
    for (uint32_t number = 1; number <= mSubManagerCount; ++number) {
        if (number == skip)
            continue;
        if (void* p = allocateIn(mSubManagers[number - 1], size, align))
            return p;
    }
    return nullptr;
}

void* KxScalableAllocator::allocateIn(SubManager& manager, uint32_t size, uint32_t align)
{
    const uint64_t a = normalizeAlignment(align, kUnit);
    if (a == 0)
        return nullptr;
    // Room for the payload aligned anywhere after the header, plus the extra bytes.
    const uint64_t bytes = alignDown(2 * a - 1 + size + mExtraBytes, a);
    if (bytes / kUnit + 2 * kHeaderUnits > mRegionUnits)
        return nullptr;
    const uint32_t u = static_cast<uint32_t>(bytes / kUnit);
    const uint32_t needed = u + kHeaderUnits;

    manager.lock.enter();
    uint32_t blockUnits = 0;
    uint32_t block = manager.free.first;
    while (block != kNull && unitsOf(block) < needed)
        block = get(block, LIST_NEXT);

    if (block != kNull) {
        unlink(manager.free, block);
        blockUnits = unitsOf(block);
        if (blockUnits - needed >= 4) {
            // Split the rest off right after the block; it keeps the kind.
            const uint32_t rest = block + needed * kUnit;
            const uint32_t after = get(block, ADDR_NEXT);
            writeHeader(rest, get(block, SPAN), blockUnits - needed, kindWord(kindOf(block), manager.number));
            set(rest, ADDR_PREV, block);
            set(rest, ADDR_NEXT, after);
            if (after != kNull)
                set(after, ADDR_PREV, rest);
            set(block, ADDR_NEXT, rest);
            blockUnits = needed;
            if (kindOf(rest) == KIND_TAIL)
                pushBack(manager.free, rest);
            else
                pushFront(manager.free, rest);
        }
    } else {
        // A span's tail too small for this request becomes an ordinary
        // free block; the new span's tail takes its place at the end.
        const uint32_t last = manager.free.last;
        if (last != kNull && kindOf(last) == KIND_TAIL) {
            unlink(manager.free, last);
            set(last, KIND, kindWord(KIND_FREE, manager.number));
            releaseFree(manager, last);
        }
        const uint32_t minimum = u + 2 * kHeaderUnits;
        const uint32_t wanted = (minimum + mSpanUnits - 1) / mSpanUnits * mSpanUnits;
        const uint32_t span = takeSpan(minimum, wanted, manager.number);
        if (span == kNull) {
            manager.lock.leave();
            return nullptr;
        }
        const uint32_t room = unitsOf(span) - kHeaderUnits;
        block = span + kHeaderBytes;
        blockUnits = room - needed <= 3 ? room : needed;
        writeHeader(block, span, blockUnits, 0);
        if (blockUnits < room) {
            const uint32_t tail = block + blockUnits * kUnit;
            writeHeader(tail, span, room - blockUnits, kindWord(KIND_TAIL, manager.number));
            set(tail, ADDR_PREV, block);
            set(block, ADDR_NEXT, tail);
            pushBack(manager.free, tail);
        }
    }

    set(block, UNITS, blockUnits * 2 + 1);
    set(block, KIND, kindWord(KIND_FREE, manager.number));
    set(block, REQUESTED, size);
    pushFront(manager.used, block);
    const uint32_t span = get(block, SPAN);
    set(span, SPAN_BLOCKS, get(span, SPAN_BLOCKS) + 1);
    manager.bytes += blockUnits * kUnit;
    manager.lock.leave();
    countUsed(blockUnits * kUnit);

    const uintptr_t header = reinterpret_cast<uintptr_t>(mpRegion + block);
    const uintptr_t result = alignDown(header + a + kHeaderBytes - 1, a);
    storeRecord(reinterpret_cast<std::byte*>(result) - sizeof(uint32_t), static_cast<uint32_t>(result - header));
    return reinterpret_cast<void*>(result);
}

void KxScalableAllocator::countUsed(uint32_t bytes)
{
    const uint32_t used = platform::interlockedExchangeAdd(mUsedSize, bytes) + bytes;
    uint32_t seen = platform::interlockedLoad(mMaxUsedSize);
    while (seen < used) {
        const uint32_t before = platform::interlockedCompareExchange(mMaxUsedSize, used, seen);
        if (before == seen)
            break;
        seen = before;
    }
}

void KxScalableAllocator::free(void* p)
{
    if (!p || !mpRegion)
        return;
    const uint32_t block = findHeader(p);
    if (block == kNull) {
        KX_ASSERT(false, "KxScalableAllocator %s: free of a block it does not own (%p).", mName, p);
        return;
    }
    SubManager& manager = mSubManagers[((get(block, KIND) >> 2) & 31) - 1];
    manager.lock.enter();
    // Two threads freeing the same block: the second finds it free.
    if (!inUse(block)) {
        manager.lock.leave();
        KX_ASSERT(false, "KxScalableAllocator %s: block freed twice (%p).", mName, p);
        return;
    }
    unlink(manager.used, block);
    const uint32_t units = unitsOf(block);
    set(block, UNITS, units * 2);
    const uint32_t span = get(block, SPAN);
    set(span, SPAN_BLOCKS, get(span, SPAN_BLOCKS) - 1);
    manager.bytes -= units * kUnit;
    platform::interlockedExchangeAdd(mUsedSize, 0u - units * kUnit);
    releaseFree(manager, block);
    manager.lock.leave();
}

// Merges a free block (out of every list) with its free neighbours in the
// span, then files it, or returns the span when nothing in it is in use.
// Address links of blocks never leave their span, so neighbours share it.
void KxScalableAllocator::releaseFree(SubManager& manager, uint32_t block)
{
    const uint32_t next = get(block, ADDR_NEXT);
    if (next != kNull && !inUse(next)) {
        unlink(manager.free, next);
        const uint32_t after = get(next, ADDR_NEXT);
        set(block, UNITS, (unitsOf(block) + unitsOf(next)) * 2);
        set(block, ADDR_NEXT, after);
        if (after != kNull)
            set(after, ADDR_PREV, block);
        if (kindOf(next) == KIND_TAIL)
            set(block, KIND, kindWord(KIND_TAIL, manager.number));
        set(next, SELF, kNull);
    }
    const uint32_t prev = get(block, ADDR_PREV);
    if (prev != kNull && !inUse(prev) && kindOf(prev) == KIND_FREE) {
        unlink(manager.free, prev);
        const uint32_t after = get(block, ADDR_NEXT);
        set(prev, UNITS, (unitsOf(prev) + unitsOf(block)) * 2);
        set(prev, ADDR_NEXT, after);
        if (after != kNull)
            set(after, ADDR_PREV, prev);
        set(prev, KIND, get(block, KIND));
        set(block, SELF, kNull);
        block = prev;
    }
    const uint32_t span = get(block, SPAN);
    if (get(span, SPAN_BLOCKS) == 0) {
        // No neighbour is left: the block covers the whole span.
        set(block, SELF, kNull);
        returnSpan(span);
    } else if (kindOf(block) == KIND_TAIL) {
        pushBack(manager.free, block);
    } else {
        pushFront(manager.free, block);
    }
}

// The span is marked in use before the top-level lock is left, so that a
// neighbour returned meanwhile never absorbs it.
uint32_t KxScalableAllocator::takeSpan(uint32_t minimum, uint32_t wanted, uint32_t subManager)
{
    const uint32_t splitRest = mSpanUnits == 1 ? kHeaderUnits : mSpanUnits;
    mTopLevelLock.enter();
    uint32_t node = mTopLevel.first;
    while (node != kNull && unitsOf(node) < wanted)
        node = get(node, LIST_NEXT);
    if (node != kNull) {
        unlink(mTopLevel, node);
        const uint32_t units = unitsOf(node);
        if (units - wanted >= splitRest) {
            const uint32_t rest = node + wanted * kUnit;
            const uint32_t after = get(node, ADDR_NEXT);
            writeHeader(rest, kNull, units - wanted, kindWord(KIND_FREE, 0));
            set(rest, ADDR_PREV, node);
            set(rest, ADDR_NEXT, after);
            if (after != kNull)
                set(after, ADDR_PREV, rest);
            set(node, ADDR_NEXT, rest);
            set(node, UNITS, wanted * 2);
            fileTopLevel(rest);
        }
    } else {
        node = mTopLevel.last;
        if (node == kNull || unitsOf(node) < minimum) {
            mTopLevelLock.leave();
            return kNull;
        }
        unlink(mTopLevel, node);
    }
    set(node, KIND, kindWord(KIND_SPAN, subManager));
    set(node, UNITS, unitsOf(node) * 2 + 1);
    set(node, SPAN_BLOCKS, 0);
    mTopLevelLock.leave();
    return node;
}

void KxScalableAllocator::returnSpan(uint32_t span)
{
    mTopLevelLock.enter();
    set(span, UNITS, unitsOf(span) * 2);
    set(span, KIND, kindWord(KIND_FREE, 0));
    set(span, SPAN_BLOCKS, 0);
    const uint32_t next = get(span, ADDR_NEXT);
    if (next != kNull && !inUse(next)) {
        unlink(mTopLevel, next);
        const uint32_t after = get(next, ADDR_NEXT);
        set(span, UNITS, (unitsOf(span) + unitsOf(next)) * 2);
        set(span, ADDR_NEXT, after);
        if (after != kNull)
            set(after, ADDR_PREV, span);
        set(next, SELF, kNull);
    }
    const uint32_t prev = get(span, ADDR_PREV);
    if (prev != kNull && !inUse(prev)) {
        unlink(mTopLevel, prev);
        const uint32_t after = get(span, ADDR_NEXT);
        set(prev, UNITS, (unitsOf(prev) + unitsOf(span)) * 2);
        set(prev, ADDR_NEXT, after);
        if (after != kNull)
            set(after, ADDR_PREV, prev);
        set(span, SELF, kNull);
        span = prev;
    }
    fileTopLevel(span);
    mTopLevelLock.leave();
}

// Keeps the top-level list sorted by units, smallest first.
void KxScalableAllocator::fileTopLevel(uint32_t node)
{
    const uint32_t units = unitsOf(node);
    if (mTopLevel.last == kNull || units >= unitsOf(mTopLevel.last)) {
        pushBack(mTopLevel, node);
        return;
    }
    uint32_t at = mTopLevel.first;
    while (unitsOf(at) < units)
        at = get(at, LIST_NEXT);
    insertBefore(mTopLevel, at, node);
}

// The header of a block handed out by this allocator, or null. Reads only
// inside the region, and only fields that stay fixed while a block is in use.
uint32_t KxScalableAllocator::findHeader(const void* p) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = reinterpret_cast<uintptr_t>(mpRegion);
    if (address < base + kHeaderBytes || address >= reinterpret_cast<uintptr_t>(mpRegionEnd) || address % kUnit != 0)
        return kNull;
    const uint32_t distance = loadRecord<uint32_t>(reinterpret_cast<const std::byte*>(address) - sizeof(uint32_t));
    if (distance < kHeaderBytes || distance > address - base)
        return kNull;
    const uint32_t header = static_cast<uint32_t>(address - base - distance);
    if (header % kUnit != 0 || get(header, SELF) != header)
        return kNull;
    const uint32_t kind = get(header, KIND);
    const uint32_t subManager = (kind >> 2) & 31;
    if ((kind & 3) != KIND_FREE || kind >> 26 != mRegistryIndex || subManager == 0 || subManager > mSubManagerCount)
        return kNull;
    const uint32_t units = get(header, UNITS);
    const uint64_t blockBytes = uint64_t(units >> 1) * kUnit;
    if (!(units & 1) || distance >= blockBytes || header + blockBytes > mRegionSize)
        return kNull;
    return header;
}

uint32_t KxScalableAllocator::sizeOf(void* p)
{
    if (!p || !mpRegion)
        return 0;
    const uint32_t header = findHeader(p);
    return header == kNull ? 0 : get(header, REQUESTED);
}

uint32_t KxScalableAllocator::getSubManagerOf(const void* p) const
{
    if (!p || !mpRegion)
        return 0;
    const uint32_t header = findHeader(p);
    return header == kNull ? 0 : (get(header, KIND) >> 2) & 31;
}

KxScalableAllocator::TopLevelStats KxScalableAllocator::getTopLevelStats()
{
    mTopLevelLock.enter();
    const TopLevelStats stats{mTopLevel.count, mTopLevel.units, mTopLevel.last == kNull ? 0 : unitsOf(mTopLevel.last)};
    mTopLevelLock.leave();
    return stats;
}
