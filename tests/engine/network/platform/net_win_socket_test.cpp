#include "engine/network/platform/net_win_socket.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/platform/net/loopback_guard.h"

namespace net = platform::net;

namespace {

constexpr uint32_t kLocalhost = net::ipv4(127, 0, 0, 1);

KxNetAddress localhost(uint16_t port = 0)
{
    KxNetAddress a;
    a.mIp = kLocalhost;
    a.mPort.mData = port;
    return a;
}

int32_t fatalNumber(KxNetObject& object)
{
    KxNetError e;
    object.getFatal(&e);
    return e.mNo;
}

// Calls op until it answers other than 0, for at most about a second.
template <class Op>
int32_t retry(Op op)
{
    int32_t result = 0;
    for (int i = 0; i < 1000 && result == 0; ++i) {
        result = op();
        if (result == 0)
            usleep(1000);
    }
    return result;
}

TEST(KxNetWinSocket, DatagramsOnLoopback)
{
    KxNetWinSocket a(KxNetSocket::KIND_DATAGRAM, 0), b(KxNetSocket::KIND_DATAGRAM, 0);
    EXPECT_EQ(a.getKind(), KxNetSocket::KIND_DATAGRAM);
    EXPECT_FALSE(a.isReady());
    KxNetAddress at = localhost();
    ASSERT_EQ(a.bind(&at), 1);
    EXPECT_NE(at.mPort.mData, 0); // port 0 written back
    KxNetAddress own;
    a.getLocalAddress(&own);
    EXPECT_EQ(own.mPort.mData, 0); // the socket's own record keeps 0
    EXPECT_TRUE(a.isReady());
    KxNetAddress bAt = localhost();
    ASSERT_EQ(b.bind(&bAt), 1);

    // Nothing waiting is an ordinary 0.
    uint8_t buffer[64];
    KxNetAddress from;
    EXPECT_EQ(b.receive(&from, buffer, sizeof(buffer)), 0);

    const char hello[] = "hello";
    EXPECT_EQ(a.send(&bAt, hello, 6), 6);
    EXPECT_EQ(retry([&] { return b.receive(&from, buffer, sizeof(buffer)); }), 6);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "hello");
    EXPECT_EQ(from, at);

    // Oversize: the length comes back, nothing is copied.
    std::vector<uint8_t> big(1000, 0x77);
    std::memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(a.send(&bAt, big.data(), 1000), 1000);
    EXPECT_EQ(retry([&] { return b.receive(&from, buffer, sizeof(buffer)); }), 1000);
    EXPECT_EQ(buffer[0], 0);
    // Longer than the socket's own receive buffer: still only reported.
    std::vector<uint8_t> huge(3000, 0x55), room(4000, 0);
    EXPECT_EQ(a.send(&bAt, huge.data(), 3000), 3000);
    EXPECT_EQ(retry([&] { return b.receive(&from, room.data(), 4000); }), 3000);
    EXPECT_EQ(room[0], 0);
    EXPECT_FALSE(b.isFatal());
}

TEST(KxNetWinSocket, NullArgumentsAndAddressTests)
{
    KxNetWinSocket s(KxNetSocket::KIND_DATAGRAM, 0);
    EXPECT_EQ(s.send(nullptr, "x", 1), kNetSocketNullArgument);
    KxNetError e;
    s.getFatal(&e);
    EXPECT_EQ(e.mCause, 1);
    EXPECT_EQ(e.mNative, kNetNoNative);

    const uint8_t any[4] = {0, 0, 0, 0}, all[4] = {255, 255, 255, 255}, mixed[4] = {255, 255, 0, 255};
    EXPECT_TRUE(s.isAnyAddress(any));
    EXPECT_FALSE(s.isAnyAddress(all));
    EXPECT_FALSE(s.isAnyAddress(nullptr));
    EXPECT_TRUE(s.isBroadcastAddress(all));
    EXPECT_FALSE(s.isBroadcastAddress(mixed));
    EXPECT_FALSE(s.isBroadcastAddress(nullptr));
    uint32_t word = 7;
    s.getAnyAddress(&word);
    EXPECT_EQ(word, 0u);
    s.getBroadcastAddress(&word);
    EXPECT_EQ(word, 0xFFFFFFFFu);
    s.getAnyAddress(nullptr);
    s.getLocalAddress(nullptr);
}

TEST(KxNetWinSocket, StreamOnlyCallsOnADatagramSocketStickButForSend)
{
    struct Call {
        const char* name;
        int32_t (*run)(KxNetWinSocket&);
    };
    const Call calls[] = {
        {"accept",
         [](KxNetWinSocket& s) {
             KxNetSocket* out = nullptr;
             return s.accept(&out);
         }},
        {"connect",
         [](KxNetWinSocket& s) {
             const KxNetAddress to = localhost(9);
             return s.connect(&to);
         }},
        {"pollConnect", [](KxNetWinSocket& s) { return s.pollConnect(); }},
    };
    for (const Call& call : calls) {
        KxNetWinSocket s(KxNetSocket::KIND_DATAGRAM, 0), peer(KxNetSocket::KIND_DATAGRAM, 0);
        EXPECT_EQ(call.run(s), kNetSocketNotOnDatagram) << call.name;
        EXPECT_EQ(fatalNumber(s), kNetSocketNotOnDatagram) << call.name;
        KxNetAddress at = localhost();
        EXPECT_EQ(s.bind(&at), kNetSocketNotOnDatagram) << call.name;
        uint8_t buffer[8];
        KxNetAddress from;
        EXPECT_EQ(s.receive(&from, buffer, 8), kNetSocketNotOnDatagram) << call.name;
        // send is not checked: it still works.
        KxNetAddress peerAt = localhost();
        ASSERT_EQ(peer.bind(&peerAt), 1);
        EXPECT_EQ(s.send(&peerAt, "ok", 2), 2) << call.name;
    }
}

TEST(KxNetWinSocket, StreamConnectAcceptExchangeAndClose)
{
    KxNetWinSocket listener(KxNetSocket::KIND_STREAM, KxNetSocket::FLAG_NO_DELAY);
    KxNetAddress at = localhost();
    ASSERT_EQ(listener.bind(&at), 1);
    EXPECT_FALSE(listener.isReady());
    KxNetSocket* accepted = nullptr;
    EXPECT_EQ(listener.accept(&accepted), 0); // none waiting

    KxNetWinSocket client(KxNetSocket::KIND_STREAM, 0);
    ASSERT_EQ(client.connect(&at), 1);
    KxNetAddress remote;
    client.getRemoteAddress(&remote);
    EXPECT_EQ(remote, at);
    EXPECT_EQ(retry([&] { return client.pollConnect(); }), 1);
    EXPECT_TRUE(client.isReady());

    ASSERT_EQ(retry([&] { return listener.accept(&accepted); }), 1);
    std::unique_ptr<KxNetSocket> server(accepted);
    EXPECT_TRUE(server->isReady());
    KxNetAddress clientLocal, serverRemote;
    client.getLocalAddress(&clientLocal);
    server->getRemoteAddress(&serverRemote);
    EXPECT_EQ(clientLocal, serverRemote);

    EXPECT_EQ(client.send(nullptr, "ping", 4), 4);
    uint8_t buffer[16] = {};
    KxNetAddress from;
    EXPECT_EQ(retry([&] { return server->receive(&from, buffer, sizeof(buffer)); }), 4);
    EXPECT_EQ(std::memcmp(buffer, "ping", 4), 0);
    EXPECT_EQ(from, serverRemote);

    // An orderly close: the peer's receive records kNetSocketClosed.
    server.reset();
    EXPECT_EQ(retry([&] { return client.receive(&from, buffer, sizeof(buffer)); }), kNetSocketClosed);
    KxNetError e;
    client.getFatal(&e);
    EXPECT_EQ(e.mNo, kNetSocketClosed);
    EXPECT_EQ(e.mCause, 0);
}

TEST(KxNetWinSocket, StreamResetAndRefusedConnect)
{
    KxNetWinSocket listener(KxNetSocket::KIND_STREAM, 0);
    KxNetAddress at = localhost();
    ASSERT_EQ(listener.bind(&at), 1);
    KxNetWinSocket client(KxNetSocket::KIND_STREAM, 0);
    ASSERT_EQ(client.connect(&at), 1);
    ASSERT_EQ(retry([&] { return client.pollConnect(); }), 1);
    KxNetSocket* accepted = nullptr;
    ASSERT_EQ(retry([&] { return listener.accept(&accepted); }), 1);
    // Closing with unread data resets the connection.
    client.send(nullptr, "unread", 6);
    usleep(20000);
    delete accepted;
    uint8_t buffer[8];
    KxNetAddress from;
    EXPECT_EQ(retry([&] { return client.receive(&from, buffer, sizeof(buffer)); }), kNetSocketReset);
    KxNetError e;
    client.getFatal(&e);
    EXPECT_EQ(e.mCause, net::kErrConnectionReset);

    // A port nobody listens on: the poll finds the failure.
    KxNetAddress closed = localhost();
    {
        KxNetWinSocket probe(KxNetSocket::KIND_DATAGRAM, 0);
        probe.bind(&closed); // a port just free
    }
    KxNetWinSocket refused(KxNetSocket::KIND_STREAM, 0);
    ASSERT_EQ(refused.connect(&closed), 1);
    EXPECT_EQ(retry([&] { return refused.pollConnect(); }), kNetSocketConnect);
    refused.getFatal(&e);
    EXPECT_EQ(e.mCause, net::kErrConnectionRefused);
    EXPECT_EQ(refused.pollConnect(), kNetSocketConnect); // sticky
}

TEST(KxNetAddress, IsSixPackedBytesAndProbesAFreePort)
{
    static_assert(sizeof(KxNetAddress) == 6);
    const uint16_t port = probeFreePort();
    EXPECT_NE(port, 0);
    KxNetWinSocket s(KxNetSocket::KIND_DATAGRAM, 0);
    KxNetAddress at = localhost(port);
    EXPECT_EQ(s.bind(&at), 1); // the probed port is free again
    EXPECT_EQ(at.mPort.mData, port);
}

} // namespace
