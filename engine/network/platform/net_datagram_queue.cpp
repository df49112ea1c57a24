#include "engine/network/platform/net_datagram_queue.h"

#include <cstring>

#include "engine/network/platform/net_buffer.h"

KxNetDatagramQueue::KxNetDatagramQueue() : mpBytes(new uint8_t[kCapacity]) {}

bool KxNetDatagramQueue::push(const KxNetAddress& sender, const uint8_t* data, uint32_t size)
{
    if (!data || size > kCapacity - mUsed || kCapacity - mUsed - size < kEntryHeader)
        return false;
    uint8_t* at = mpBytes.get() + mUsed;
    at[0] = uint8_t(size);
    at[1] = uint8_t(size >> 8);
    at[2] = uint8_t(size >> 16);
    at[3] = uint8_t(size >> 24);
    std::memcpy(at + 4, &sender, sizeof(sender));
    std::memcpy(at + kEntryHeader, data, size);
    mUsed += kEntryHeader + size;
    return true;
}

void KxNetDatagramQueue::drain(const KxNetMessageLayouts& layouts, Handler handler, void* context)
{
    uint32_t at = 0;
    while (at + kEntryHeader <= mUsed) {
        uint8_t* entry = mpBytes.get() + at;
        const uint32_t length =
            uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16 | uint32_t(entry[3]) << 24;
        KxNetAddress sender;
        std::memcpy(&sender, entry + 4, sizeof(sender));
        uint8_t* data = entry + kEntryHeader;
        at += kEntryHeader + length;
        // A damaged message ends its own datagram only: the next datagram
        // has its own length and may come from another sender.
        uint32_t offset = 0;
        while (offset < length) {
            const KxNetMessageLayouts::Opened m = layouts.open(data + offset, length - offset);
            if (m.mCheck == KxNetMessageLayouts::Check::Discard)
                break;
            if (m.mCheck == KxNetMessageLayouts::Check::Ok) {
                KxNetBuffer body;
                body.attachFilled(data + offset + KxNetMessageLayouts::kHeaderSize,
                                  m.mSize - KxNetMessageLayouts::kHeaderSize);
                handler(context, m.mKind, body, sender);
            }
            offset += m.mSize;
        }
    }
    mUsed = 0;
}
