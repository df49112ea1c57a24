#include "engine/network/platform/net_steam_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/platform/net_socket.h"
#include "platform/online/fake_networking.h"
#include "platform/online/online_fake.h"

namespace {

namespace online = platform::online;

struct Events final : KxNetPeerLinkReceiver {
    void onFatal(KxNetPeerLink*, const KxNetError& e) override { fatal.push_back(e.mNo); }
    void onDisconnected(KxNetPeerLink*, int32_t slot, const KxNetError& e) override
    {
        disconnected.push_back({slot, e});
    }
    void onReceive(KxNetPeerLink*, int32_t slot, const uint8_t* data, int32_t size) override
    {
        received.push_back({slot, std::string(reinterpret_cast<const char*>(data), size_t(size))});
    }
    void onConnected(KxNetPeerLink*, const KxNetLinkRequest*, int32_t slot) override { connected.push_back(slot); }
    void onConnectFailed(KxNetPeerLink*, const KxNetLinkRequest*, const KxNetError& e) override { failed.push_back(e); }
    struct Datagram {
        int32_t slot;
        std::string bytes;
    };
    struct Loss {
        int32_t slot;
        KxNetError error;
    };
    std::vector<int32_t> fatal;
    std::vector<Loss> disconnected;
    std::vector<Datagram> received;
    std::vector<int32_t> connected;
    std::vector<KxNetError> failed;
};

// Three simulated users (local indices 0-2) on one peer-to-peer service,
// a link for each of the first two.
struct SteamLinks : ::testing::Test {
    SteamLinks()
    {
        a.setEventReceiver(&aEvents);
        b.setEventReceiver(&bEvents);
    }
    void pump(int rounds = 3)
    {
        for (int i = 0; i < rounds; ++i) {
            a.update();
            b.update();
            for (online::FakeClient& u : users)
                u.runCallbacks();
        }
    }
    static KxNetLinkRequest to(uint64_t id)
    {
        KxNetLinkRequest r;
        r.mPlatformId = id;
        return r;
    }
    void send(online::FakeClient& from, uint64_t to, const std::string& bytes)
    {
        from.sendP2PPacket(to, bytes.data(), uint32_t(bytes.size()), online::kP2PSendUnreliable, 0);
    }

    KxNetObject owner;
    online::FakeNetworking service;
    online::FakeClient users[3] = {online::FakeClient("english", 0), online::FakeClient("english", 1),
                                   online::FakeClient("english", 2)};
    uint64_t idA = users[0].getId(), idB = users[1].getId(), idC = users[2].getId();
    Events aEvents, bEvents;
    KxNetLinkRequest toA = to(idA), toB = to(idB);
    // Installed before the links register with the clients, removed after.
    struct Installed {
        explicit Installed(SteamLinks& t)
        {
            for (uint32_t i = 0; i < 3; ++i) {
                t.users[i].useNetworking(&t.service);
                online::setClient(i, &t.users[i]);
            }
        }
        ~Installed()
        {
            for (uint32_t i = 0; i < 3; ++i)
                online::setClient(i, nullptr);
        }
    } installed{*this};
    KxNetSteamLink a{&owner, 0}, b{&owner, 1};
};

TEST_F(SteamLinks, ConnectBothWaysAndDropTheProbe)
{
    a.requestConnect(&toB);
    b.requestConnect(&toA);
    pump();
    EXPECT_EQ(aEvents.connected, (std::vector<int32_t>{0}));
    EXPECT_EQ(bEvents.connected, (std::vector<int32_t>{0}));
    EXPECT_TRUE(a.isConnected(0));

    // The probes arrived and were dropped; a 6-byte packet of other bytes
    // is data.
    EXPECT_TRUE(aEvents.received.empty());
    EXPECT_EQ(b.send(0, reinterpret_cast<const uint8_t*>("Stean"), 6), 6);
    EXPECT_EQ(b.send(0, reinterpret_cast<const uint8_t*>("Steam"), 6), 6);
    EXPECT_EQ(b.send(0, reinterpret_cast<const uint8_t*>("hello"), 5), 5);
    // Longer than the receive buffer: dropped whole.
    const std::string big(KxNetSteamLink::kReceiveBufferSize + 1, 'x');
    b.send(0, reinterpret_cast<const uint8_t*>(big.data()), int32_t(big.size()));
    pump(1);
    ASSERT_EQ(aEvents.received.size(), 2u);
    EXPECT_EQ(aEvents.received[0].bytes, std::string("Stean", 6));
    EXPECT_EQ(aEvents.received[1].bytes, "hello");
    EXPECT_EQ(b.send(16, reinterpret_cast<const uint8_t*>("x"), 1), 0);
    EXPECT_EQ(b.send(3, reinterpret_cast<const uint8_t*>("x"), 1), 0);
}

TEST_F(SteamLinks, StrangersAreNeitherAcceptedNorHeard)
{
    a.requestConnect(&toB);
    b.requestConnect(&toA);
    pump();
    send(users[2], idA, "from C");
    pump();
    EXPECT_EQ(service.getAccepted(idA), (std::vector<uint64_t>{idB})); // C's request ignored
    // Even with a session opened behind the link's back, C is not heard.
    users[0].acceptP2PSessionWithUser(idC);
    pump();
    EXPECT_TRUE(aEvents.received.empty());
}

TEST_F(SteamLinks, FailuresDisconnectOrFailTheConnect)
{
    a.requestConnect(&toB);
    b.requestConnect(&toA);
    pump();
    ASSERT_TRUE(a.isConnected(0));

    // The platform reports the session lost: the slot is disconnected.
    users[0].post(online::kCallbackP2PSessionConnectFail, online::P2PSessionConnectFail{idB, online::kP2PErrorTimeout});
    pump(1);
    ASSERT_EQ(aEvents.disconnected.size(), 1u);
    EXPECT_EQ(aEvents.disconnected[0].slot, 0);
    EXPECT_EQ(aEvents.disconnected[0].error.mNo, KxNetPeerLink::kErrorSession);
    EXPECT_EQ(aEvents.disconnected[0].error.mNative, online::kP2PErrorTimeout);
    EXPECT_FALSE(a.isConnected(0));

    // A send to a peer that vanished fails and frees the slot.
    ASSERT_TRUE(b.isConnected(0));
    service.setVanished(idA, true);
    EXPECT_EQ(b.send(0, reinterpret_cast<const uint8_t*>("x"), 1), kNetSocketSendRefused);
    ASSERT_EQ(bEvents.disconnected.size(), 1u);
    EXPECT_EQ(bEvents.disconnected[0].error.mCause, online::kP2PErrorTimeout);
    EXPECT_FALSE(b.isConnected(0));

    // Connecting to the vanished peer fails with the session error.
    b.requestConnect(&toA);
    pump();
    ASSERT_EQ(bEvents.failed.size(), 1u);
    EXPECT_EQ(bEvents.failed[0].mNo, KxNetPeerLink::kErrorSession);
    EXPECT_EQ(bEvents.failed[0].mNative, online::kP2PErrorTimeout);
    EXPECT_FALSE(b.isConnected(0));
}

TEST_F(SteamLinks, WithoutNetworkingConnectsFailAndTheLinkStops)
{
    users[0].setGroups(online::FakeClient::GROUP_ALL & ~online::FakeClient::GROUP_NETWORKING);
    a.requestConnect(&toB);
    pump(2);
    ASSERT_FALSE(aEvents.failed.empty());
    EXPECT_EQ(aEvents.failed[0].mNo, KxNetPeerLink::kErrorNoPlatform);
    EXPECT_EQ(aEvents.fatal, (std::vector<int32_t>{KxNetPeerLink::kErrorNotRunning}));
}

} // namespace
