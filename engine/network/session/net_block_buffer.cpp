#include "engine/network/session/net_block_buffer.h"

#include <cstring>

#include "engine/network/session/net_block_pool.h"

namespace nNetwork {

bool BlockBuffer::attach(BlockPool* pool, uint32_t tableLength, uint32_t* table)
{
    detach();
    if (!pool)
        return false;
    mpPool = pool;
    if (!table) {
        table = static_cast<uint32_t*>(pool->getBlock());
        if (!table) {
            mpPool = nullptr;
            return false;
        }
        tableLength = kPoolTableLength;
        mOwnsTable = true;
    }
    mpTable = table;
    mBlockMax = tableLength;
    for (uint32_t i = 0; i < mBlockMax; ++i)
        mpTable[i] = BlockPool::kNoBlock;
    mHead = mTail = mRead = mWrite = 0;
    return true;
}

void BlockBuffer::detach()
{
    if (!mpPool)
        return;
    for (uint32_t p = mHead; p != mTail; p = (p + 1) % mBlockMax)
        mpPool->putBlock(mpPool->blockAt(mpTable[p]));
    if (mOwnsTable)
        mpPool->putBlock(mpTable);
    mpPool = nullptr;
    mpTable = nullptr;
    mOwnsTable = false;
    mBlockMax = mHead = mTail = mRead = mWrite = 0;
}

uint32_t BlockBuffer::getLength() const
{
    return mBlockMax ? (mWrite + ringBytes() - mRead) % ringBytes() : 0;
}

bool BlockBuffer::isHeld(uint32_t position) const
{
    return (position + mBlockMax - mHead) % mBlockMax < (mTail + mBlockMax - mHead) % mBlockMax;
}

bool BlockBuffer::reserve(uint32_t bytes)
{
    if (mBlockMax == 0 || !mpPool)
        return false;
    const uint32_t held = getLength();
    if (bytes > 0) {
        if (uint64_t(held) + bytes >= uint64_t(ringBytes()) || (held + bytes) / kBlockSize + 2 >= mBlockMax)
            return false;
        if (mHead == mTail) {
            // Nothing borrowed: the table starts at the block being read.
            mHead = mTail = positionOf(mRead);
        }
        const uint32_t last = positionOf((mWrite + bytes - 1) % ringBytes());
        const uint32_t target = isHeld(last) ? mTail : (last + 1) % mBlockMax;
        const uint32_t reading = positionOf(mRead);
        while (mTail != target) {
            if (mHead == reading) {
                const uint32_t block = mpPool->numberOf(mpPool->getBlock());
                if (block == BlockPool::kNoBlock)
                    return false;
                mpTable[mTail] = block;
            } else {
                // A block read out moves round to the tail.
                mpTable[mTail] = mpTable[mHead];
                mpTable[mHead] = BlockPool::kNoBlock;
                mHead = (mHead + 1) % mBlockMax;
            }
            mTail = (mTail + 1) % mBlockMax;
        }
    }
    // Blocks wholly read go back.
    const uint32_t reading = positionOf(mRead);
    while (mHead != mTail && mHead != reading)
        giveBackHead();
    if (bytes == 0 && isEmpty()) {
        while (mHead != mTail)
            giveBackHead();
        mHead = mTail = mRead = mWrite = 0;
    }
    return true;
}

uint8_t* BlockBuffer::blockOf(uint32_t offset) const
{
    return static_cast<uint8_t*>(mpPool->blockAt(mpTable[positionOf(offset)]));
}

void BlockBuffer::giveBackHead()
{
    mpPool->putBlock(mpPool->blockAt(mpTable[mHead]));
    mpTable[mHead] = BlockPool::kNoBlock;
    mHead = (mHead + 1) % mBlockMax;
}

void BlockBuffer::write(const void* data, uint32_t length, uint32_t offset)
{
    const auto* from = static_cast<const uint8_t*>(data);
    offset %= ringBytes();
    while (length > 0) {
        const uint32_t inBlock = offset % kBlockSize;
        const uint32_t step = length < kBlockSize - inBlock ? length : kBlockSize - inBlock;
        std::memcpy(blockOf(offset) + inBlock, from, step);
        from += step;
        length -= step;
        offset = (offset + step) % ringBytes();
    }
}

void BlockBuffer::read(void* out, uint32_t length, uint32_t offset) const
{
    auto* to = static_cast<uint8_t*>(out);
    offset %= ringBytes();
    while (length > 0) {
        const uint32_t inBlock = offset % kBlockSize;
        const uint32_t step = length < kBlockSize - inBlock ? length : kBlockSize - inBlock;
        std::memcpy(to, blockOf(offset) + inBlock, step);
        to += step;
        length -= step;
        offset = (offset + step) % ringBytes();
    }
}

bool BlockBuffer::consume(void* out, uint32_t length)
{
    if (length > getLength())
        return false;
    if (out)
        read(out, length, mRead);
    if (length)
        mRead = (mRead + length) % ringBytes();
    return true;
}

void BlockBuffer::reset()
{
    mRead = mWrite;
    reserve(0);
}

} // namespace nNetwork
