#pragma once
#include <atomic>
#include <cstdint>

#include "engine/network/session/net_block_buffer.h"

class KxStream;

namespace nNetwork {

// Length-prefixed records (u32 length in native order, then the bytes) in
// a block buffer, with a cursor for walking them in place. Base of the
// transport's forward queues, the protocols' queues and the callback
// queues.
class BlockQueue : public BlockBuffer {
public:
    static constexpr uint32_t kLengthSize = 4;

    // Appends a record of length bytes (left for the caller to fill when
    // data is null); false when it does not fit.
    bool push(const void* data, uint32_t length);
    // Appends one record made of a head and a body, without a copy.
    bool pushParts(const void* head, uint32_t headLength, const void* body, uint32_t bodyLength);
    // Puts the cursor on record i: its length, -1 (no cursor) past the
    // last record.
    int32_t seek(int32_t i);
    // Copies min(inOutLength, the record's length) bytes of the cursor
    // record; false without a cursor.
    bool readCurrent(void* out, uint32_t* inOutLength) const;
    // Overwrites the first bytes of the cursor record when it is that long.
    bool rewriteCurrent(const void* data, uint32_t length);
    // Writes the cursor record's bytes to a stream.
    bool copyCurrent(KxStream& stream) const;
    // Removes record 0 and gives read-out blocks back; false when empty.
    bool pop();
    // Copies record 0 (up to capacity bytes) and removes it: its length,
    // -1 when empty.
    int32_t popInto(void* out, uint32_t capacity);
    // The length of record 0, -1 when empty.
    int32_t frontLength() const;
    void reset() override;
    // The records go with the blocks: a queue attached again starts empty.
    void detach() override;

    int32_t getCount() const { return mCount.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> mCount{0};
    int32_t mCursor = -1;
    uint32_t mCursorOffset = 0;
    uint32_t mCursorLength = 0;
};

} // namespace nNetwork
