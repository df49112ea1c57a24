#pragma once
#include <vector>

#include "engine/core/memory/ex_heap_allocator.h"

// Takes every free allocator registry slot for as long as it lives, so that
// a test can see an allocator refused for want of a slot.
class RegistryFiller {
public:
    RegistryFiller()
    {
        for (;;) {
            KxExHeapAllocator* filler = new KxExHeapAllocator;
            if (!filler->initialize("filler", 0, 0, 0)) {
                delete filler;
                break;
            }
            mFillers.push_back(filler);
        }
    }
    ~RegistryFiller()
    {
        for (KxAllocator* filler : mFillers)
            delete filler;
    }
    RegistryFiller(const RegistryFiller&) = delete;
    RegistryFiller& operator=(const RegistryFiller&) = delete;

private:
    std::vector<KxAllocator*> mFillers;
};
