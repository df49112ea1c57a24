#include "engine/network/platform/net_lan_link.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "engine/network/platform/net_win_socket.h"
#include "tests/platform/net/loopback_guard.h"

namespace {

constexpr uint32_t kLocalhost = platform::net::ipv4(127, 0, 0, 1);

struct Events final : KxNetPeerLinkReceiver {
    void onClosed(KxNetPeerLink*) override { log.push_back("closed"); }
    void onFatal(KxNetPeerLink*, const KxNetError& e) override
    {
        log.push_back("fatal");
        fatal = e.mNo;
    }
    void onReceive(KxNetPeerLink*, int32_t slot, const uint8_t* data, int32_t size) override
    {
        received.push_back({slot, std::string(reinterpret_cast<const char*>(data), size_t(size))});
    }
    void onConnected(KxNetPeerLink*, const KxNetLinkRequest*, int32_t slot) override { connected.push_back(slot); }
    void onConnectFailed(KxNetPeerLink*, const KxNetLinkRequest*, const KxNetError& e) override
    {
        failed.push_back(e.mNo);
    }
    struct Datagram {
        int32_t slot;
        std::string bytes;
    };
    std::vector<std::string> log;
    std::vector<Datagram> received;
    std::vector<int32_t> connected;
    std::vector<int32_t> failed;
    int32_t fatal = 0;
};

KxNetLinkRequest to(uint16_t port)
{
    KxNetLinkRequest r;
    r.mPeer.mIp = kLocalhost;
    r.mPeer.mPort.mData = port;
    return r;
}

// A link with its receiver, bound on first connect to a port of the
// system's choice.
struct Node {
    explicit Node(KxNetObject* owner) : link(owner) { link.setEventReceiver(&events); }
    ~Node() { link.setEventReceiver(nullptr); }
    int32_t connect(const KxNetLinkRequest& request)
    {
        link.requestConnect(&request);
        const size_t before = events.connected.size() + events.failed.size();
        link.update();
        return events.connected.size() + events.failed.size() > before ? 0 : -1;
    }
    // Steps until count datagrams arrived (about a second at most).
    void await(size_t count)
    {
        for (int i = 0; i < 500 && events.received.size() < count; ++i) {
            link.update();
            usleep(2000);
        }
    }
    Events events;
    KxNetLanLink link;
};

TEST(KxNetLanLink, DeliversByPeerAddressAndLowerSlotWins)
{
    KxNetObject owner;
    Node a(&owner), b(&owner);
    // b binds first (its peer is a placeholder), then both learn each other.
    KxNetLinkRequest placeholder = to(9);
    ASSERT_EQ(b.connect(placeholder), 0);
    ASSERT_NE(b.link.getLocalPort(), 0);
    KxNetLinkRequest toB = to(b.link.getLocalPort());
    ASSERT_EQ(a.connect(toB), 0);
    ASSERT_EQ(a.connect(toB), 0); // the same peer again, slot 1
    EXPECT_EQ(a.events.connected, (std::vector<int32_t>{0, 1}));
    KxNetLinkRequest toA = to(a.link.getLocalPort());
    ASSERT_EQ(b.connect(toA), 0);
    EXPECT_EQ(b.events.connected.back(), 1);
    EXPECT_TRUE(a.link.isConnected(1));
    EXPECT_FALSE(a.link.isConnected(2));
    EXPECT_FALSE(a.link.isConnected(16));

    // A stranger's datagram is dropped; b's goes to a's slot 0 only.
    KxNetWinSocket stranger(KxNetSocket::KIND_DATAGRAM, 0);
    KxNetAddress strangerAt{kLocalhost, {0}};
    ASSERT_EQ(stranger.bind(&strangerAt), 1);
    const KxNetAddress aAt{kLocalhost, {a.link.getLocalPort()}};
    ASSERT_EQ(stranger.send(&aAt, "who", 3), 3);
    // Too long for the link's buffer: dropped, never cut.
    const std::string big(KxNetLanLink::kReceiveBufferSize + 1, 'x');
    ASSERT_EQ(b.link.send(1, reinterpret_cast<const uint8_t*>(big.data()), int32_t(big.size())), int32_t(big.size()));
    ASSERT_EQ(b.link.send(1, reinterpret_cast<const uint8_t*>("hello"), 5), 5);
    a.await(1);
    ASSERT_EQ(a.events.received.size(), 1u);
    EXPECT_EQ(a.events.received[0].slot, 0);
    EXPECT_EQ(a.events.received[0].bytes, "hello");

    // Broadcast slot -1: every used slot, answer 0.
    EXPECT_EQ(a.link.send(-1, reinterpret_cast<const uint8_t*>("all"), 3), 0);
    b.await(2);
    ASSERT_EQ(b.events.received.size(), 2u);
    EXPECT_EQ(b.events.received[0].slot, 1);
    EXPECT_EQ(b.link.send(7, reinterpret_cast<const uint8_t*>("x"), 1), 0); // unused slot
}

TEST(KxNetLanLink, SeventeenthConnectIsRefused)
{
    KxNetObject owner;
    std::vector<KxNetLinkRequest> requests(17, to(9));
    Node a(&owner);
    for (KxNetLinkRequest& r : requests)
        a.connect(r);
    EXPECT_EQ(a.events.connected.size(), 16u);
    EXPECT_EQ(a.events.failed, (std::vector<int32_t>{KxNetPeerLink::kErrorNoSlot}));
    // A freed slot takes the next connect.
    a.link.close(4);
    EXPECT_EQ(a.connect(requests[16]), 0);
    EXPECT_EQ(a.events.connected.back(), 4);
}

TEST(KxNetLanLink, ConnectWithoutOwnerFails)
{
    KxNetLinkRequest r = to(9);
    Node orphan(nullptr);
    orphan.connect(r);
    EXPECT_EQ(orphan.events.failed, (std::vector<int32_t>{KxNetPeerLink::kErrorNoOwner}));
    EXPECT_FALSE(orphan.link.isConnected(0));
}

TEST(KxNetLanLink, OwnersFatalErrorIsReportedOnceThenTheLinkCloses)
{
    KxNetObject owner;
    Node a(&owner);
    KxNetLinkRequest r = to(9);
    ASSERT_EQ(a.connect(r), 0);
    owner.setFatal(0x80050001, 0, 0);
    a.link.update();
    a.link.update();
    a.link.update();
    EXPECT_EQ(a.events.log, (std::vector<std::string>{"fatal", "closed"}));
    EXPECT_EQ(a.events.fatal, int32_t(0x80050001));
    EXPECT_FALSE(a.link.isConnected(0));
    EXPECT_EQ(a.link.send(0, reinterpret_cast<const uint8_t*>("x"), 1), int32_t(0x80050001));
}

} // namespace
