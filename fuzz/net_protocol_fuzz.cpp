// Segment data parts from fuzz bytes reach the standard, minimum and
// broadcast protocols' readers; the standard one's route queue holds
// reliable and unreliable messages, so acknowledgements, reassembly and
// delivery all run.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_protocol.h"
#include "engine/network/session/net_protocol_broadcast.h"
#include "engine/network/session/net_protocol_standard.h"
#include "engine/network/session/net_session_database.h"

namespace {

struct Sink final : nNetwork::ProtocolSession {
    nNetwork::SessionDatabase* getDatabase() override { return &db; }
    bool receive(int32_t, int32_t, const void*, uint32_t length) override { return length % 2 == 0; }
    nNetwork::SessionDatabase db;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    alignas(16) static uint8_t memory[128 * 1024];
    static auto* sink = new Sink;
    nNetwork::BlockPool pool;
    pool.setup(memory, sizeof(memory));
    nNetwork::BitReader in(data + 1, uint32_t(size - 1));
    if ((data[0] & 3) == 2) {
        // Broadcast records, read twice: a transfer begun by the first
        // meets the second.
        sink->db.mState = 1;
        sink->db.getRoute(0).mMemberIndex = 1;
        nNetwork::ProtocolBroadcast broadcast;
        broadcast.setSession(sink);
        broadcast.read(0, in);
        nNetwork::BitReader again(data + 1, uint32_t(size - 1));
        broadcast.read(0, again);
        broadcast.step();
        uint8_t out[600];
        nNetwork::BitWriter writer(out, sizeof(out));
        broadcast.write(0, writer, 512, nullptr);
        return 0;
    }
    if (data[0] & 1) {
        nNetwork::ProtocolMinimum minimum;
        minimum.setSession(sink);
        minimum.read(0, in);
        return 0;
    }
    {
        nNetwork::ProtocolStandard standard(&pool, data[0] >> 1 & 3, true);
        standard.setSession(sink);
        standard.routeOpened(0);
        const char text[300] = "queued";
        standard.queue(text, 300, 0, nNetwork::ProtocolStandard::SEND_RELIABLE, 1, 0);
        standard.queue(text, 20, 0, 5, 2, 0);
        standard.queue(text, 8, 0, nNetwork::ProtocolStandard::SEND_RELIABLE | nNetwork::ProtocolStandard::SEND_TAG, 3,
                       77);
        standard.read(0, in);
        uint8_t out[600];
        nNetwork::BitWriter writer(out, sizeof(out));
        standard.write(0, writer, 500, &sink->db.getRoute(0));
        standard.step();
    }
    return 0;
}
