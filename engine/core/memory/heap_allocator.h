#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/memory/allocator.h"

// Variable-size blocks carved from one committed region. Every block has a
// 32-byte header just before the pointer handed out and owns the free space
// that follows its used part; free space is filed in 17 size-class lists
// (the class of n units is floor(log2 n), 16 from 65,536 units up). Freed
// blocks give their area to the block before them. Sizes count in 16-byte
// units; headers hold 32-bit offsets from the region start. Whoever creates
// it deletes it.
class KxHeapAllocator : public KxAllocator {
    KX_DTI_DECLARE(KxHeapAllocator)

public:
    static constexpr uint32_t kClassCount = 17;
    // The header's gap and slack fields are 16 bits wide.
    static constexpr uint32_t kMaxAlignment = 0x8000;

    KxHeapAllocator();
    ~KxHeapAllocator() override;

    // A region of size bytes of system pages of the type.
    bool initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr) override;
    // The same over the caller's region (kept alive and released by the
    // caller; aligned to 16 inside the given bytes), or over system pages
    // when region is null; attributes 0x04. False when the region cannot
    // hold a block, or on a second initialisation.
    virtual bool initializeWithRegion(const char* name, uint16_t type, uint32_t size, std::byte* region);

    // Null when no free space is large enough or the alignment is not a
    // power of two up to kMaxAlignment.
    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override;
    using KxAllocator::allocate;
    // Pointers that we did not hand out are refused before anything is
    // written (an assertion in debug builds).
    void free(void* p) override;
    // The requested size; 0 for a pointer that we did not hand out.
    uint32_t sizeOf(void* p) override;

    void registerProperties(KxPropertyList* list) override;
    // The call counter kept in the first block's header; never advanced.
    uint32_t getCalledNo() const { return 0; }

private:
    struct Header;
    struct ClassList {
        uint32_t first;
        uint32_t last;
    };

    bool setUp(const char* name, uint16_t type, uint32_t size, std::byte* region, uint16_t attr);
    uint32_t findBlock(const void* p) const;
    Header header(uint32_t block) const;
    void store(uint32_t block, const Header& h);
    void file(uint32_t block);
    void unfile(uint32_t block);

    std::byte* mpRegion = nullptr;
    // Diagnostic counters that stay 0.
    uint32_t mRealSize = 0;
    uint32_t mBreakNo = 0;
    // The bytes taken from system pages, when we own them.
    uint32_t mPagesSize = 0;
    uint32_t mRegionSize = 0;
    ClassList mFree[kClassCount];
};
