#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "platform/critical_section.h"

// Memory categories: index into the allocator table. The engine names 0-9;
// the game's heap set-up names the rest and sets the count.
struct KxMemoryAllocator {
    enum Category : uint32_t {
        DEFAULT = 0,
        GLOBAL = 1,
        STRING = 2,
        ARRAY = 3,
        COLLISION = 4,
        TEMPORARY = 5,
        DEVELOP = 6,
        UI = 7,
        COLLADA = 8,
        UNDEFINED = 9,
        RESOURCE = 10,
        SYSTEM = 11,
        UNIT = 12,
        AREA = 13,
        SOUND = 14,
        PHYSICS = 15,
        NETWORK = 16,
        AI = 17,
        EFFECT = 18,
        GUI = 19,
        INSTANCING = 20,
        SHADER = 21,
        TEST_UNIT = 22,
    };
};

// The interface of every allocator. Allocators register themselves in a
// 64-slot registry when initialised; the allocator table maps each memory
// category to one of them. Failure is a null result, never a stop.
class KxAllocator : public KxObject {
    KX_DTI_DECLARE(KxAllocator)

public:
    static constexpr uint32_t kMaxAllocators = 64;
    static constexpr uint32_t kMaxCategories = 64;
    static constexpr uint32_t kNoRegistryIndex = 0xFFFFFFFF;

    enum Attribute : uint16_t {
        ATTR_LOCK = 0x02,             // lock on every operation
        ATTR_LOCK_MULTITHREAD = 0x04, // lock while the multi-thread switch is on
        ATTR_ZERO_FILL = 0x80,        // zero each new allocation
    };

    KxAllocator();
    ~KxAllocator() override;

    // The sizes, name, type and attributes, and the read-only views "Total",
    // "Used", "Avail" and "Map"; subclasses append their own fields.
    void registerProperties(KxPropertyList* list) override;

    // Registers the allocator and sets its name, type and attributes; the
    // subclasses then take and format a region of the given size. False when
    // the registry is full or the region cannot be had.
    virtual bool initialize(const char* name, uint16_t type, uint32_t size, uint16_t attr);

    virtual void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) = 0;
    virtual void* allocate(uint32_t size, uint32_t align, uint32_t tag);
    virtual void* allocate(uint32_t size, uint32_t align);
    // Allocation from the top of the free space: null unless supported.
    virtual void* allocateTop(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra);
    virtual void* allocateTop(uint32_t size, uint32_t align, uint32_t tag);
    virtual void* allocateTop(uint32_t size, uint32_t align);
    // Returns a block; null is ignored.
    virtual void free(void* p) = 0;
    // The size recorded for an allocation.
    virtual uint32_t sizeOf(void* p) = 0;

    uint32_t getUsedSize() const;
    uint32_t getMaxUsedSize() const;
    uint32_t getTotalSize() const { return mTotalSize; }
    // Total minus used; 0 for allocators that hand out more than they manage.
    uint32_t getAvailSize() const;
    const char* getName() const { return mName; }
    uint16_t getType() const { return mType; }
    uint16_t getAttr() const { return mAttr; }
    // Changes the attribute bits; only while no other thread uses the
    // allocator (start-up).
    void setAttr(uint16_t attr) { mAttr = attr; }
    uint32_t getRegistryIndex() const { return mRegistryIndex; }

    // Category names (at most 63 characters) and the count of categories.
    static void setCategoryName(uint32_t index, const char* name);
    static const char* getCategoryName(uint32_t index);
    static void setCategoryCount(uint32_t count);
    static uint32_t getCategoryCount();

    // The allocator table. Before the game's heaps exist every entry is the
    // default allocator.
    static KxAllocator* getCategoryAllocator(uint32_t category);
    static void setCategoryAllocator(uint32_t category, KxAllocator* allocator);

    // Registry access; getRegistered is null for a free slot.
    static KxAllocator* getRegistered(uint32_t index);
    static uint32_t getRegisteredCount();
    // Deletes every registered allocator but the default one and points
    // table entries 1-63 at nothing.
    static void destroyAll();

    // Committed read-write pages for allocator regions; null for a type
    // above 6.
    static void* allocSystemPages(uint16_t type, uint32_t size);
    static void freeSystemPages(uint16_t type, void* p, uint32_t size);

    // The allocator switch read by allocators with ATTR_LOCK_MULTITHREAD.
    static void setMultiThreadSwitch(bool on);
    static bool getMultiThreadSwitch();

protected:
    // Takes the allocator's lock when its attributes ask for it; unlock must
    // follow on the same condition.
    bool lock();
    void unlock(bool locked);

    // Scoped form of lock and unlock.
    class ScopedLock {
    public:
        explicit ScopedLock(KxAllocator& allocator) : mAllocator(allocator), mLocked(allocator.lock()) {}
        ~ScopedLock() { mAllocator.unlock(mLocked); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        KxAllocator& mAllocator;
        bool mLocked;
    };

    // Statistics for subclasses that serve under their own lock.
    void addUsed(uint32_t bytes);
    void subUsed(uint32_t bytes);

    uint32_t mUsedSize = 0;
    uint32_t mMaxUsedSize = 0;
    uint32_t mTotalSize = 0;
    bool mbOwnMemory = false;
    char mNameBuffer[32] = {};
    const char* mName = mNameBuffer;
    uint16_t mType = 0;
    uint16_t mAttr = 0;
    uint32_t mOwnerThread = 0;
    platform::CriticalSection mLock;
    uint32_t mRegistryIndex = kNoRegistryIndex;

private:
    friend class KxDefaultAllocator;
    // Points every table entry at the allocator, under the registry lock.
    static void fillCategoryTable(KxAllocator* allocator);
    bool registerSelf(bool asDefault);
    void unregisterSelf();
};

// The system-wide new and delete: the GLOBAL category's allocator, aligned 16.
void* allocGlobal(uint32_t size);
void freeGlobal(void* p);
