#include "engine/network/session/net_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/session/net_protocol_standard.h"
#include "engine/network/session/net_rpc_net_system.h"
#include "engine/network/session/net_session_listener.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::Member;
using nNetwork::Session;
using nNetwork::SessionDatabase;

constexpr uint32_t kReliable = Session::SEND_RELIABLE;

std::vector<int32_t> senders(const kx::test::Inbox& inbox)
{
    std::vector<int32_t> out;
    for (const auto& g : inbox.got)
        out.push_back(g.member);
    return out;
}

TEST(SessionDestination, TableOfDestinationValues)
{
    kx::test::PipeMesh mesh(3);
    SessionDatabase& db = *mesh[0].session.getDatabase();
    db.getMember(0).mGroup = 1;
    db.getMember(1).mGroup = 2;
    db.getMember(1).setFlag(Member::FLAG_MUTE, true);
    db.getMember(2).mGroup = 3;
    db.getMember(2).setFlag(Member::FLAG_RESTRICT, true);
    struct Case {
        uint32_t destination;
        const char* reached; // members 0-2, this machine is 0
    };
    const Case cases[] = {
        {0, "100"},
        {2, "001"},
        {64, "100"},
        {128, "111"},
        {192, "011"},
        {128 | 0x10000, "101"},
        {128 | 0x20000, "110"},
        {192 | 0x30000, "000"},
        {0x0100, "101"}, // group bit 0: groups 1 and 3
        {0x0200, "011"}, // group bit 1: groups 2 and 3
        {0x0240, "011"},
        {0x0300 | 0x40 | 0x10000, "001"},
    };
    for (const Case& c : cases) {
        std::string got;
        for (int32_t m = 0; m < 3; ++m)
            got += mesh[0].session.isDestination(m, c.destination) ? '1' : '0';
        EXPECT_EQ(got, c.reached) << std::hex << c.destination;
    }
    EXPECT_FALSE(mesh[0].session.isDestination(3, 128)); // not a member
    EXPECT_FALSE(mesh[0].session.isDestination(16, 128));
    EXPECT_FALSE(mesh[0].session.isDestination(-1, 128));
}

TEST(SessionSend, MembersAreReachedOverTheirRoutesAndThisMemberLocally)
{
    kx::test::PipeMesh mesh(3);
    std::vector<kx::test::Inbox*> in;
    for (int32_t i = 0; i < 3; ++i)
        in.push_back(&mesh[i].listen(7));
    struct Case {
        uint32_t destination;
        std::vector<std::vector<int32_t>> senders; // what nodes 0-2 hear
    };
    const Case cases[] = {
        {192, {{}, {0}, {0}}}, {128, {{0}, {0}, {0}}}, {2, {{}, {}, {0}}}, {0, {{0}, {}, {}}}, {64, {{0}, {}, {}}},
    };
    for (const Case& c : cases) {
        for (auto* i : in)
            i->got.clear();
        EXPECT_TRUE(mesh[0].session.send("hi", 2, c.destination, kReliable, 7)) << c.destination;
        mesh.step(4);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(senders(*in[i]), c.senders[i]) << c.destination << " at node " << i;
    }
    // Outside a session only this machine is reached, as no member.
    mesh[0].session.getDatabase()->mState = 0;
    in[0]->got.clear();
    EXPECT_TRUE(mesh[0].session.send("a", 1, 64, kReliable, 7));
    EXPECT_TRUE(mesh[0].session.send("b", 1, 128, kReliable, 7));
    EXPECT_FALSE(mesh[0].session.send("c", 1, 1, kReliable, 7));
    EXPECT_EQ(senders(*in[0]), (std::vector<int32_t>{-1, -1}));
    // A route destination needs no member.
    in[1]->got.clear();
    EXPECT_TRUE(mesh[0].session.send("r", 1, 1, kReliable | Session::SEND_ROUTE, 7));
    mesh.step(4);
    EXPECT_EQ(senders(*in[1]), (std::vector<int32_t>{0}));
}

TEST(SessionSend, MessageLongerThanTheStandardProtocolTakesIsRefusedBeforeAnyRoute)
{
    kx::test::PipeMesh mesh(2);
    kx::test::Inbox& in = mesh[1].listen(7);
    auto& protocol = *static_cast<nNetwork::ProtocolStandard*>(mesh[0].session.getTransport()->getProtocol(0));
    const std::string big(nNetwork::ProtocolStandard::kMaxMessage + 1, 'q');
    for (uint32_t destination : {1u, 192u, 128u}) {
        EXPECT_FALSE(mesh[0].session.send(big.data(), uint32_t(big.size()), destination, kReliable, 7));
        EXPECT_FALSE(mesh[0].session.send(big.data(), uint32_t(big.size()), 1, kReliable | Session::SEND_ROUTE, 7));
    }
    EXPECT_EQ(mesh[0].session.getRefusedCount(), 6u);
    EXPECT_EQ(protocol.getQueue(1).getCount(), 0);
    EXPECT_EQ(mesh[0].session.getDatabase()->getRoute(1).mError.mNo, 0);
    // One byte less is the largest message and arrives whole.
    EXPECT_TRUE(mesh[0].session.send(big.data(), uint32_t(big.size() - 1), 1, kReliable, 7));
    for (int i = 0; i < 2000 && in.got.empty(); ++i)
        mesh.step();
    ASSERT_EQ(in.got.size(), 1u);
    EXPECT_EQ(in.got[0].bytes, big.substr(1));
    EXPECT_EQ(mesh[0].session.getRefusedCount(), 6u);
}

TEST(SessionDeliver, DataFromARouteWithoutMemberReachesOnlyRouteAddressedReceivers)
{
    kx::test::PipeMesh mesh(2);
    kx::test::Inbox& byMember = mesh[0].listen(7);
    kx::test::Inbox& byRoute = mesh[0].listen(2, true);
    // Node 0 has not taken node 1 in as a member yet.
    mesh[0].session.getDatabase()->getRoute(1).mMemberIndex = -1;
    const uint32_t system = 3u << Session::SEND_SLOT_SHIFT | kReliable | Session::SEND_ROUTE;
    EXPECT_TRUE(mesh[1].session.send("m", 1, 0, system, 7));
    EXPECT_TRUE(mesh[1].session.send("r", 1, 0, system, 2));
    mesh.step(4);
    EXPECT_TRUE(byMember.got.empty()); // never taken for a message to self
    ASSERT_EQ(byRoute.got.size(), 1u);
    EXPECT_EQ(byRoute.got[0].member, 1); // the route index
    EXPECT_EQ(byRoute.got[0].bytes, "r");
    // Direct deliveries follow the same rule; route -1 is this member.
    EXPECT_TRUE(mesh[0].session.deliver(7, 1, "x", 1));
    EXPECT_TRUE(byMember.got.empty());
    EXPECT_TRUE(mesh[0].session.deliver(7, -1, "y", 1));
    EXPECT_EQ(senders(byMember), (std::vector<int32_t>{0}));
}

struct CountingListener final : nNetwork::SessionListener {
    void onMatchStarted() override { ++matches; }
    int32_t matches = 0;
};

TEST(SessionListeners, SixteenAtMostAndEachOnce)
{
    kx::test::PipeMesh mesh(1);
    std::vector<CountingListener> listeners(17);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(mesh[0].session.addListener(&listeners[i]));
    EXPECT_TRUE(mesh[0].session.addListener(&listeners[3])); // already present
    EXPECT_FALSE(mesh[0].session.addListener(&listeners[16]));
    mesh[0].session.removeListener(&listeners[5]);
    EXPECT_TRUE(mesh[0].session.addListener(&listeners[16]));
    mesh[0].session.notifyListeners([](nNetwork::SessionListener& l) { l.onMatchStarted(); });
    EXPECT_EQ(listeners[3].matches, 1);
    EXPECT_EQ(listeners[5].matches, 0);
    EXPECT_EQ(listeners[16].matches, 1);
}

TEST(SessionRandom, SeededFromTheOwnId)
{
    kx::test::MeshNode a(0), b(0), c(1);
    const uint32_t first = a.session.nextRandom();
    EXPECT_EQ(first, b.session.nextRandom());
    EXPECT_NE(first, c.session.nextRandom());
    EXPECT_NE(first, a.session.nextRandom());
}

} // namespace

namespace {

TEST(SessionRemoteCalls, LeaveMessageEndsTheSendersRouteOnly)
{
    kx::test::PipeMesh mesh(3);
    nNetwork::RpcNetSystem_Leave leave;
    EXPECT_TRUE(mesh[2].session.sendRemoteCall(leave, 192));
    mesh.step(4);
    for (int32_t i : {0, 1}) {
        SessionDatabase& db = *mesh[i].session.getDatabase();
        // The route got the leave error and was closed with it.
        EXPECT_FALSE(db.getRoute(2).mActive) << i;
        EXPECT_TRUE(db.getRoute(1 - i).mActive) << i;
    }
    // Cutting off this machine's own member or a stranger changes nothing.
    mesh[0].session.terminateMember(0);
    mesh[0].session.terminateMember(9);
    EXPECT_EQ(mesh[0].session.getDatabase()->getRoute(1).mError.mNo, 0);
}

} // namespace
