#pragma once
// What the session fuzz targets share: a driver that grants every link
// request and swallows sends, and sealing fuzz bytes as a message body so
// they pass the envelope's checks.
#include <cstdint>

#include "engine/network/platform/net_buffer.h"
#include "engine/network/platform/net_message_layout.h"
#include "engine/network/platform/net_session.h"

namespace fuzzing {

struct SessionDriver final : KxNetSessionReceiver {
    bool connectMember(KxNetSession*, uint32_t* outTask, const KxNetUniqueId&, const KxNetAddress&) override
    {
        *outTask = ++tasks;
        return true;
    }
    int32_t sendToMember(KxNetSession*, int32_t, const uint8_t*, uint32_t size) override { return int32_t(size); }
    uint32_t tasks = 0;
};

// The sealed message's length, 0 when body does not fit kind's layout.
inline uint32_t seal(const KxNetMessageLayouts& layouts, uint8_t kind, const uint8_t* body, uint32_t size, uint8_t* out,
                     uint32_t capacity)
{
    KxNetBuffer b;
    if (!layouts.begin(b, out, capacity, kind))
        return 0;
    for (uint32_t i = 0; i < size; ++i)
        if (!b.writeU8(body[i]))
            return 0;
    return layouts.finish(b);
}

} // namespace fuzzing
