#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object_game.h"
#include "engine/framework/resource.h"

template <class T>
class cScopedResourceArray;

// A fixed number of resource references, each given back when it is
// replaced or the array goes, with a name and a word of its holder's.
template <class T, uint32_t I>
class cScopedResourceArray<T[I]> : public KxObject_Game<KxMemoryAllocator::SYSTEM> {
public:
    static constexpr uint32_t kCount = I;

    cScopedResourceArray() = default;
    ~cScopedResourceArray() override { clear(); }
    cScopedResourceArray(const cScopedResourceArray&) = delete;
    cScopedResourceArray& operator=(const cScopedResourceArray&) = delete;

    // Null past the end or for an empty slot.
    T* get(uint32_t index) const { return index < I ? mpResource[index] : nullptr; }
    // Takes one more reference to resource (may be null) and gives the old
    // one back; false past the end.
    bool set(uint32_t index, T* resource)
    {
        if (index >= I)
            return false;
        if (resource)
            resource->addRef();
        if (mpResource[index])
            mpResource[index]->release();
        mpResource[index] = resource;
        return true;
    }
    void clear()
    {
        for (uint32_t i = 0; i < I; ++i)
            set(i, nullptr);
    }

    KxString mName;
    uint32_t mWord = 0;

private:
    T* mpResource[I] = {};
};

using cScopedResourceArray6 = cScopedResourceArray<cResource[6]>;
using cScopedResourceArray16 = cScopedResourceArray<cResource[16]>;
