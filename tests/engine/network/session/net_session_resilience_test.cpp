// Sessions over local-network links on loopback, through the socket shim's
// seeded loss, duplication and reordering.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_protocol_broadcast.h"
#include "platform/net/fault_shim.h"
#include "tests/fixtures/net_session_mesh.h"
#include "tests/platform/net/loopback_guard.h"

namespace {

using nNetwork::Session;

constexpr int32_t kReliableChannels[] = {7, 8};
constexpr int32_t kUnreliableChannel = 10;
constexpr int32_t kBroadcastChannel = 9;
constexpr int32_t kMessages = 60;
constexpr int32_t kUnreliable = 40;

// A message's text: its sender, channel and number, then a filler whose
// length and bytes follow from them, so a cut or mixed message shows.
std::string message(int32_t from, int32_t channel, int32_t n)
{
    char head[32];
    std::snprintf(head, sizeof(head), "%d/%d/%d:", from, channel, n);
    std::string s = head;
    const size_t filler = size_t((n * 37 + from * 11) % 300);
    for (size_t i = 0; i < filler; ++i)
        s += char('a' + (i + size_t(n)) % 26);
    return s;
}

bool parse(const std::string& s, int32_t& from, int32_t& channel, int32_t& n)
{
    return std::sscanf(s.c_str(), "%d/%d/%d:", &from, &channel, &n) == 3 && s == message(from, channel, n);
}

struct ShimOn {
    explicit ShimOn(uint32_t seed)
    {
        platform::net::FaultPlan plan;
        plan.seed = seed;
        plan.dropPercent = 30;
        plan.duplicatePercent = 10;
        plan.reorderPercent = 10;
        platform::net::setFaultPlan(&plan);
    }
    ~ShimOn() { platform::net::setFaultPlan(nullptr); }
};

// Every node sends kMessages reliable messages on each reliable channel
// and kUnreliable unreliable ones to all others, a few a frame; node 0
// also sends one large broadcast. Steps until everything reliable is in
// or the time is up.
void exchange(int32_t nodes, uint32_t seed)
{
    kx::test::LanMesh mesh(nodes);
    const std::string large = [] {
        std::string s(60000, '\0');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = char(i * 131 + i / 251);
        return s;
    }();
    for (int32_t i = 0; i < nodes; ++i) {
        for (int32_t c : kReliableChannels)
            mesh[i].listen(c);
        mesh[i].listen(kUnreliableChannel);
        mesh[i].listen(kBroadcastChannel);
        mesh[i].session.getTransport()->setProtocol(1, new nNetwork::ProtocolBroadcast);
    }
    ShimOn shim(seed);
    ASSERT_TRUE(mesh[0].session.getTransport()->send(
        large.data(), uint32_t(large.size()), -1,
        1u << Session::SEND_SLOT_SHIFT | nNetwork::ProtocolBroadcast::SEND_LARGE, kBroadcastChannel, 0));
    const size_t wanted = size_t(nodes - 1) * std::size(kReliableChannels) * kMessages;
    auto reliableIn = [&](int32_t i) {
        size_t n = 0;
        for (int32_t c : kReliableChannels)
            n += mesh[i].inbox[c].got.size();
        return n;
    };
    auto done = [&] {
        for (int32_t i = 0; i < nodes; ++i)
            if (reliableIn(i) < wanted || (i != 0 && mesh[i].inbox[kBroadcastChannel].got.empty()))
                return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(45);
    int32_t sent = 0;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        for (int32_t k = 0; k < 2 && sent < kMessages; ++k, ++sent)
            for (int32_t i = 0; i < nodes; ++i) {
                for (int32_t c : kReliableChannels) {
                    const std::string m = message(i, c, sent);
                    ASSERT_TRUE(mesh[i].session.send(m.data(), uint32_t(m.size()), 192, Session::SEND_RELIABLE, c));
                }
                if (sent < kUnreliable) {
                    const std::string m = message(i, kUnreliableChannel, sent);
                    mesh[i].session.send(m.data(), uint32_t(m.size()), 192, 0, kUnreliableChannel);
                }
            }
        KxNetClock::instance().update();
        for (int32_t i = 0; i < nodes; ++i)
            mesh[i].step();
        usleep(1000);
    }
    for (int32_t i = 0; i < nodes; ++i) {
        // Exactly once and in order, per sender and channel.
        for (int32_t c : kReliableChannels) {
            std::map<int32_t, std::vector<int32_t>> bySender;
            for (const auto& g : mesh[i].inbox[c].got) {
                int32_t from, channel, n;
                ASSERT_TRUE(parse(g.bytes, from, channel, n))
                    << "node " << i << ": " << g.bytes.substr(0, 40) << " (" << g.bytes.size() << " bytes)";
                EXPECT_EQ(from, g.member);
                EXPECT_EQ(channel, c);
                bySender[from].push_back(n);
            }
            for (int32_t from = 0; from < nodes; ++from) {
                if (from == i)
                    continue;
                std::vector<int32_t> want(kMessages);
                for (int32_t n = 0; n < kMessages; ++n)
                    want[size_t(n)] = n;
                EXPECT_EQ(bySender[from], want) << "node " << i << " from " << from << " channel " << c;
            }
        }
        // Unreliable: whole or not at all.
        for (const auto& g : mesh[i].inbox[kUnreliableChannel].got) {
            int32_t from, channel, n;
            EXPECT_TRUE(parse(g.bytes, from, channel, n)) << g.bytes.size();
            EXPECT_EQ(from, g.member);
        }
        if (i != 0) {
            ASSERT_EQ(mesh[i].inbox[kBroadcastChannel].got.size(), 1u) << "node " << i;
            EXPECT_EQ(mesh[i].inbox[kBroadcastChannel].got[0].member, 0);
            EXPECT_TRUE(mesh[i].inbox[kBroadcastChannel].got[0].bytes == large);
        }
    }
}

TEST(SessionResilience, TwoSessionsOverALossyLoopback)
{
    exchange(2, 11);
}

TEST(SessionResilience, ThreeSessionsOverALossyLoopback)
{
    exchange(3, 29);
}

} // namespace
