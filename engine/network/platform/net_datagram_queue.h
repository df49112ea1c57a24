#pragma once
#include <cstdint>
#include <memory>

#include "engine/network/platform/net_address.h"
#include "engine/network/platform/net_message_layout.h"

class KxNetBuffer;

// Datagrams received in one step, kept as {u32 length, sender} and their
// bytes in a 64 KiB block until drained message by message. Owned by its
// session; not synchronised.
class KxNetDatagramQueue {
public:
    static constexpr uint32_t kCapacity = 64 * 1024;
    static constexpr uint32_t kEntryHeader = 4 + sizeof(KxNetAddress);

    KxNetDatagramQueue();

    // False (nothing kept) when the datagram does not fit.
    bool push(const KxNetAddress& sender, const uint8_t* data, uint32_t size);
    uint32_t getUsed() const { return mUsed; }

    // Hands every well-formed message to handler(context, kind, body,
    // sender), the body positioned after the header, then empties the
    // queue. A message that does not match its kind's layout is skipped; a
    // damaged one ends its datagram.
    using Handler = void (*)(void* context, uint16_t kind, KxNetBuffer& body, const KxNetAddress& sender);
    void drain(const KxNetMessageLayouts& layouts, Handler handler, void* context);

    template <class F>
    void drain(const KxNetMessageLayouts& layouts, F& handler)
    {
        drain(
            layouts,
            [](void* c, uint16_t kind, KxNetBuffer& body, const KxNetAddress& sender) {
                (*static_cast<F*>(c))(kind, body, sender);
            },
            &handler);
    }

private:
    std::unique_ptr<uint8_t[]> mpBytes;
    uint32_t mUsed = 0;
};
