#include "engine/network/session/net_block_queue.h"

#include "engine/core/io/stream.h"

namespace nNetwork {

bool BlockQueue::push(const void* data, uint32_t length)
{
    return pushParts(nullptr, 0, data, length);
}

bool BlockQueue::pushParts(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength)
{
    const uint64_t total = uint64_t(headLength) + bodyLength;
    if (total > ringBytes() || !reserve(uint32_t(total) + kLengthSize))
        return false;
    const uint32_t length = uint32_t(total);
    write(&length, kLengthSize, mWrite);
    if (head && headLength)
        write(head, headLength, mWrite + kLengthSize);
    if (body && bodyLength)
        write(body, bodyLength, mWrite + kLengthSize + headLength);
    advanceWrite(length + kLengthSize);
    mCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

int32_t BlockQueue::frontLength() const
{
    if (getCount() <= 0 || getLength() < kLengthSize)
        return -1;
    uint32_t length = 0;
    read(&length, kLengthSize, mRead);
    return length <= getLength() - kLengthSize ? int32_t(length) : -1;
}

int32_t BlockQueue::seek(int32_t i)
{
    if (i < 0 || i >= getCount()) {
        mCursor = -1;
        return -1;
    }
    int32_t index = 0;
    uint32_t offset = mRead;
    if (mCursor >= 0 && i >= mCursor) {
        index = mCursor;
        offset = mCursorOffset;
    }
    const uint32_t end = (mRead + getLength()) % ringBytes();
    for (;;) {
        const uint32_t left = (end + ringBytes() - offset) % ringBytes();
        uint32_t length = 0;
        if (left < kLengthSize)
            break;
        read(&length, kLengthSize, offset);
        if (length > left - kLengthSize)
            break;
        if (index == i) {
            mCursor = i;
            mCursorOffset = offset;
            mCursorLength = length;
            return int32_t(length);
        }
        offset = (offset + kLengthSize + length) % ringBytes();
        ++index;
    }
    mCursor = -1;
    return -1;
}

bool BlockQueue::readCurrent(void* out, uint32_t* inOutLength) const
{
    if (mCursor < 0 || !inOutLength)
        return false;
    const uint32_t n = *inOutLength < mCursorLength ? *inOutLength : mCursorLength;
    if (out && n)
        read(out, n, mCursorOffset + kLengthSize);
    *inOutLength = n;
    return true;
}

bool BlockQueue::rewriteCurrent(const void* data, uint32_t length)
{
    if (mCursor < 0 || !data || mCursorLength < length)
        return false;
    write(data, length, mCursorOffset + kLengthSize);
    return true;
}

bool BlockQueue::copyCurrent(KxStream& stream) const
{
    if (mCursor < 0)
        return false;
    uint8_t chunk[kBlockSize];
    uint32_t done = 0;
    while (done < mCursorLength) {
        const uint32_t n = mCursorLength - done < kBlockSize ? mCursorLength - done : kBlockSize;
        read(chunk, n, mCursorOffset + kLengthSize + done);
        if (stream.write(chunk, n) != n)
            return false;
        done += n;
    }
    return true;
}

bool BlockQueue::pop()
{
    const int32_t length = frontLength();
    if (length < 0)
        return false;
    consume(nullptr, kLengthSize + uint32_t(length));
    mCount.fetch_sub(1, std::memory_order_acq_rel);
    mCursor = -1;
    reserve(0);
    return true;
}

int32_t BlockQueue::popInto(void* out, uint32_t capacity)
{
    const int32_t length = frontLength();
    if (length < 0)
        return -1;
    const uint32_t n = uint32_t(length) < capacity ? uint32_t(length) : capacity;
    if (out && n)
        read(out, n, mRead + kLengthSize);
    pop();
    return length;
}

void BlockQueue::reset()
{
    mCursor = -1;
    mCount.store(0, std::memory_order_release);
    BlockBuffer::reset();
}

void BlockQueue::detach()
{
    mCursor = -1;
    mCount.store(0, std::memory_order_release);
    BlockBuffer::detach();
}

} // namespace nNetwork
