#pragma once
#include <cstdint>
#include <span>

#include "engine/core/object/object.h"

// A growable array of object pointers. With mAutoDelete set the array owns
// its elements: every element that leaves it (remove, removeAt, a shrinking
// resize, clear, destruction) is deleted through its virtual destructor.
// Slots come from the allocator of KxArray's record (the ARRAY category);
// slots from the length up to the capacity are always null. Growth that
// cannot be allocated leaves the array unchanged and reports false (null for
// push).
class KxArray : public KxObject {
    KX_DTI_DECLARE(KxArray)

public:
    // Sort order: true when x may stay after y.
    using Comparator = bool (*)(KxObject* x, KxObject* y, void* user);
    using Predicate = bool (*)(KxObject* element, void* user);

    KxArray() = default;
    ~KxArray() override;
    KxArray(const KxArray&) = delete;
    KxArray& operator=(const KxArray&) = delete;

    // mAutoDelete, mLength (read-only, transient) and the elements as the
    // indexed accessor entry "mpArray".
    void registerProperties(KxPropertyList* list) override;

    // Appends, growing the capacity by 16 when full. Returns the element, or
    // null when the growth failed.
    KxObject* push(KxObject* element);
    // Sets the capacity to n slots, n taken as at least the length (elements
    // are never dropped). 0 frees the slots of an empty array.
    bool reserve(uint32_t n);
    // Grows with null slots or shrinks by removing the last element
    // repeatedly (deleting it when owned).
    bool resize(uint32_t n);
    // Deletes the elements when the array owns them and sets the length to
    // 0; with freeStorage the slots are freed too.
    void clear(bool freeStorage);
    // Removes the first slot equal to element; false when there is none.
    bool remove(KxObject* element);
    // Removes element index and closes the gap; false when out of range.
    bool removeAt(uint32_t index);
    // Fills an empty (null) slot below the length in place; otherwise moves
    // the elements from index on up by one and stores there. index may equal
    // the length (append); false above it or when growth fails.
    bool insert(KxObject* element, uint32_t index);
    // Index of the first element the predicate accepts, or -1.
    int32_t findIf(Predicate predicate, void* user) const;
    // Shell sort with halving gaps.
    void sort(Comparator comparator, void* user);
    // The same sort with a member function of object as comparator.
    template <class T>
    void sortMember(T* object, bool (T::*comparator)(KxObject*, KxObject*, void*), void* user)
    {
        shellSort([&](KxObject* x, KxObject* y) { return (object->*comparator)(x, y, user); });
    }

    uint32_t getLength() const { return mLength; }
    uint32_t getCapacity() const { return mCapacity; }
    bool isAutoDelete() const { return mAutoDelete; }
    void setAutoDelete(bool on) { mAutoDelete = on; }
    // Null at or beyond the length.
    KxObject* get(uint32_t index) const { return index < mLength ? mpArray[index] : nullptr; }
    // Stores without deleting the old element; ignored at or beyond the length.
    void set(uint32_t index, KxObject* element)
    {
        if (index < mLength)
            mpArray[index] = element;
    }
    std::span<KxObject* const> elements() const { return {mpArray, mLength}; }
    std::span<KxObject*> elements() { return {mpArray, mLength}; }

protected:
    template <class KeepAfter>
    void shellSort(KeepAfter keepAfter)
    {
        for (uint32_t gap = mLength / 2; gap > 0; gap /= 2) {
            for (uint32_t i = gap; i < mLength; ++i) {
                KxObject* x = mpArray[i];
                uint32_t j = i;
                while (j >= gap && !keepAfter(x, mpArray[j - gap])) {
                    mpArray[j] = mpArray[j - gap];
                    j -= gap;
                }
                mpArray[j] = x;
            }
        }
    }

    // Frees the slots without touching the elements.
    void freeStorage();

    uint32_t mLength = 0;
    uint32_t mCapacity = 0;
    bool mAutoDelete = false;
    KxObject** mpArray = nullptr;

private:
    // The element setter and resize hook of "mpArray": a reader fills an
    // owning array from scratch.
    void setFromProperty(KxObject* element, uint32_t index) { set(index, element); }
    void resizeFromProperty(uint32_t n);
};

// Behaves exactly as KxArray; its own record lets data and tools tell the
// two apart.
class KxHeapArray : public KxArray {
    KX_DTI_DECLARE(KxHeapArray)
};
