// Local-network session messages from fuzz bytes reach a hosting session:
// over a joined member's link and as datagrams to its private port. The
// input is a run of records {u8 kind (bit 7: as a datagram), u16 body
// length, body}; each body is sealed with its kind's header, scrambling
// and CRC so the bytes reach the handlers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_lan_messages.h"
#include "engine/network/platform/net_lan_session.h"
#include "engine/network/platform/net_win_socket.h"
#include "fuzz/net_session_fuzz.h"
#include "platform/net/net.h"

namespace {

bool onlyLoopback(uint32_t ip)
{
    return platform::net::isLoopback(ip);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sessions pump their leave at the end: without real waits.
    KxNetClock::instance().setSleeper([](void*, uint32_t) {}, nullptr);
    static const bool guarded = (platform::net::setDestinationGuard(onlyLoopback), true);
    (void)guarded;
    KxNetObject owner;
    fuzzing::SessionDriver driver;
    auto session = std::make_unique<KxNetLanSession>(&owner);
    session->setEventReceiver(&driver);
    KxNetUniqueId id;
    const uint8_t idBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    id.set(KxNetUniqueId::KIND_LAN, idBytes, sizeof(idBytes));
    uint8_t attributes[KxNetLanSession::kAttributesSize] = {};
    KxNetLanUserData userData;
    const uintptr_t args[] = {reinterpret_cast<uintptr_t>(attributes), reinterpret_cast<uintptr_t>(&userData), 4, 0};
    session->requestTask(KxNetSession::TASK_HOST, 4, args);
    session->update();
    session->update();
    KxNetWinSocket sender(KxNetSocket::KIND_DATAGRAM, 0);
    KxNetAddress any;
    sender.bind(&any);
    const KxNetAddress to{platform::net::ipv4(127, 0, 0, 1), {session->getAddressPrivate().mPort.mData}};
    // A member joins; its link comes up on 0.
    KxNetLanMessageBody join;
    join.mKind = KxNetLanMessage::JoinRequest;
    join.mId.assign(id);
    join.mAddress = {platform::net::ipv4(127, 0, 0, 1), {any.mPort.mData}};
    join.mPrivatePort = any.mPort.mData;
    join.mSession.mStamp = session->getSessionId().mStamp;
    join.mSignature = lanMessageLayouts().getSignature();
    uint8_t request[256];
    const uint32_t requestSize = encodeLanMessage(join, request, sizeof(request));
    sender.send(&to, request, int32_t(requestSize));
    session->update();
    session->onLinkConnected(1, 0);
    std::vector<uint8_t> sealed(1024);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at] & 0x7F;
        const bool datagram = data[at] & 0x80;
        const uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at)
            break;
        uint32_t n =
            fuzzing::seal(lanMessageLayouts(), kind, data + at, length, sealed.data(), uint32_t(sealed.size()));
        const uint8_t* bytes = n ? sealed.data() : data + at;
        n = n ? n : length;
        if (datagram)
            sender.send(&to, bytes, int32_t(n > 1400 ? 1400 : n));
        else
            session->onLinkData(0, bytes, n);
        at += length;
        session->update();
    }
    return 0;
}
