#pragma once
#include <cstdint>
#include <utility>

#include "engine/ai/system/ai_object.h"

class KxStream;

namespace nAI {

// Object-table capacity of a script load, and the deepest chain of owned
// objects a script may hold (the object format nests no deeper either).
inline constexpr uint32_t kScriptObjectTable = 0x10000;
inline constexpr uint32_t kMaxOwnedDepth = 64;

// Gives up an owned object: a resource loses one reference, anything else is
// deleted. While a script load runs on this thread the object is kept for
// the load to settle instead (the loader's object table still names it),
// and while a refused load is torn down each object goes at most once.
void releaseOwned(KxObject* object);

// An owning array of T*, filled by files through a reflected accessor
// array: element i while i is below the count, resizing gives up the
// present elements.
template <class T>
class OwnedArray {
public:
    OwnedArray() = default;
    ~OwnedArray() { clear(); }
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;

    T* get(uint32_t i) const { return i < mNum ? mpItems[i] : nullptr; }
    uint32_t getNum() const { return mNum; }
    // Stores object at i (below the count) when it is a T or null; the
    // element it replaces is given up.
    void set(uint32_t i, KxObject* object)
    {
        if (i >= mNum || mpItems[i] == object)
            return;
        if (object && !object->isKindOf(&T::DTI()))
            return;
        KxObject* old = mpItems[i];
        mpItems[i] = static_cast<T*>(object);
        releaseOwned(old);
    }
    // Hands element i over without giving it up; null past the end.
    T* take(uint32_t i)
    {
        if (i >= mNum)
            return nullptr;
        T* object = mpItems[i];
        mpItems[i] = nullptr;
        return object;
    }
    // Gives up every element, then holds n null entries; false (empty) when
    // n passes the object table or the array cannot be had.
    bool resize(uint32_t n);
    void clear() { resize(0); }
    void swap(OwnedArray& other)
    {
        std::swap(mNum, other.mNum);
        std::swap(mpItems, other.mpItems);
    }

private:
    uint32_t mNum = 0;
    T** mpItems = nullptr;
};

// One owned object, filled by files through a reflected accessor.
template <class T>
class OwnedPtr {
public:
    OwnedPtr() = default;
    ~OwnedPtr() { reset(); }
    OwnedPtr(const OwnedPtr&) = delete;
    OwnedPtr& operator=(const OwnedPtr&) = delete;

    T* get() const { return mpObject; }
    T* operator->() const { return mpObject; }
    explicit operator bool() const { return mpObject != nullptr; }
    // Takes object when it is a T or null; the previous one is given up.
    void set(KxObject* object)
    {
        if (object == mpObject || (object && !object->isKindOf(&T::DTI())))
            return;
        KxObject* old = mpObject;
        mpObject = static_cast<T*>(object);
        releaseOwned(old);
    }
    void reset() { set(nullptr); }
    // Hands the object over without giving it up.
    T* detach()
    {
        T* object = mpObject;
        mpObject = nullptr;
        return object;
    }

private:
    T* mpObject = nullptr;
};

// Reads a binary object file into root and settles ownership. clear empties
// root's contents. False (root cleared, nothing leaked) when the file cannot
// be read, when an owned object is reached twice (sharing or a cycle), or
// when owned objects nest deeper than kMaxOwnedDepth.
bool loadOwnedTree(KxStream* stream, uint32_t format, KxObject* root, void (*clear)(KxObject* root));

// Storage of OwnedArray: pointer arrays from the AI resource category.
void** allocPointerArray(uint32_t n);
void freePointerArray(void* p);

template <class T>
bool OwnedArray<T>::resize(uint32_t n)
{
    T** items = mpItems;
    const uint32_t num = mNum;
    mpItems = nullptr;
    mNum = 0;
    for (uint32_t i = 0; i < num; ++i)
        releaseOwned(items[i]);
    freePointerArray(items);
    if (n == 0)
        return true;
    if (n > kScriptObjectTable)
        return false;
    mpItems = reinterpret_cast<T**>(allocPointerArray(n));
    if (!mpItems)
        return false;
    mNum = n;
    return true;
}

} // namespace nAI
