#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/memory/allocator.h"

// Fixed-size blocks from one region, handed out and taken back in constant
// time through a stack of free blocks kept at the region's end (one 32-bit
// offset per block the region could hold). Requests above the block size
// are refused. Whoever creates it deletes it.
class KxBlockAllocator : public KxAllocator {
    KX_DTI_DECLARE(KxBlockAllocator)

public:
    static constexpr uint32_t kDefaultBlockSize = 1024;

    KxBlockAllocator() = default;
    ~KxBlockAllocator() override;

    // 1024-byte blocks over size bytes of system pages of the type.
    bool initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr) override;
    // Blocks of blockSize over size bytes: the caller's region, which the
    // caller keeps alive and releases, or system pages when region is null.
    // The attributes get 0x04 added. False for a block size of 0 or a second
    // initialisation.
    virtual bool initializeWithBlockSize(const char* name, uint16_t type, uint32_t size, uint32_t blockSize,
                                         std::byte* region, uint16_t attr);

    // Null when size exceeds the block size, no block is free or the blocks
    // do not have the alignment asked for.
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override;
    using KxAllocator::allocate;
    // Pointers that are not the start of one of our blocks are refused before
    // anything is written (an assertion in debug builds).
    void free(void* p) override;
    // The block size; 0 for a pointer that is not one of our blocks.
    uint32_t sizeOf(void* p) override;

    void registerProperties(KxPropertyList* list) override;

    uint32_t getBlockSize() const { return mBlockSize; }
    uint32_t getBlockNum() const { return mBlockNum; }
    // The number of free blocks.
    uint32_t getEmptyPt() const { return mEmptyPt; }

private:
    bool setUp(const char* name, uint16_t type, uint32_t size, uint32_t blockSize, std::byte* region, uint16_t attr);
    bool isBlock(const void* p) const;
    uint32_t stackSlot(uint32_t index) const;
    void setStackSlot(uint32_t index, uint32_t offset);

    std::byte* mpRegion = nullptr;
    uint32_t mRegionSize = 0;
    uint32_t mBlockSize = 0;
    uint32_t mBlockNum = 0;
    uint32_t mEmptyPt = 0;
    // Block offsets from the region start; the top is at mEmptyPt - 1.
    std::byte* mpFreeStack = nullptr;
};
