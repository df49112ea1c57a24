#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/memory/allocator.h"

// Variable-size blocks inside a reserved address range whose 64 KiB pages
// are committed when blocks first cover them and decommitted when whole
// pages fall inside free space again, so physical memory follows the live
// data; a commit limit caps it. Blocks carry a 32-byte header; free blocks
// sit in 16 size-class lists (the class of n units is the smallest i with
// 2^i >= n, at most 15) and merge with free neighbours. Sizes count in
// 16-byte units; headers hold 32-bit offsets from the reserve start.
// mUsedSize counts every byte outside free space, headers included (32 with
// nothing handed out). Whoever creates it deletes it.
class KxVirtualAllocator : public KxAllocator {
    KX_DTI_DECLARE(KxVirtualAllocator)

public:
    static constexpr uint32_t kPageSize = 0x10000;
    static constexpr uint32_t kDefaultReserveSize = 512u << 20;
    static constexpr uint32_t kClassCount = 16;

    KxVirtualAllocator();
    ~KxVirtualAllocator() override;

    // Reserves 512 MiB and commits at most commitLimit bytes (rounded up to
    // 64 KiB) of it. False when the limit is 0.
    bool initialize(const char* name, uint16_t type, uint32_t commitLimit, uint16_t attr) override;
    // Over a range the caller reserved (platform::reserveMemory) and keeps,
    // reserveSize bytes, a multiple of 64 KiB, page-aligned; or over a new
    // reserve when region is null. Type 0, attributes 0x04. The allocator
    // decommits what it committed in the range when destroyed.
    virtual bool initializeWithRegion(const char* name, uint32_t commitLimit, uint32_t reserveSize, std::byte* region);
    // As slot 5 with a reserve of reserveSize rounded up to 64 KiB and
    // attributes 0x04.
    virtual bool initializeWithReserve(const char* name, uint16_t type, uint32_t commitLimit, uint32_t reserveSize);

    // Null when no free block is large enough, the pages it needs would pass
    // the commit limit, or the alignment is not a power of two.
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override;
    using KxAllocator::allocate;
    // Pointers that we did not hand out are refused before anything is
    // written (an assertion in debug builds).
    void free(void* p) override;
    // The bytes usable from the pointer (the size rounded up to the
    // alignment and to 16); 0 for a pointer that we did not hand out.
    uint32_t sizeOf(void* p) override;

    uint32_t getReserveSize() const { return mReserveSize; }
    uint32_t getCommitLimit() const { return mCommitLimit; }
    uint32_t getPageLimit() const { return mPageLimit; }
    uint32_t getCommittedPages() const { return mCommittedPages; }
    bool isPageCommitted(uint32_t page) const;

private:
    struct Header;

    bool setUp(const char* name, uint16_t type, uint16_t attr, uint32_t commitLimit, uint64_t reserveSize,
               std::byte* region);
    void releaseRegion();
    uint32_t findBlock(const void* p) const;
    Header header(uint32_t block) const;
    void store(uint32_t block, const Header& h);
    void file(uint32_t block);
    void unfile(uint32_t block);
    void setPrev(uint32_t block, uint32_t prev);
    bool commitPages(uint32_t first, uint32_t last);
    void decommitFreeSpace(uint32_t block);
    void setPageBit(uint32_t page, bool on);

    std::byte* mpReserve = nullptr;
    // The first free block of each class list.
    uint32_t mFreeFirst[kClassCount];
    uint32_t mCommitLimit = 0;
    uint32_t mReserveSize = 0;
    // One bit per page of the reserve, from system pages.
    std::byte* mpCommitBitmap = nullptr;
    uint32_t mBitmapBytes = 0;
    uint32_t mPageLimit = 0;
    uint32_t mCommittedPages = 0;
};
