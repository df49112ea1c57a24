#pragma once
#include <cstdint>

#include "engine/render/prim_obj.h"

// The frame's vertex pool of the primitive system: one block allocated at
// construction, handed out front to back and reset as a whole each frame.
// The primitive system's lock guards grant.
class cPrimBufferManager : public cPrimObj {
    KX_DTI_DECLARE(cPrimBufferManager)

public:
    explicit cPrimBufferManager(uint32_t totalSize = 0);
    ~cPrimBufferManager() override;
    void registerProperties(KxPropertyList* list) override;

    // Hands out size bytes, or what remains of the pool when less does: the
    // bytes granted, their start in outBlock (null when 0 were granted).
    uint32_t grant(uint32_t size, uint8_t** outBlock);
    // The next frame starts again at the base.
    void reset();

    const uint8_t* getBase() const { return mpBase; }
    uint32_t getTotalSize() const { return mTotalSize; }
    uint32_t getUsedSize() const { return mUsedSize; }

private:
    uint8_t* mpBase = nullptr;
    uint8_t* mpCursor = nullptr;
    uint32_t mTotalSize = 0;
    uint32_t mUsedSize = 0;
};

// One recorder's window onto the vertex pool: a block of 128 KiB taken
// through the primitive system, filled by reserve and commit. Without
// locks: one recorder is used by one worker at a time.
class cPrimBuffer : public cPrimObj {
    KX_DTI_DECLARE(cPrimBuffer)

public:
    static constexpr uint32_t kBlockSize = 0x20000;
    // Every primitive vertex is 32 bytes.
    static constexpr uint32_t kVertexSize = 32;

    // Takes a new block of size bytes from the primitive system (the old
    // one is abandoned for the frame); the bytes granted.
    uint32_t alloc(uint32_t size);
    // Where size bytes may be written, taking a new block when the current
    // one has no room; null when even the new block is smaller than size.
    // The bytes stay pending until commit.
    void* reserve(uint32_t size);
    // Moves past the bytes of the last reserve.
    void commit();
    // Drops the block (the pending size stays).
    void clear();

    uint32_t getPending() const { return mPending; }
    uint32_t getBlockSize() const { return mBlockSize; }
    uint32_t getBlockUsed() const { return mBlockUsed; }
    const uint8_t* getBlock() const { return mpBlock; }

private:
    uint32_t mPending = 0;
    uint32_t mBlockSize = 0;
    uint32_t mBlockUsed = 0;
    uint8_t* mpBlock = nullptr;
    uint8_t* mpCursor = nullptr;
};
