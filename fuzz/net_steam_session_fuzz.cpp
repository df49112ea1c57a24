// Lobby peer messages from fuzz bytes reach a hosting lobby session on the
// link of a user who entered its lobby. The input is a run of records
// {u8 kind (bit 7: the second link), u16 body length, body}; each body is
// sealed with its kind's header, scrambling and CRC so the bytes reach the
// handlers. The session must survive any order of them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_lobby_messages.h"
#include "engine/network/platform/net_steam_session.h"
#include "fuzz/net_session_fuzz.h"
#include "platform/online/fake_lobbies.h"
#include "platform/online/fake_networking.h"
#include "platform/online/online_fake.h"

namespace {

namespace online = platform::online;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sessions pump their leave at the end: without real waits.
    KxNetClock::instance().setSleeper([](void*, uint32_t) {}, nullptr);
    online::FakeLobbies lobbies;
    online::FakeNetworking networking;
    online::FakeClient hostClient("english", 1), guestA("english", 2), guestB("english", 3);
    for (online::FakeClient* c : {&hostClient, &guestA, &guestB}) {
        c->useLobbies(&lobbies);
        c->useNetworking(&networking);
    }
    online::setClient(1, &hostClient);
    {
        KxNetObject owner;
        fuzzing::SessionDriver driver;
        auto session = std::make_unique<KxNetSteamSession>(&owner, 1);
        session->setEventReceiver(&driver);
        SearchKeyList keys;
        BinaryBlock binary;
        const uintptr_t args[] = {reinterpret_cast<uintptr_t>(&keys), reinterpret_cast<uintptr_t>(&binary), 4, 1};
        session->requestTask(KxNetSession::TASK_HOST, 4, args);
        for (int i = 0; i < 8; ++i) {
            hostClient.runCallbacks();
            session->update();
        }
        // Two users enter the lobby; their links come up on 0 and 1.
        const uint64_t lobby = session->getLobbyId();
        lobbies.join(guestA.getId(), lobby);
        lobbies.join(guestB.getId(), lobby);
        hostClient.runCallbacks();
        session->update();
        session->onLinkConnected(1, 0);
        session->onLinkConnected(2, 1);
        std::vector<uint8_t> sealed(8 + 256 + kNetLobbyTicketMax);
        size_t at = 0;
        while (at + 3 <= size) {
            const uint8_t kind = data[at] & 0x7F;
            const int32_t link = data[at] >> 7;
            const uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
            at += 3;
            if (length > size - at)
                break;
            const uint32_t n =
                fuzzing::seal(lobbyMessageLayouts(), kind, data + at, length, sealed.data(), uint32_t(sealed.size()));
            if (n)
                session->onLinkData(link, sealed.data(), n);
            else
                session->onLinkData(link, data + at, length);
            at += length;
            session->update();
        }
    }
    online::setClient(1, nullptr);
    return 0;
}
