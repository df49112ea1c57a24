#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/core/object/object.h"

class KxAllocator;

namespace nNetwork {

// The memory of the session layer's queues: a region cut into 1024-byte
// blocks handed out and taken back through a ring of free block numbers.
// The ring takes the front of the region. Taking and returning have a lock
// each: buffers on different threads take and return blocks.
class BlockPool : public KxObject {
public:
    static constexpr uint32_t kBlockSize = 1024;
    static constexpr uint32_t kAlign = 16;

    BlockPool() = default;
    ~BlockPool() override { release(); }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Cuts memory (size bytes) into the ring and its blocks; ignored when
    // already set up or too small for one block.
    void setup(void* memory, uint32_t size);
    // Takes size bytes from allocator and sets up over them (owned).
    bool allocate(KxAllocator* allocator, uint32_t size);
    // A free block, or null when none is left.
    void* getBlock();
    // Gives a block back; an address that is not one of the pool's blocks
    // is ignored.
    void putBlock(void* block);
    // Gives owned memory back and forgets everything.
    void release();

    bool isSetUp() const { return mpRing != nullptr; }
    uint32_t getRingLength() const { return mRingLength; }
    // Blocks the pool was cut into.
    uint32_t getBlockCount() const { return mBlockCount; }
    // Blocks free at the moment.
    uint32_t getFreeCount() const;
    // A block's number, kNoBlock for an address that is not a block; and
    // back (null for a number past the blocks).
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    uint32_t numberOf(const void* block) const;
    void* blockAt(uint32_t number) const
    {
        return number < mBlockCount ? mpBase + uintptr_t(number) * kBlockSize : nullptr;
    }

private:
    uint32_t* mpRing = nullptr;
    uint8_t* mpBase = nullptr;
    uint32_t mSize = 0;
    uint32_t mRingLength = 0;
    uint32_t mBlockCount = 0;
    // Ring positions: the taker owns mRead, the returner mWrite.
    std::atomic<uint32_t> mRead{0};
    std::atomic<uint32_t> mWrite{0};
    bool mOwnsMemory = false;
    void* mpMemory = nullptr;
    KxAllocator* mpAllocator = nullptr;
    // Guards taking blocks (mRead).
    std::mutex mTakeLock;
    // Guards returning blocks (mWrite and the ring entry it writes).
    std::mutex mReturnLock;
};

} // namespace nNetwork
