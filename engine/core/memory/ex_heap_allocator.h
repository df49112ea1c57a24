#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/memory/allocator.h"

// A heap whose free space can be taken from its low end (allocate) or its
// high end (allocateTop), so that long-lived and short-lived data settle at
// opposite ends of the same space. Space is organised in lists: a default
// list over the whole region, and optional groups of lists carved from the
// default list; allocations go to the selected list. Every block carries a
// 56-byte header with its size (rounded up to 4), the caller's type tag, a
// 14-bit caller value, a serial number and the generation at allocation.
// Headers hold 32-bit offsets from the region start. Whoever creates it
// deletes it.
class KxExHeapAllocator : public KxAllocator {
    KX_DTI_DECLARE(KxExHeapAllocator)

public:
    static constexpr uint32_t kHeaderSize = 56;
    // A remainder up to this size stays with the block it was cut from.
    static constexpr uint32_t kMaxKeptRemainder = 111;
    static constexpr uint16_t kNoGroup = 0xFFFF;

    KxExHeapAllocator();
    ~KxExHeapAllocator() override;

    // The base initialisation, then size bytes of system pages of the type
    // as the default list's space; a size of 0 leaves the allocator without
    // a region. False when the pages cannot be had, the size cannot hold a
    // header, or on a second initialisation.
    bool initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr) override;

    // From the low end of the selected list's first free block with room.
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override;
    using KxAllocator::allocate;
    // From the high end of the selected list's first free block with room.
    void* allocateTop(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override;
    using KxAllocator::allocateTop;
    // Pointers that we did not hand out are refused before anything is
    // written (an assertion in debug builds).
    void free(void* p) override;
    // The size rounded up to 4; 0 for a pointer that we did not hand out.
    uint32_t sizeOf(void* p) override;

    // The group table, from the default list; once only.
    bool createGroupTable(uint16_t groupCount);
    // Gives a group listCount lists of bytesPerList bytes each (rounded up
    // to 4, at least a header and 4 bytes), all in one block from the
    // default list. False when the group already has lists or there is no
    // room.
    bool setUpGroup(uint16_t group, uint16_t listCount, uint32_t bytesPerList);
    // Frees the group's lists when none of them holds a block; a group
    // without lists counts as released. False for an index beyond the
    // table, while any group is selected, or while a list holds a block.
    bool releaseGroup(uint32_t group);
    // Releases the groups in order up to the first that cannot be.
    bool releaseAllGroups();

    // Allocations go to the given list of a group that has lists.
    bool selectList(uint16_t group, uint16_t list);
    void selectDefaultList();
    uint16_t getCurrentGroup() const { return mCurrentGroup; }
    uint16_t getCurrentList() const { return mCurrentList; }
    // Stamped into the header of each new block.
    void setGeneration(uint16_t generation) { mGeneration = generation; }
    uint32_t getGroupCount() const { return mGroupCount; }

    // Bytes handed out from a list (headers and alignment gaps included)
    // and their high-water mark; group kNoGroup names the default list,
    // whose figures are also mUsedSize and mMaxUsedSize.
    struct ListStats {
        uint32_t usedBytes;
        uint32_t maxUsedBytes;
    };
    bool getListStats(uint16_t group, uint16_t list, ListStats& stats);

    // What a block's header records, for diagnosis.
    struct BlockInfo {
        uint32_t size;
        uint32_t tag;
        uint32_t serial;
        uint16_t extra;
        uint16_t generation;
        uint16_t group;
        uint16_t list;
        bool fromLowEnd;
    };
    bool getBlockInfo(void* p, BlockInfo& info);

private:
    struct Header;
    // Offsets of the list's blocks, and its statistics. A list's space is
    // contiguous and ends at end.
    struct ListRecord {
        uint32_t usedHead;
        uint32_t freeFirst;
        uint32_t freeLast;
        uint32_t addrFirst;
        uint32_t addrLast;
        uint32_t bytes;
        uint32_t maxBytes;
        uint32_t end;
    };
    struct GroupRecord {
        ListRecord* lists;
        uint32_t listCount;
    };

    ListRecord* listFor(uint16_t group, uint16_t list);
    void formatList(ListRecord& list, uint32_t start, uint32_t bytes, uint16_t group, uint16_t index);
    void* allocateIn(ListRecord& list, uint16_t group, uint16_t index, uint32_t size, uint32_t align, uint32_t tag,
                     uint32_t extra, bool fromTop);
    uint32_t findBlock(const void* p, ListRecord*& list);
    void fileFree(ListRecord& list, uint32_t block);
    void countBytes(ListRecord& list, uint32_t bytes);
    Header header(uint32_t block) const;
    void store(uint32_t block, const Header& h);
    void setLink(uint32_t block, uint32_t Header::*field, uint32_t value);
    void connectFree(ListRecord& list, uint32_t a, uint32_t b);
    void connectAddress(ListRecord& list, uint32_t a, uint32_t b);
    void connectUsed(ListRecord& list, uint32_t a, uint32_t b);

    std::byte* mpRegion = nullptr;
    uint32_t mRegionSize = 0;
    ListRecord mDefaultList;
    GroupRecord* mpGroups = nullptr;
    uint32_t mGroupCount = 0;
    uint16_t mCurrentGroup = kNoGroup;
    uint16_t mCurrentList = 0;
    uint16_t mGeneration = 0;
    uint32_t mSerial = 0;
};
