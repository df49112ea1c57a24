#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/core/property/property.h"

// The reflected members of one object: a doubly linked chain of entries
// taken from a process-wide pool. Lists are usually built on the caller's
// stack by KxObject::registerProperties, used and destroyed; a list belongs
// to the thread that builds it. It owns its entries (they go back to the pool
// on clear) but not the objects, names or functions they point at.
//
// New entries go to the head, so following next from the head visits them
// newest first and following prev from the tail visits them in registration
// order. Name searches start at the head: the entry registered last wins.
class KxPropertyList : public KxObject {
    KX_DTI_DECLARE(KxPropertyList)

public:
    KxPropertyList() = default;
    ~KxPropertyList() override;
    KxPropertyList(const KxPropertyList&) = delete;
    KxPropertyList& operator=(const KxPropertyList&) = delete;

    // Returns every entry to the pool.
    void clear();
    // Links a pooled copy of the descriptor at the head. False when the pool
    // could not grow (nothing is added).
    bool addProperty(const KxProperty& descriptor);
    // Links a pooled copy right after position in registration order, or as
    // the new tail when position is null. Null when the pool could not grow.
    KxProperty* insertProperty(const KxProperty& descriptor, KxProperty* position);
    // Copies other's entries, in their registration order, after position;
    // returns the last copy (position when other is empty or nothing fitted).
    KxProperty* insertList(const KxPropertyList& other, KxProperty* position);

    // Case-sensitive name searches from the head; null when absent.
    KxProperty* find(const char* name) const;
    KxProperty* findTyped(uint32_t type, const char* name) const;
    KxProperty* getHead() const { return mpHead; }
    // The first registered entry.
    KxProperty* getTail() const;
    // Entry number i in registration order; null past the end.
    KxProperty* getAt(uint32_t i) const;
    uint32_t getCount() const;

    // Copies source's values into this list's entries, pairing the entries
    // of both in registration order (lists of two objects of one class).
    // Entries whose attributes meet skipMask are left alone; arrays are
    // copied element by element; embedded objects member by member.
    void copyValues(const KxPropertyList& source, uint16_t skipMask = 0);

    // A free entry from the pool, or null when no block can be had; its
    // contents are undefined.
    static KxProperty* allocEntry();
    // Frees every pool block obtained from an allocator and empties the pool.
    // Only at shut-down (or in tests), when no list exists any more.
    static void releasePool();

private:
    KxProperty* mpHead = nullptr;
};
