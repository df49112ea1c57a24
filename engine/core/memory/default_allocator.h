#pragma once
#include "engine/core/memory/allocator.h"

// The one allocator that exists from the first moment of the program: it
// forwards to the standard heap and serves every category that the game's
// heap set-up leaves alone.
class KxDefaultAllocator : public KxAllocator {
    KX_DTI_DECLARE(KxDefaultAllocator)

public:
    static KxDefaultAllocator& instance();

    void* allocate(uint32_t size, uint32_t align, uint32_t tag, uint32_t extra) override;
    using KxAllocator::allocate;
    void free(void* p) override;
    uint32_t sizeOf(void* p) override;

private:
    KxDefaultAllocator();
};
