#pragma once
#include <cstdint>

#include "engine/ai/system/ai_object.h"

// A fixed-capacity list of pointers that keeps insertion order and can be
// sorted in place (remembered targets, messages). Entries are removed by
// clearing their value and compacting. Owns its elements, not the values.
class cAIPointerBuffer : public cAIObject {
    KX_DTI_DECLARE(cAIPointerBuffer)

public:
    // One slot: the value and its links in the used or the free list.
    class Element : public KxObject {
        KX_DTI_DECLARE(Element)

    public:
        void* mpValue = nullptr;
        Element* mpPrev = nullptr;
        Element* mpNext = nullptr;
    };

    cAIPointerBuffer() = default;
    ~cAIPointerBuffer() override;
    cAIPointerBuffer(const cAIPointerBuffer&) = delete;
    cAIPointerBuffer& operator=(const cAIPointerBuffer&) = delete;

    void registerProperties(KxPropertyList* list) override;
    // Empties the buffer: every element, in index order, becomes free.
    virtual void reset();

    // Replaces the storage with n elements; false (capacity 0) when it
    // cannot be had.
    bool setCapacity(uint32_t n);
    // Appends value; false when every element is in use.
    bool push(void* value);
    // After a user cleared entries' values and set mbDirty: moves the
    // cleared entries to the free list, keeping the order of the rest.
    void compact();
    // Sorts the values with qsort; elements stay where they are.
    void sort(int (*compare)(const void*, const void*));

    uint32_t getCount() const { return mCount; }
    uint32_t getCapacity() const { return mCapacity; }
    Element* getFirstUsed() const { return mpUsedFirst; }
    // The i-th value in order, null past the count.
    void* get(uint32_t i) const;

    bool mbDirty = false;

private:
    void release();
    static void unlink(Element*& first, Element*& last, Element* element);
    static void append(Element*& first, Element*& last, Element* element);
    KxObject* getValueObject(uint32_t i) { return static_cast<KxObject*>(get(i)); }
    uint32_t getCountValue() { return mCount; }

    uint32_t mCount = 0;
    uint32_t mCapacity = 0;
    Element* mpElements = nullptr;
    Element* mpUsedFirst = nullptr;
    Element* mpUsedLast = nullptr;
    Element* mpFreeFirst = nullptr;
    Element* mpFreeLast = nullptr;
    void** mpSortBuffer = nullptr;
};
