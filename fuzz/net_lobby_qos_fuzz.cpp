// Delivers fuzz bytes as probe-channel packets (a length byte, then the
// bytes) from a lobby owner to a searcher with an open probe, and polls.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/network/platform/net_lobby_qos.h"
#include "platform/online/fake_networking.h"
#include "platform/online/online_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::online::FakeNetworking service;
    platform::online::FakeClient searcher("english", 0), owner("english", 1);
    searcher.useNetworking(&service);
    owner.useNetworking(&service);
    KxNetLobbyQos qos;
    qos.open(*searcher.networking(), 0, 1, owner.getId());
    owner.acceptP2PSessionWithUser(searcher.getId());
    qos.step(*searcher.networking(), 5);
    size_t at = 0;
    while (at < size) {
        size_t n = data[at++];
        if (n > size - at)
            n = size - at;
        owner.sendP2PPacket(searcher.getId(), data + at, uint32_t(n), 0, KxNetLobbyQos::kChannel);
        at += n;
    }
    qos.poll(*searcher.networking(), 9, nullptr, nullptr);
    const KxNetLobbyQos::Entry& e = qos.at(0);
    if (e.mState == KxNetLobbyQos::ANSWERED && e.mRoundTrip != 4)
        std::abort();
    return 0;
}
