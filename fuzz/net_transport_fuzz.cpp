// Datagrams into a transport whose session has a linked peer. The first
// byte chooses: even, the rest is received as it came (check value and
// scrambling must hold); odd, it is sealed first (check value stored,
// scrambled) so the segments reach the receive rules and the standard,
// minimum and broadcast protocols. The receiving side then steps, so what
// the readers left behind is written out again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_session.h"
#include "engine/network/session/net_packet.h"
#include "engine/network/session/net_protocol_broadcast.h"
#include "engine/network/session/net_protocol_standard.h"
#include "tests/fixtures/net_transport_peer.h"

namespace {

uint32_t gMs = 1000;
uint32_t readClock(void*)
{
    return gMs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2048)
        return 0;
    KxNetClock::instance().reset(readClock, nullptr);
    KxNetClock::instance().update();
    kx::test::Peer a("peer-a", 0xA0A0A0A0);
    kx::test::Peer b("peer-b", 0xB0B0B0B0);
    b.link(a);
    // B is member 0 and forwards toward C over route 1.
    b.db->addSelf(0, KxNetSessionMemberView{});
    kx::test::Peer c("peer-c", 0xC0C0C0C0);
    nNetwork::Route& toC = b.db->getRoute(1);
    toC.setPeer(true, c.selfId, nullptr);
    toC.connect(9);
    toC.mDirectIndex = 1;
    toC.mPeerKey = 0xC0C0C0C0;
    toC.mMemberIndex = 2;
    b.transport.setSession(&b);
    b.transport.setBlockPool(&b.pool);
    b.transport.setProtocol(0, new nNetwork::ProtocolStandard(&b.pool, 1, false));
    b.transport.setProtocol(1, new nNetwork::ProtocolMinimum);
    b.transport.setProtocol(2, new nNetwork::ProtocolBroadcast);
    b.transport.setProtocol(3, new nNetwork::ProtocolStandard(&b.pool, 1, true));
    b.transport.addRoute(0);

    std::vector<uint8_t> bytes(data + 1, data + size);
    const uint32_t length = uint32_t(bytes.size());
    if ((data[0] & 1) && length >= 8) {
        const uint32_t check = nNetwork::datagramCheckValue(bytes.data(), length);
        bytes[0] = uint8_t(check >> 24);
        bytes[1] = uint8_t(check >> 16);
        bytes[2] = uint8_t(check >> 8);
        bytes[3] = uint8_t(check);
        nNetwork::scrambleDatagram(bytes.data(), length);
    }
    b.transport.receive(bytes.data(), length, a.selfId);
    gMs += 100;
    KxNetClock::instance().update();
    b.transport.update(KxNetClock::instance().now(), 60.0f);
    KxNetClock::instance().reset(nullptr, nullptr);
    return 0;
}
