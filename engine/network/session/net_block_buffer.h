#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

namespace nNetwork {

class BlockPool;

// A byte ring of mBlockMax x 1024 bytes whose blocks are borrowed from a
// pool only while they hold data: a table maps ring positions to the
// pool's 32-bit block numbers (head to tail; 256 of them fill one block), reserving brings blocks in at the tail
// (reusing fully read ones) and hands read-out ones back. One thread at a time.
class BlockBuffer : public KxObject {
public:
    static constexpr uint32_t kBlockSize = 1024;
    // Positions of a table taken from the pool itself.
    static constexpr uint32_t kPoolTableLength = 256;

    BlockBuffer() = default;
    ~BlockBuffer() override { detach(); }
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    // Uses pool with a table of tableLength positions; without a table one
    // block of the pool becomes a table of 256 positions. False when that
    // block cannot be had.
    bool attach(BlockPool* pool, uint32_t tableLength, uint32_t* table);
    // Gives every block (and a table taken from the pool) back.
    virtual void detach();
    // Makes room for bytes more at the write offset; false when the ring
    // cannot hold them or the pool runs dry. Reserving 0 gives back the
    // blocks already read.
    bool reserve(uint32_t bytes);
    // Copies across blocks at a byte offset of the ring (modulo its size);
    // the bytes must be reserved.
    void write(const void* data, uint32_t length, uint32_t offset);
    void read(void* out, uint32_t length, uint32_t offset) const;
    // Takes length bytes from the read offset (copied out when out is
    // given); false when fewer are held.
    bool consume(void* out, uint32_t length);
    // Drops everything held and gives every block back.
    virtual void reset();

    // Bytes held.
    uint32_t getLength() const;
    bool isEmpty() const { return mRead == mWrite; }
    uint32_t getBlockMax() const { return mBlockMax; }
    // Blocks borrowed from the pool (the table's own block not counted).
    uint32_t getBlockCount() const { return (mTail + mBlockMax - mHead) % (mBlockMax ? mBlockMax : 1); }
    uint32_t getReadOffset() const { return mRead; }
    uint32_t getWriteOffset() const { return mWrite; }
    // Moves the write offset past bytes written.
    void advanceWrite(uint32_t length) { mWrite = (mWrite + length) % ringBytes(); }

protected:
    uint32_t ringBytes() const { return mBlockMax * kBlockSize; }
    uint32_t positionOf(uint32_t offset) const { return (offset / kBlockSize) % mBlockMax; }
    // The position lies in head..tail.
    bool isHeld(uint32_t position) const;
    uint8_t* blockOf(uint32_t offset) const;
    // The head block back to the pool.
    void giveBackHead();

    BlockPool* mpPool = nullptr;
    uint32_t* mpTable = nullptr;
    bool mOwnsTable = false;
    uint32_t mBlockMax = 0;
    uint32_t mHead = 0;
    uint32_t mTail = 0;
    uint32_t mRead = 0;
    uint32_t mWrite = 0;
};

} // namespace nNetwork
