// Feeds fuzz bytes as datagrams through the local-network datagram queue and
// both message sets, decoding every delivered local-network body and
// reading lobby bodies to their end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/network/platform/net_buffer.h"
#include "engine/network/platform/net_datagram_queue.h"
#include "engine/network/platform/net_lan_messages.h"
#include "engine/network/platform/net_lobby_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static KxNetDatagramQueue queue;
    // Each datagram: a length byte pair, then that many bytes (cut at the end).
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length > size - at)
            length = size - at;
        queue.push({uint32_t(at), {uint16_t(length)}}, data + at, uint32_t(length));
        at += length;
    }
    auto handler = [](uint16_t kind, KxNetBuffer& body, const KxNetAddress&) {
        if (kind == 0 || body.getDataLength() > 0xFFFF)
            std::abort();
        uint8_t v;
        while (body.readU8(v)) {}
    };
    queue.drain(size % 2 ? lanMessageLayouts() : lobbyMessageLayouts(), handler);

    // The same bytes as one peer-link block.
    if (size > 0 && size <= 0xFFFF) {
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(size));
        for (size_t i = 0; i < size; ++i)
            copy[i] = data[i];
        lobbyMessageLayouts().openBlock(copy, uint32_t(size));
        std::free(copy);
    }
    return 0;
}
