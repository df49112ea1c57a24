#pragma once
#include <cstdint>

class KxDTI;

// The start-up list that maps class (or namespace) names to memory
// categories; applied once to all type records, then destroyed. Its memory
// comes from the DEFAULT category's allocator.
class KxAllocatorCategoryList {
public:
    static constexpr uint32_t kNotFound = 0x7FFFFFFF;

    explicit KxAllocatorCategoryList(uint32_t capacity);
    virtual ~KxAllocatorCategoryList();
    KxAllocatorCategoryList(const KxAllocatorCategoryList&) = delete;
    KxAllocatorCategoryList& operator=(const KxAllocatorCategoryList&) = delete;

    // Adds an entry whose name is a zeroed buffer of the given length, to be
    // filled through getName. The new index, or -1 when the list is full.
    virtual int32_t addBuffer(uint32_t length, uint32_t category);
    // The new index, or -1 when the list is full.
    virtual int32_t add(const char* name, uint32_t category);
    // The category of the first entry with exactly this name, or kNotFound.
    virtual uint32_t find(const char* name) const;

    char* getName(uint32_t index) const;
    uint32_t getCount() const { return mCount; }
    uint32_t getCapacity() const { return mCapacity; }

    // Gives every type record the category of its nearest listed class,
    // trying enclosing scopes of unlisted nested names.
    void apply() const;

private:
    struct Entry {
        char* name;
        uint32_t length;
        uint32_t category;
    };

    uint32_t findFromRecord(const KxDTI* record) const;
    void applyTo(KxDTI* record, char* scratch) const;

    uint32_t mCapacity;
    uint32_t mCount = 0;
    Entry** mpEntries = nullptr;
};
