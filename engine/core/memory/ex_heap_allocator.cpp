#include "engine/core/memory/ex_heap_allocator.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "engine/core/memory/region_access.h"
#include "engine/core/object/assert.h"

KX_DTI_DEFINE(KxExHeapAllocator, KxAllocator, 0, 0)

namespace {

constexpr uint32_t kNull = 0xFFFFFFFF;
constexpr uint32_t kExtraMask = 0x3FFF;
constexpr uint32_t kFlagFree = 0x4000;
constexpr uint32_t kFlagLowEnd = 0x8000;
constexpr uint32_t kMaxGap = 0xFFFFFF;
// Live headers carry their data offset mixed with this in their last word.
constexpr uint32_t kCheckSalt = 0x45784870;

} // namespace

// A block's extent runs from gap bytes before its header to the start of
// the next block's extent (or the list's end): a used block may own up to
// kMaxKeptRemainder bytes past its data. A free block's header sits at the
// start of its extent (gap 0) and its size is every byte after the header.
struct KxExHeapAllocator::Header {
    uint32_t listPrev; // the list's used or free blocks
    uint32_t listNext;
    uint32_t addrPrev; // neighbours in address order
    uint32_t addrNext;
    uint32_t data; // the pointer handed out; just past the header while free
    uint32_t size;
    // Bits 8-31 the alignment gap; bits 0-7 the high bits of a free size
    // beyond 32 bits, which a 32-bit region never has.
    uint32_t gapWord;
    uint32_t flags; // bits 0-13 caller's value, 14 free, 15 low end, 16-31 generation
    uint16_t group;
    uint16_t list;
    uint32_t tag;
    uint32_t serial;
    uint32_t zero;
    uint32_t pad;
    uint32_t check; // data ^ kCheckSalt while handed out, else 0

    uint32_t gap() const { return gapWord >> 8; }
};

KxExHeapAllocator::KxExHeapAllocator() : mDefaultList{kNull, kNull, kNull, kNull, kNull, 0, 0, 0} {}

KxExHeapAllocator::~KxExHeapAllocator()
{
    releaseAllGroups();
    if (mbOwnMemory && mpRegion)
        freeSystemPages(mType, mpRegion, mRegionSize);
}

bool KxExHeapAllocator::initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr)
{
    // Initialised once: a second call would leak the region and the slot.
    if (mRegistryIndex != kNoRegistryIndex || (size != 0 && size < kHeaderSize + 4))
        return false;
    std::byte* region = nullptr;
    if (size != 0) {
        region = static_cast<std::byte*>(allocSystemPages(type, size));
        if (!region)
            return false;
    }
    if (!KxAllocator::initialize(name, type, size, attr)) {
        if (region)
            freeSystemPages(type, region, size);
        return false;
    }
    if (!region)
        return true;
    mpRegion = region;
    mRegionSize = size;
    mTotalSize = size;
    formatList(mDefaultList, 0, size & ~3u, kNoGroup, 0);
    return true;
}

void KxExHeapAllocator::formatList(ListRecord& list, uint32_t start, uint32_t bytes, uint16_t group, uint16_t index)
{
    Header h{};
    h.listPrev = h.listNext = h.addrPrev = h.addrNext = kNull;
    h.data = start + kHeaderSize;
    h.size = bytes - kHeaderSize;
    h.flags = kFlagFree;
    h.group = group;
    h.list = index;
    store(start, h);
    list = {kNull, start, start, start, start, 0, 0, start + bytes};
}

void* KxExHeapAllocator::allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra)
{
    ScopedLock guard(*this);
    ListRecord* list = listFor(mCurrentGroup, mCurrentList);
    return list ? allocateIn(*list, mCurrentGroup, mCurrentList, size, align, tag, extra, false) : nullptr;
}

void* KxExHeapAllocator::allocateTop(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra)
{
    ScopedLock guard(*this);
    ListRecord* list = listFor(mCurrentGroup, mCurrentList);
    return list ? allocateIn(*list, mCurrentGroup, mCurrentList, size, align, tag, extra, true) : nullptr;
}

void* KxExHeapAllocator::allocateIn(ListRecord& list, uint16_t group, uint16_t index, uint32_t size, uint32_t align,
                                    uint32_t tag, uint32_t extra, bool fromTop)
{
    align = normalizeAlignment(align, 4);
    const uint64_t rounded = alignUp(size, 4);
    if (align == 0 || !mpRegion || rounded > mRegionSize)
        return nullptr;
    const uint32_t f = static_cast<uint32_t>(rounded);
    const uint64_t base = reinterpret_cast<uintptr_t>(mpRegion);

    for (uint32_t block = list.freeFirst; block != kNull; block = header(block).listNext) {
        const Header free = header(block);
        const uint64_t freeStart = uint64_t(block) + kHeaderSize;
        const uint64_t freeEnd = freeStart + free.size;
        uint64_t data;
        bool split;
        if (fromTop) {
            if (f > free.size)
                continue;
            data = alignDown(base + freeEnd - f, align) - base;
            if (data < freeStart)
                continue;
            // The free block keeps its lower part when that is worth a block.
            split = data - kHeaderSize >= freeStart && data - kHeaderSize - freeStart > kMaxKeptRemainder;
        } else {
            data = alignUp(base + freeStart, align) - base;
            if (data + f > freeEnd)
                continue;
            // The room left after the block must hold a header and more.
            split = freeEnd - data - f > kMaxKeptRemainder;
        }
        const uint32_t at = static_cast<uint32_t>(data - kHeaderSize);
        // A block placed at the free block's top starts its extent there;
        // otherwise its extent is the free block's (which has no gap).
        const uint64_t gap = fromTop && split ? 0 : at - block;
        if (gap > kMaxGap)
            continue;

        Header used{};
        used.listPrev = kNull;
        used.listNext = list.usedHead;
        used.addrPrev = fromTop && split ? block : free.addrPrev;
        used.addrNext = free.addrNext;
        used.data = static_cast<uint32_t>(data);
        used.size = f;
        used.gapWord = static_cast<uint32_t>(gap << 8);
        used.flags = (extra & kExtraMask) | (fromTop ? 0 : kFlagLowEnd) | (uint32_t(mGeneration) << 16);
        used.group = group;
        used.list = index;
        used.tag = tag;
        used.serial = mSerial++;
        used.check = used.data ^ kCheckSalt;

        if (fromTop && split) {
            Header lower = free;
            lower.size = at - static_cast<uint32_t>(freeStart);
            store(block, lower);
            store(at, used);
            connectAddress(list, block, at);
            connectAddress(list, at, free.addrNext);
        } else if (split) {
            // A new free block right after the data takes the old one's place.
            const uint32_t tail = used.data + f;
            Header rest{};
            rest.listPrev = free.listPrev;
            rest.listNext = free.listNext;
            rest.addrPrev = at;
            rest.addrNext = free.addrNext;
            rest.data = tail + kHeaderSize;
            rest.size = static_cast<uint32_t>(freeEnd - tail - kHeaderSize);
            rest.flags = kFlagFree;
            rest.group = group;
            rest.list = index;
            used.addrNext = tail;
            store(at, used);
            store(tail, rest);
            connectFree(list, free.listPrev, tail);
            connectFree(list, tail, free.listNext);
            connectAddress(list, free.addrPrev, at);
            connectAddress(list, tail, free.addrNext);
        } else {
            // The whole free block becomes the new one.
            store(at, used);
            connectFree(list, free.listPrev, free.listNext);
            connectAddress(list, free.addrPrev, at);
            connectAddress(list, at, free.addrNext);
        }
        connectUsed(list, at, used.listNext);
        connectUsed(list, kNull, at);
        countBytes(list, static_cast<uint32_t>(gap) + kHeaderSize + f);

        std::byte* p = mpRegion + data;
        if (mAttr & ATTR_ZERO_FILL)
            std::memset(p, 0, size);
        return p;
    }
    return nullptr;
}

void KxExHeapAllocator::free(void* p)
{
    if (!p)
        return;
    ScopedLock guard(*this);
    ListRecord* list = nullptr;
    const uint32_t block = findBlock(p, list);
    if (block == kNull) {
        KX_ASSERT(false, "KxExHeapAllocator: free of a block it does not own (%p).", p);
        return;
    }
    Header h = header(block);
    const uint32_t bytes = h.gap() + kHeaderSize + h.size;
    list->bytes -= bytes;
    if (list == &mDefaultList)
        subUsed(bytes);
    connectUsed(*list, h.listPrev, h.listNext);

    // The block's whole extent becomes free space, its header moved to the
    // extent's start. The old header's check word goes first: it lies
    // outside the moved header unless the two coincide.
    const uint32_t start = block - h.gap();
    const uint32_t end = h.addrNext == kNull ? list->end : h.addrNext - header(h.addrNext).gap();
    storeRecord(mpRegion + block + offsetof(Header, check), uint32_t(0));
    h.listPrev = h.listNext = kNull;
    h.data = start + kHeaderSize;
    h.size = end - h.data;
    h.gapWord = 0;
    h.flags = kFlagFree;
    h.tag = h.serial = h.check = 0;

    if (h.addrNext != kNull && (header(h.addrNext).flags & kFlagFree)) {
        Header next = header(h.addrNext);
        connectFree(*list, next.listPrev, next.listNext);
        h.size += kHeaderSize + next.size;
        h.addrNext = next.addrNext;
    }
    if (h.addrPrev != kNull && (header(h.addrPrev).flags & kFlagFree)) {
        // The free block before absorbs this one and keeps its list place.
        Header prev = header(h.addrPrev);
        prev.size += kHeaderSize + h.size;
        store(h.addrPrev, prev);
        connectAddress(*list, h.addrPrev, h.addrNext);
        return;
    }
    store(start, h);
    connectAddress(*list, h.addrPrev, start);
    connectAddress(*list, start, h.addrNext);
    fileFree(*list, start);
}

uint32_t KxExHeapAllocator::sizeOf(void* p)
{
    if (!p)
        return 0;
    ScopedLock guard(*this);
    ListRecord* list = nullptr;
    const uint32_t block = findBlock(p, list);
    return block == kNull ? 0 : header(block).size;
}

bool KxExHeapAllocator::createGroupTable(uint16_t groupCount)
{
    ScopedLock guard(*this);
    if (mpGroups || groupCount == 0)
        return false;
    void* table = allocateIn(mDefaultList, kNoGroup, 0, groupCount * uint32_t(sizeof(GroupRecord)),
                             alignof(GroupRecord), 0, 0, false);
    if (!table)
        return false;
    mpGroups = static_cast<GroupRecord*>(table);
    for (uint32_t i = 0; i < groupCount; ++i)
        ::new (&mpGroups[i]) GroupRecord{nullptr, 0};
    mGroupCount = groupCount;
    return true;
}

bool KxExHeapAllocator::setUpGroup(uint16_t group, uint16_t listCount, uint32_t bytesPerList)
{
    ScopedLock guard(*this);
    const uint64_t perList = alignUp(bytesPerList, 4);
    const uint64_t recordBytes = alignUp(uint64_t(listCount) * sizeof(ListRecord), 4);
    const uint64_t total = recordBytes + perList * listCount;
    if (group >= mGroupCount || mpGroups[group].lists || listCount == 0 || perList < kHeaderSize + 4 ||
        total > mRegionSize)
        return false;
    void* space = allocateIn(mDefaultList, kNoGroup, 0, static_cast<uint32_t>(total), alignof(ListRecord), 0, 0, false);
    if (!space)
        return false;
    ListRecord* lists = static_cast<ListRecord*>(space);
    const uint32_t first = static_cast<uint32_t>(static_cast<std::byte*>(space) - mpRegion + recordBytes);
    for (uint16_t i = 0; i < listCount; ++i) {
        ::new (&lists[i]) ListRecord{};
        formatList(lists[i], first + i * static_cast<uint32_t>(perList), static_cast<uint32_t>(perList), group, i);
    }
    mpGroups[group] = {lists, listCount};
    return true;
}

bool KxExHeapAllocator::releaseGroup(uint32_t group)
{
    ScopedLock guard(*this);
    if (group >= mGroupCount || mCurrentGroup != kNoGroup)
        return false;
    GroupRecord& record = mpGroups[group];
    for (uint32_t i = 0; i < record.listCount; ++i)
        if (record.lists[i].usedHead != kNull)
            return false;
    if (record.lists)
        free(record.lists);
    record = {nullptr, 0};
    return true;
}

bool KxExHeapAllocator::releaseAllGroups()
{
    for (uint32_t i = 0; i < mGroupCount; ++i)
        if (!releaseGroup(i))
            return false;
    return true;
}

bool KxExHeapAllocator::selectList(uint16_t group, uint16_t list)
{
    ScopedLock guard(*this);
    if (group == kNoGroup || !listFor(group, list))
        return false;
    mCurrentGroup = group;
    mCurrentList = list;
    return true;
}

void KxExHeapAllocator::selectDefaultList()
{
    ScopedLock guard(*this);
    mCurrentGroup = kNoGroup;
    mCurrentList = 0;
}

bool KxExHeapAllocator::getListStats(uint16_t group, uint16_t list, ListStats& stats)
{
    ScopedLock guard(*this);
    const ListRecord* record = listFor(group, list);
    if (!record)
        return false;
    stats = {record->bytes, record->maxBytes};
    return true;
}

bool KxExHeapAllocator::getBlockInfo(void* p, BlockInfo& info)
{
    ScopedLock guard(*this);
    ListRecord* list = nullptr;
    const uint32_t block = p ? findBlock(p, list) : kNull;
    if (block == kNull)
        return false;
    const Header h = header(block);
    info = {h.size,
            h.tag,
            h.serial,
            static_cast<uint16_t>(h.flags & kExtraMask),
            static_cast<uint16_t>(h.flags >> 16),
            h.group,
            h.list,
            (h.flags & kFlagLowEnd) != 0};
    return true;
}

KxExHeapAllocator::ListRecord* KxExHeapAllocator::listFor(uint16_t group, uint16_t list)
{
    if (group == kNoGroup)
        return list == 0 && mpRegion ? &mDefaultList : nullptr;
    if (group >= mGroupCount || list >= mpGroups[group].listCount)
        return nullptr;
    return &mpGroups[group].lists[list];
}

uint32_t KxExHeapAllocator::findBlock(const void* p, ListRecord*& list)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(mpRegion);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (!mpRegion || at < base + kHeaderSize || at - base >= mRegionSize || (at - base) % 4 != 0)
        return kNull;
    const uint32_t block = static_cast<uint32_t>(at - base) - kHeaderSize;
    const Header h = header(block);
    if (h.check != (h.data ^ kCheckSalt) || h.data != block + kHeaderSize || (h.flags & kFlagFree))
        return kNull;
    list = listFor(h.group, h.list);
    if (!list)
        return kNull;
    // It must be linked among its list's used blocks.
    if (h.listPrev == kNull)
        return list->usedHead == block ? block : kNull;
    if (h.listPrev > mRegionSize - kHeaderSize)
        return kNull;
    return header(h.listPrev).listNext == block ? block : kNull;
}

void KxExHeapAllocator::fileFree(ListRecord& list, uint32_t block)
{
    // Free lists keep address order, so low-end searches meet low addresses first.
    uint32_t before = list.freeFirst;
    while (before != kNull && before < block)
        before = header(before).listNext;
    const uint32_t after = before == kNull ? list.freeLast : header(before).listPrev;
    connectFree(list, after, block);
    connectFree(list, block, before);
}

void KxExHeapAllocator::countBytes(ListRecord& list, uint32_t bytes)
{
    list.bytes += bytes;
    if (list.bytes > list.maxBytes)
        list.maxBytes = list.bytes;
    if (&list == &mDefaultList)
        addUsed(bytes);
}

KxExHeapAllocator::Header KxExHeapAllocator::header(uint32_t block) const
{
    static_assert(sizeof(Header) == kHeaderSize);
    return loadRecord<Header>(mpRegion + block);
}

void KxExHeapAllocator::store(uint32_t block, const Header& h)
{
    storeRecord(mpRegion + block, h);
}

void KxExHeapAllocator::setLink(uint32_t block, uint32_t Header::*field, uint32_t value)
{
    Header h = header(block);
    h.*field = value;
    store(block, h);
}

void KxExHeapAllocator::connectFree(ListRecord& list, uint32_t a, uint32_t b)
{
    if (a == kNull)
        list.freeFirst = b;
    else
        setLink(a, &Header::listNext, b);
    if (b == kNull)
        list.freeLast = a;
    else
        setLink(b, &Header::listPrev, a);
}

void KxExHeapAllocator::connectAddress(ListRecord& list, uint32_t a, uint32_t b)
{
    if (a == kNull)
        list.addrFirst = b;
    else
        setLink(a, &Header::addrNext, b);
    if (b == kNull)
        list.addrLast = a;
    else
        setLink(b, &Header::addrPrev, a);
}

void KxExHeapAllocator::connectUsed(ListRecord& list, uint32_t a, uint32_t b)
{
    if (a == kNull)
        list.usedHead = b;
    else
        setLink(a, &Header::listNext, b);
    if (b != kNull)
        setLink(b, &Header::listPrev, a);
}
