#include "platform/net/net.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/net/fault_shim.h"
#include "tests/platform/net/loopback_guard.h"

namespace net = platform::net;

namespace {

constexpr uint32_t kLocalhost = net::ipv4(127, 0, 0, 1);

// A non-blocking datagram socket bound to 127.0.0.1 on a system port.
struct Datagram {
    Datagram(uint32_t ip = kLocalhost)
    {
        handle = net::openSocket(net::SocketKind::Datagram);
        EXPECT_NE(handle, net::kInvalidHandle);
        EXPECT_EQ(net::setNonBlocking(handle, true), 0);
        EXPECT_EQ(net::bindTo(handle, {ip, 0}), 0);
        EXPECT_EQ(net::localEndpoint(handle, at), 0);
    }
    ~Datagram() { net::closeSocket(handle); }

    // Receives what has arrived within a short wait.
    std::vector<std::vector<uint8_t>> drain(int waitMs = 100)
    {
        std::vector<std::vector<uint8_t>> got;
        for (int i = 0; i < waitMs; ++i) {
            uint8_t buffer[2048];
            net::Endpoint from;
            const int32_t n = net::receiveFrom(handle, buffer, sizeof(buffer), &from);
            if (n > 0) {
                got.emplace_back(buffer, buffer + n);
                i = 0;
                continue;
            }
            usleep(1000);
        }
        return got;
    }

    net::Handle handle;
    net::Endpoint at;
};

TEST(PlatformNet, ErrnoMapsToWinSockNumbers)
{
    struct Case {
        int error;
        int32_t number;
    };
    const Case cases[] = {
        {EAGAIN, 10035},
        {EINPROGRESS, 10035},
        {EALREADY, 10037},
        {ECONNRESET, 10054},
        {EISCONN, 10056},
        {EPIPE, 10058},
        {ESHUTDOWN, 10058},
        {EHOSTUNREACH, 10065},
        {ECONNREFUSED, 10061},
        {EADDRINUSE, 10048},
        {EMSGSIZE, 10040},
        {ENOTCONN, 10057},
        {ETIMEDOUT, 10060},
        {ENETUNREACH, 10051},
        {EADDRNOTAVAIL, 10049},
        {EINVAL, 10022},
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::fromErrno(c.error), c.number) << std::strerror(c.error);
    // Unknown values stay distinct from every WinSock number.
    EXPECT_EQ(net::fromErrno(ENOTBLK), 20000 + ENOTBLK);
}

TEST(PlatformNet, StartUpGrantsTwoTwoUnlessInjected)
{
    uint16_t granted = 0;
    EXPECT_EQ(net::startUp(0x0202, &granted), 0);
    EXPECT_EQ(granted, 0x0202);
    net::cleanUp();

    net::injectStartUp(0, 0x0101);
    EXPECT_EQ(net::startUp(0x0202, &granted), 0);
    EXPECT_EQ(granted, 0x0101);
    net::cleanUp();
    net::injectStartUp(net::kErrNotInitialised, 0);
    EXPECT_EQ(net::startUp(0x0202, &granted), net::kErrNotInitialised);
    net::clearStartUpInjection();
    EXPECT_EQ(net::startUp(0x0202, &granted), 0);
    net::cleanUp();
}

TEST(PlatformNet, OversizeDatagramReportsItsFullLength)
{
    Datagram a, b;
    std::vector<uint8_t> big(3000, 0x42);
    ASSERT_EQ(net::sendTo(a.handle, b.at, big.data(), int32_t(big.size())), 3000);
    uint8_t small[100];
    net::Endpoint from;
    int32_t n = -1;
    for (int i = 0; i < 200 && n < 0; ++i) {
        n = net::receiveFrom(b.handle, small, sizeof(small), &from);
        if (n < 0) {
            EXPECT_EQ(net::lastError(), net::kErrWouldBlock);
            usleep(1000);
        }
    }
    EXPECT_EQ(n, 3000);
    EXPECT_EQ(from.ip, kLocalhost);
    EXPECT_EQ(from.port, a.at.port);
}

bool refuseSecondLoopback(uint32_t ip)
{
    return ip != net::ipv4(127, 0, 0, 2);
}

TEST(PlatformNet, GuardRefusesBeforeSending)
{
    // The loopback guard itself, called directly: nothing is sent.
    static bool admitted = true;
    EXPECT_NONFATAL_FAILURE(admitted = kxtest::refuseOutsideLoopback(net::ipv4(10, 1, 2, 3)), "outside loopback");
    EXPECT_FALSE(admitted);
    EXPECT_TRUE(kxtest::refuseOutsideLoopback(net::ipv4(127, 9, 9, 9)));

    // Wired into send and connect: a guard refusing one loopback address.
    net::setDestinationGuard(refuseSecondLoopback);
    Datagram a;
    static const uint8_t byte = 1;
    EXPECT_EQ(net::sendTo(a.handle, {net::ipv4(127, 0, 0, 2), a.at.port}, &byte, 1), -1);
    EXPECT_EQ(net::lastError(), net::kErrHostUnreachable);
    const net::Handle stream = net::openSocket(net::SocketKind::Stream);
    EXPECT_EQ(net::connectTo(stream, {net::ipv4(127, 0, 0, 2), 9}), -1);
    EXPECT_EQ(net::lastError(), net::kErrHostUnreachable);
    net::closeSocket(stream);
    net::setDestinationGuard(kxtest::refuseOutsideLoopback);

    // Without a broadcast target the broadcast address is refused too.
    static net::Handle handle;
    static uint16_t port;
    static int32_t sent;
    handle = a.handle;
    port = a.at.port;
    EXPECT_NONFATAL_FAILURE(sent = net::sendTo(handle, {net::kBroadcast, port}, &byte, 1), "outside loopback");
    EXPECT_EQ(sent, -1);
}

TEST(PlatformNet, BroadcastGoesToTheConfiguredTarget)
{
    const net::Settings saved = net::settings();
    net::Settings s = saved;
    s.broadcastTarget = net::ipv4(127, 255, 255, 255);
    net::setSettings(s);

    Datagram receiver(net::ipv4(127, 255, 255, 255));
    Datagram sender;
    ASSERT_EQ(net::setOption(sender.handle, net::Option::Broadcast, 1), 0);
    const uint8_t hello[] = {'h', 'i'};
    EXPECT_EQ(net::sendTo(sender.handle, {net::kBroadcast, receiver.at.port}, hello, 2), 2);
    const auto got = receiver.drain(200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::vector<uint8_t>(hello, hello + 2));
    net::setSettings(saved);
}

TEST(PlatformNet, FaultShimIsSeededAndRecoverable)
{
    struct Case {
        const char* what;
        net::FaultPlan plan;
        size_t expectedMin, expectedMax;
    };
    const Case cases[] = {
        {"everything dropped", {7, 100, 0, 0, 0}, 0, 0},
        {"everything doubled", {7, 0, 100, 0, 0}, 40, 40},
        {"delayed but delivered", {7, 0, 0, 0, 30}, 20, 20},
        {"half dropped", {7, 50, 0, 0, 0}, 3, 17},
    };
    for (const Case& c : cases) {
        Datagram a, b;
        net::setFaultPlan(&c.plan);
        for (uint8_t i = 0; i < 20; ++i)
            EXPECT_EQ(net::sendTo(a.handle, b.at, &i, 1), 1) << c.what;
        const auto got = b.drain(150);
        net::setFaultPlan(nullptr);
        EXPECT_GE(got.size(), c.expectedMin) << c.what;
        EXPECT_LE(got.size(), c.expectedMax) << c.what;
    }

    // Reordering: every datagram arrives, not all in order, the same way
    // for the same seed.
    std::vector<uint8_t> orders[2];
    for (std::vector<uint8_t>& order : orders) {
        Datagram a, b;
        const net::FaultPlan reorder{3, 0, 0, 50, 0};
        net::setFaultPlan(&reorder);
        for (uint8_t i = 0; i < 20; ++i)
            net::sendTo(a.handle, b.at, &i, 1);
        net::setFaultPlan(nullptr); // sends what is still held
        for (const auto& datagram : b.drain(100))
            order.push_back(datagram[0]);
    }
    ASSERT_EQ(orders[0].size(), 20u);
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_FALSE(std::is_sorted(orders[0].begin(), orders[0].end()));
    std::sort(orders[0].begin(), orders[0].end());
    for (uint8_t i = 0; i < 20; ++i)
        EXPECT_EQ(orders[0][i], i);

    Datagram a, b;
    // A vanished peer swallows datagrams until it comes back.
    net::setPeerVanished(b.at, true);
    const uint8_t lost = 1;
    EXPECT_EQ(net::sendTo(a.handle, b.at, &lost, 1), 1);
    EXPECT_TRUE(b.drain(30).empty());
    net::setPeerVanished(b.at, false);
    EXPECT_EQ(net::sendTo(a.handle, b.at, &lost, 1), 1);
    EXPECT_EQ(b.drain(100).size(), 1u);
}

} // namespace
