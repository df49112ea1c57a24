#include "engine/network/session/net_connect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/network/session/net_rpc_net_system.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::Route;

// Route 3 is to go through route 2, whose own way may already pass
// relays.
TEST(ConnectRelayPath, TakesTheViaRoutesWayThenTheGivenMembers)
{
    kx::test::MeshNode node(0);
    nNetwork::Connect& connect = *node.session.getConnect();
    nNetwork::SessionDatabase& db = *node.session.getDatabase();
    struct Case {
        const char* what;
        bool relay;
        std::vector<int32_t> viaPath;
        std::vector<uint8_t> path;
        std::vector<int32_t> result; // empty: left as it was
    };
    std::vector<int32_t> fifteen(13, 9);
    fifteen.insert(fifteen.end(), {4, 5});
    const Case cases[] = {
        {"direct via", true, {}, {4, 5}, {4, 5}},
        {"relayed via", true, {7}, {4}, {7, 4}},
        {"relaying off", false, {}, {4}, {}},
        {"a member twice", true, {4}, {4}, {}},
        {"fifteen relays", true, std::vector<int32_t>(13, 9), {4, 5}, fifteen},
        {"sixteen relays", true, std::vector<int32_t>(14, 9), {4, 5}, {}},
    };
    for (const Case& c : cases) {
        Route& a = db.getRoute(3);
        Route& b = db.getRoute(2);
        a.reset();
        b.reset();
        a.mDirectIndex = 3;
        b.mDirectIndex = c.viaPath.empty() ? 2 : 6;
        b.mSendGap = 30;
        b.mForwardNum = uint32_t(c.viaPath.size());
        for (size_t i = 0; i < c.viaPath.size(); ++i)
            b.mForwardPath[i] = c.viaPath[i];
        connect.mRelay = c.relay;
        connect.setRelayPath(3, 2, 50, c.path.data(), uint32_t(c.path.size()));
        std::vector<int32_t> got(a.mForwardPath, a.mForwardPath + a.mForwardNum);
        if (c.result.empty()) {
            EXPECT_EQ(a.mForwardNum, 0u) << c.what;
            EXPECT_EQ(a.mDirectIndex, 3) << c.what;
            continue;
        }
        EXPECT_EQ(got, c.result) << c.what;
        EXPECT_EQ(a.mDirectIndex, b.mDirectIndex) << c.what;
        EXPECT_EQ(a.mRelayGaps[0], c.viaPath.empty() ? 50u : 30u) << c.what;
        EXPECT_EQ(a.mRelayGaps[a.mForwardNum - 1], 50u) << c.what;
    }
}

} // namespace

namespace {

using namespace nNetwork;

TEST(ConnectMessages, RouteKeyIsTakenOnceAndAcknowledged)
{
    kx::test::PipeMesh mesh(2);
    Connect& a = *mesh[0].session.getConnect();
    Route& aToB = mesh[0].session.getDatabase()->getRoute(1);
    Route& bToA = mesh[1].session.getDatabase()->getRoute(0);
    mesh[1].session.getDatabase()->startKeyRing(1001);
    // Node 0 drew the key 777 for this session (its member id at node 1 is
    // still 1000).
    mesh[0].session.getDatabase()->mSelfKey = 777;
    mesh[1].session.getDatabase()->addKey(555);
    struct Case {
        uint32_t key;
        bool taken;
    };
    // A fresh key; the other end's own key; a key in its ring; the key of
    // a member (node 0's member id is 1000).
    for (const Case c : {Case{777, false}, Case{1001, true}, Case{555, true}, Case{1000, true}}) {
        // Neither end keyed yet: segments name their ends by id.
        bToA.mError = KxNetError{};
        bToA.mKeyed = false;
        aToB.mKeyed = false;
        RpcNetSystem_RouteKey key;
        key.mKey = c.key;
        key.mUserData[5] = uint8_t(c.key);
        ASSERT_TRUE(a.sendMessage(1, key));
        mesh.step(12);
        EXPECT_EQ(bToA.mError.mNo, c.taken ? Connect::kErrorKeyTaken : 0) << c.key;
        EXPECT_EQ(aToB.mKeyed, !c.taken) << c.key;
        if (c.taken)
            continue;
        EXPECT_EQ(bToA.mPeerKey, 777u);
        EXPECT_EQ(bToA.mUserData[5], uint8_t(777));
        EXPECT_GT(aToB.mConnectTimers[Connect::TIMER_HEALTH_CHECK], 0);
        EXPECT_LE(aToB.mConnectTimers[Connect::TIMER_HEALTH_CHECK], Connect::kHealthCheckMs);
        EXPECT_GT(aToB.mPathOfferTime, KxNetClock::instance().now());
    }
}

TEST(ConnectMessages, HealthCheckAndConfigUpdateTheSendersRecords)
{
    kx::test::PipeMesh mesh(2);
    Connect& a = *mesh[0].session.getConnect();
    RpcNetSystem_HealthCheck health;
    health.mLoss = 51;
    ASSERT_TRUE(a.sendMessage(1, health));
    RpcNetSystem_Config config;
    config.mMask = 0x82;
    std::memset(config.mWords[1], 0x11, 8);
    std::memset(config.mWords[7], 0x77, 8);
    ASSERT_TRUE(a.sendMessage(1, config));
    mesh.step(4);
    SessionDatabase& b = *mesh[1].session.getDatabase();
    EXPECT_FLOAT_EQ(b.getRoute(0).SendLoss, 0.2f);
    const uint8_t* data = b.getMember(0).mUserData;
    EXPECT_EQ(data[7], 0);
    EXPECT_EQ(data[8], 0x11);
    EXPECT_EQ(data[63], 0x77);
    // Before membership the route's copy takes the words.
    b.getRoute(0).mMemberIndex = -1;
    config.mMask = 0x01;
    std::memset(config.mWords[0], 0x22, 8);
    ASSERT_TRUE(a.sendMessage(1, config));
    mesh.step(4);
    EXPECT_EQ(b.getRoute(0).mUserData[0], 0x22);
    EXPECT_EQ(b.getMember(0).mUserData[0], 0);
}

} // namespace

namespace {

TEST(ConnectMessages, ChangedUserDataWordsReachEveryPeer)
{
    kx::test::PipeMesh mesh(3);
    uint8_t data[64] = {};
    data[17] = 0x5A; // word 2
    data[63] = 0x3C; // word 7
    mesh[0].session.setUserData(data);
    mesh.step(4);
    for (int32_t i : {1, 2}) {
        const uint8_t* seen = mesh[i].session.getDatabase()->getMember(0).mUserData;
        EXPECT_EQ(seen[17], 0x5A) << i;
        EXPECT_EQ(seen[63], 0x3C) << i;
    }
    SessionDatabase& own = *mesh[0].session.getDatabase();
    EXPECT_EQ(own.mLocalUserData[17], 0x5A);
    EXPECT_EQ(own.getMember(0).mUserData[63], 0x3C);
    // The same data again sends nothing.
    const uint32_t before = own.getRoute(1).mSendSequence;
    mesh[0].session.setUserData(data);
    mesh.step(4);
    EXPECT_EQ(own.getRoute(1).mSendSequence, before);
}

} // namespace
