#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/memory/allocator.h"
#include "platform/critical_section.h"

// The allocator behind the game's heaps: several threads allocate at once
// through up to eight sub-managers, each with its own lock and lists, which
// carve blocks from spans taken from one shared region and hand the spans
// back when they empty. Sizes inside the region count in 16-byte units;
// headers hold 32-bit offsets from the region base. The game creates and
// destroys these at start-up and shut-down.
class KxScalableAllocator : public KxAllocator {
    KX_DTI_DECLARE(KxScalableAllocator)

public:
    static constexpr uint32_t kMaxSubManagers = 8;
    static constexpr uint32_t kSpanTableSize = 9;
    // Span granules in units, by span index.
    static constexpr uint32_t kSpanTable[kSpanTableSize] = {1, 256, 512, 1024, 2048, 3072, 4096, 6144, 8192};

    KxScalableAllocator();
    ~KxScalableAllocator() override;

    // Eight sub-managers and 4096-unit spans; a size of 0 leaves the
    // allocator without a region.
    bool initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr) override;
    // Over a region the caller owns and keeps alive; it is aligned to 16
    // inside the given bytes. False when it cannot hold one header.
    virtual bool initialize(const char* name, std::span<std::byte> region, uint16_t attr, uint32_t spanIndex,
                            uint32_t subManagerCount);
    // With system pages of the given type. False for a span index outside
    // the table, a sub-manager count outside 1-8, a second initialisation,
    // or a size below one header (a size of 0 leaves it without a region).
    virtual bool initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr, uint32_t spanIndex,
                            uint32_t subManagerCount);

    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override;
    using KxAllocator::allocate;
    // Tries sub-manager subManagerIndex + 1 first (when it is one of the
    // configured ones), then each configured sub-manager in turn.
    virtual void* allocatePreferred(uint32_t size, uint32_t subManagerIndex, uint32_t align, uint32_t tag,
                                    uint32_t extra);
    // Pointers not handed out by this allocator are refused before anything
    // is written (an assertion in debug builds).
    void free(void* p) override;
    // The requested size; 0 for a pointer that is not ours.
    uint32_t sizeOf(void* p) override;

    // Read-only views for diagnosis.
    struct TopLevelStats {
        uint32_t nodeCount;
        uint32_t totalUnits;
        uint32_t largestUnits;
    };
    TopLevelStats getTopLevelStats();
    // The number (1-8) of the sub-manager that handed out p; 0 when p is not ours.
    uint32_t getSubManagerOf(const void* p) const;
    uint32_t getRegionUnits() const { return mRegionUnits; }
    uint32_t getSpanUnits() const { return mSpanUnits; }
    uint32_t getSubManagerCount() const { return mSubManagerCount; }

private:
    static constexpr size_t kCacheLine = 64;

    // A doubly linked list of headers (offsets), kept with its totals.
    struct List {
        uint32_t first;
        uint32_t last;
        uint32_t count;
        uint32_t units;
    };

    struct SubManager {
        char name[16];
        List used;
        List free;
        uint32_t number;
        uint32_t bytes;
        // Guards the two lists and the blocks of the sub-manager's spans.
        platform::CriticalSection lock;
        // Keeps the busy fields of neighbouring sub-managers off each
        // other's cache lines, however the allocator itself is aligned.
        char padding[kCacheLine];
    };

    bool configure(uint32_t spanIndex, uint32_t subManagerCount);
    void format(std::byte* region, uint32_t bytes);
    uint32_t chooseSubManager(uint32_t size);
    void* allocateIn(SubManager& manager, uint32_t size, uint32_t align);
    void* tryOthers(uint32_t skip, uint32_t size, uint32_t align);
    void releaseFree(SubManager& manager, uint32_t block);
    uint32_t takeSpan(uint32_t minimum, uint32_t wanted, uint32_t subManager);
    void returnSpan(uint32_t span);
    void fileTopLevel(uint32_t node);
    uint32_t findHeader(const void* p) const;
    void countUsed(uint32_t bytes);

    // Header fields, at fixed offsets from the header.
    uint32_t get(uint32_t header, uint32_t field) const;
    void set(uint32_t header, uint32_t field, uint32_t value);
    uint32_t unitsOf(uint32_t header) const;
    bool inUse(uint32_t header) const;
    uint32_t kindOf(uint32_t header) const;
    uint32_t kindWord(uint32_t kind, uint32_t subManager) const;
    void writeHeader(uint32_t header, uint32_t span, uint32_t units, uint32_t kindWord);

    void pushFront(List& list, uint32_t node);
    void pushBack(List& list, uint32_t node);
    void insertBefore(List& list, uint32_t before, uint32_t node);
    void unlink(List& list, uint32_t node);

    std::byte* mpRegion = nullptr;
    std::byte* mpRegionEnd = nullptr;
    uint32_t mRegionSize = 0;
    uint32_t mRegionUnits = 0;
    List mTopLevel;
    SubManager mSubManagers[kMaxSubManagers];
    uint32_t mSpreadCounter = 0;
    // Guards the top-level list and the top-level headers. Taken inside a
    // sub-manager's lock, never the other way round.
    platform::CriticalSection mTopLevelLock;
    uint32_t mSubManagerCount = kMaxSubManagers;
    uint32_t mSpanUnits = 4096;
    uint32_t mExtraBytes = 4;
};
