#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/core/object/object.h"

// The root of the AI library's live objects (services, tasks, pools,
// brains). It adds nothing but its place in the type tree, so that every AI
// class shares one branch and one memory category.
class cAIObject : public KxObject {
    KX_DTI_DECLARE(cAIObject)

public:
    cAIObject() = default;
    ~cAIObject() override = default;
};

// The root of the objects that make up AI resources (script nodes,
// condition trees); like cAIObject it adds nothing.
class cAIResource : public KxObject {
    KX_DTI_DECLARE(cAIResource)

public:
    cAIResource() = default;
    ~cAIResource() override = default;
};

namespace nAI {

// Array storage owned by an AI object comes from the allocator of the
// owner's class, 16-byte aligned; null when it cannot be had. Sizes past
// 32 bits fail.
void* allocArray(const KxDTI& owner, std::size_t size);
void freeArray(const KxDTI& owner, void* p);

// n default-constructed objects in one block from owner's allocator; null
// for 0 or when the block cannot be had.
template <class T>
T* newArray(const KxDTI& owner, uint32_t n)
{
    auto* array = static_cast<T*>(allocArray(owner, std::size_t(n) * sizeof(T)));
    for (uint32_t i = 0; array && i < n; ++i)
        ::new (static_cast<void*>(&array[i])) T();
    return array;
}

// Destroys the n objects of a newArray block, frees it and nulls array.
template <class T>
void deleteArray(const KxDTI& owner, T*& array, uint32_t n)
{
    for (uint32_t i = 0; array && i < n; ++i)
        array[i].~T();
    freeArray(owner, array);
    array = nullptr;
}

// The i-th element of a list linked through next, or null past its end.
template <class T>
T* linkedAt(T* first, T* T::*next, uint32_t i)
{
    while (first && i--)
        first = first->*next;
    return first;
}

// The number of elements of a list linked through next.
template <class T>
uint32_t linkedCount(const T* first, T* T::*next)
{
    uint32_t n = 0;
    for (; first; first = first->*next)
        ++n;
    return n;
}

} // namespace nAI
