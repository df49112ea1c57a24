#include "engine/network/session/net_connect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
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
    struct Case {
        uint32_t key;
        bool taken;
    };
    // A fresh key; the other end's own key; a key in its ring; the key of
    // a member (node 0's member id is 1000).
    for (const Case c : {Case{777, false}, Case{1001, true}, Case{555, true}, Case{1000, true}}) {
        kx::test::PipeMesh mesh(2);
        Connect& a = *mesh[0].session.getConnect();
        Route& aToB = mesh[0].session.getDatabase()->getRoute(1);
        Route& bToA = mesh[1].session.getDatabase()->getRoute(0);
        mesh[1].session.getDatabase()->startKeyRing(1001);
        // Node 0 drew the key 777 for this session (its member id at node 1
        // is still 1000).
        mesh[0].session.getDatabase()->mSelfKey = 777;
        mesh[1].session.getDatabase()->addKey(555);
        // Neither end keyed yet: segments name their ends by id.
        bToA.mKeyed = false;
        aToB.mKeyed = false;
        RpcNetSystem_RouteKey key;
        key.mKey = c.key;
        key.mUserData[5] = uint8_t(c.key);
        ASSERT_TRUE(a.sendMessage(1, key));
        mesh.step(12);
        // A taken key ends the route at once.
        EXPECT_EQ(bToA.mActive, !c.taken) << c.key;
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

namespace {

using namespace nNetwork;

// A platform session that only writes down what the connection layer tells
// it about its requests and members.
struct LinkNotes final : KxNetSession {
    LinkNotes() : KxNetSession(&owner) {}
    ~LinkNotes() override { shutdown(); }
    bool isInSession() override { return true; }
    void setMemberFlag(uint8_t) override {}
    void onLinkConnected(uint32_t task, int32_t slot) override
    {
        log.push_back("ready " + std::to_string(task) + " " + std::to_string(slot));
    }
    void onLinkFailed(uint32_t task) override { log.push_back("refused " + std::to_string(task)); }
    void onLinkData(int32_t, const uint8_t*, uint32_t) override {}
    void onLinkDisconnected(int32_t slot) override { log.push_back("lost " + std::to_string(slot)); }
    int32_t stepTask(KxNetTask&) override { return 1; }
    KxNetObject owner;
    std::vector<std::string> log;
};

// A link whose connects succeed at once in the next free slot; nothing
// reaches anybody through the slots it hands out.
struct OpenLink final : KxNetPeerLink {
    explicit OpenLink(KxNetObject* owner) : KxNetPeerLink(owner) {}
    ~OpenLink() override { shutdown(); }
    bool isConnected(int32_t slot) override { return slot >= 0 && slot < next; }
    int32_t send(int32_t, const uint8_t*, int32_t size) override { return size; }
    void close(int32_t slot) override { closed.push_back(slot); }
    void receive() override {}
    int32_t stepConnect(KxNetTask& task) override
    {
        if (mpReceiver)
            mpReceiver->onConnected(this, requestOf(task), next++);
        return 1;
    }
    int32_t next = 0;
    std::vector<int32_t> closed;
};

KxNetUniqueId peerId(uint8_t n)
{
    KxNetUniqueId id;
    const uint8_t bytes[2] = {0x77, n};
    id.set(KxNetUniqueId::KIND_LAN, bytes, sizeof(bytes));
    return id;
}

// One session alone on an open link, with the clock under the test.
struct LoneSession {
    LoneSession()
    {
        node.session.getConnect()->setPeerLink(link = new OpenLink(&node.owner));
        node.session.setPlatformSession(&notes);
        SessionDatabase& db = *node.session.getDatabase();
        db.mState = SessionDatabase::STATE_IN_SESSION;
        db.addSelf(0, kx::test::memberView(0));
    }
    ~LoneSession() { node.session.setPlatformSession(nullptr); }
    void run(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 500) {
            clock.advance(500);
            node.step();
        }
    }
    Connect& connect() { return *node.session.getConnect(); }
    Route& route(int32_t i) { return node.session.getDatabase()->getRoute(i); }

    kx::test::MeshClock clock;
    kx::test::MeshNode node{0};
    LinkNotes notes;
    OpenLink* link = nullptr;
};

TEST(ConnectRoutes, OpenRouteClaimsAFreeRouteOncePerPeer)
{
    LoneSession s;
    KxNetLinkRequest where;
    where.mLocalPort = 4321;
    EXPECT_EQ(s.connect().openRoute(5, peerId(1), where), 0);
    const Route& r = s.route(0);
    EXPECT_TRUE(r.mActive);
    EXPECT_EQ(r.mDirectIndex, 0);
    EXPECT_EQ(r.mRequest, 5u);
    EXPECT_EQ(r.mLinkRequest.mLocalPort, 4321);
    EXPECT_EQ(r.mBandwidth, s.node.session.getTransport()->mBandwidthStart);
    EXPECT_EQ(r.mConnectDeadline, std::max<uint64_t>(KxNetClock::instance().now(), 1));
    // The same peer again is refused and claims nothing.
    EXPECT_EQ(s.connect().openRoute(6, peerId(1), where), -1);
    EXPECT_FALSE(s.route(1).mActive);
    EXPECT_EQ(s.notes.log, (std::vector<std::string>{"refused 6"}));
    for (uint8_t n = 2; n <= 16; ++n)
        EXPECT_EQ(s.connect().openRoute(n + 10, peerId(n), where), int32_t(n) - 1) << int(n);
    EXPECT_EQ(s.connect().openRoute(99, peerId(40), where), -1); // no route free
    EXPECT_EQ(s.notes.log.back(), "refused 99");

    // The next steps connect each route through the link, as many at a
    // time as its queue takes.
    s.run(10000);
    EXPECT_EQ(s.connect().getAttempts(), 0);
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(s.route(i).mConnected) << i;
        EXPECT_EQ(s.route(i).mConnectTask, 0u) << i;
    }
}

TEST(ConnectRoutes, SilentRoutesTimeOutUnkeyedAfterAMinuteKeyedAfterTheLinkTimeOut)
{
    LoneSession s;
    ASSERT_EQ(s.connect().openRoute(5, peerId(1), KxNetLinkRequest{}), 0);
    // A keyed route to a member that stopped talking.
    ASSERT_EQ(s.connect().openRoute(6, peerId(2), KxNetLinkRequest{}), 1);
    Route& keyed = s.route(1);
    keyed.mPeerKey = 1002;
    keyed.mKeyed = true;
    s.run(19500);
    EXPECT_TRUE(keyed.mActive);
    EXPECT_TRUE(keyed.mConnected);
    s.run(2000);
    EXPECT_FALSE(keyed.mActive);
    EXPECT_EQ(s.notes.log, (std::vector<std::string>{"lost 1"}));
    s.run(38000); // 59.5 s after opening
    EXPECT_TRUE(s.route(0).mActive);
    s.run(2000);
    EXPECT_FALSE(s.route(0).mActive);
    EXPECT_EQ(s.notes.log.back(), "refused 5");
    // Both peer slots were given back.
    EXPECT_EQ(s.link->closed.size(), 2u);
}

TEST(ConnectRoutes, ClosingTellsRelayedRoutesAndIdleMarksRoutesWithoutKeys)
{
    LoneSession s;
    ASSERT_EQ(s.connect().openRoute(5, peerId(1), KxNetLinkRequest{}), 0);
    ASSERT_EQ(s.connect().openRoute(6, peerId(2), KxNetLinkRequest{}), 1);
    ASSERT_EQ(s.connect().openRoute(7, peerId(3), KxNetLinkRequest{}), 2);
    s.route(1).mKeyed = true;
    // Route 2 goes through route 1.
    s.connect().mRelay = true;
    const uint8_t path[1] = {1};
    s.connect().setRelayPath(2, 1, 40, path, 1);
    ASSERT_EQ(s.route(2).mDirectIndex, 1);
    // Before the link answered: attempts are counted until their outcome.
    s.run(500);
    EXPECT_FALSE(s.connect().isIdle());
    EXPECT_EQ(s.route(0).mError.mNo, Connect::kErrorNeverKeyed);
    EXPECT_EQ(s.route(1).mError.mNo, 0); // keyed
    for (int32_t i = 0; i < 8; ++i)
        s.node.session.getConnect()->getPeerLink()->update();
    EXPECT_TRUE(s.connect().isIdle());

    const KxNetError error{int32_t(0x80010001), 0, kNetNoNative};
    s.connect().closeRoute(1, &error);
    EXPECT_FALSE(s.route(1).mActive);
    EXPECT_EQ(s.route(2).mDirectIndex, 2);
    EXPECT_EQ(s.route(2).mForwardNum, 0u);
    EXPECT_EQ(s.route(2).mPathOfferTime, KxNetClock::instance().now() + 1000);
    s.connect().closeAll();
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(s.route(i).mActive) << i;
    EXPECT_EQ(s.notes.log, (std::vector<std::string>{"lost 1", "refused 5", "refused 7"}));
}

TEST(ConnectRoutes, ErrorGraceKeepsAFailedRouteWhileMostRoutesSuffer)
{
    for (bool grace : {false, true}) {
        LoneSession s;
        s.connect().mErrorGrace = grace;
        for (uint8_t n = 0; n < 3; ++n) {
            ASSERT_EQ(s.connect().openRoute(n, peerId(n), KxNetLinkRequest{}), n);
            s.route(n).mKeyed = true;
            s.route(n).mPeerKey = 2000u + n;
        }
        s.run(500);
        // Every keyed route has heard nothing for over 4 s.
        for (int32_t i = 0; i < 3; ++i)
            s.route(i).mRecvElapse = 5000;
        s.route(0).setError({Connect::kErrorTimeOut, 0, kNetNoNative});
        s.run(500);
        EXPECT_EQ(s.route(0).mActive, grace) << grace;
        if (!grace)
            continue;
        // Their queues have not moved for over 8 s either: two graces.
        s.run(15000);
        EXPECT_TRUE(s.route(0).mActive);
        // With one keyed route left there is no grace.
        s.connect().closeRoute(1, nullptr);
        s.connect().closeRoute(2, nullptr);
        s.run(500);
        EXPECT_FALSE(s.route(0).mActive);
    }
}

// Three sessions over in-memory links with relaying on; the wire between
// nodes 0 and 2 can be cut both ways.
struct RelayMesh {
    RelayMesh()
    {
        for (int32_t i = 0; i < 3; ++i)
            mesh[i].session.getConnect()->mRelay = true;
    }
    void cut(bool on)
    {
        mesh.links[0]->peers[2] = on ? nullptr : mesh.links[2];
        mesh.links[2]->peers[0] = on ? nullptr : mesh.links[0];
    }
    kx::test::PipeMesh mesh{3};
};

TEST(ConnectRelay, SilentDirectRouteTakesARelayThroughTheMemberThatHearsBoth)
{
    RelayMesh r;
    r.mesh.step(300); // link states flow, round trips settle
    r.cut(true);
    Route& toC = r.mesh[0].session.getDatabase()->getRoute(2);
    for (int32_t f = 0; f < 1000 && toC.mForwardNum == 0; ++f)
        r.mesh.step();
    ASSERT_EQ(toC.mForwardNum, 1u);
    EXPECT_EQ(toC.mForwardPath[0], 1);
    EXPECT_EQ(toC.mDirectIndex, 1);

    // A and C still talk, through B.
    auto& inbox = r.mesh[2].listen(8);
    for (int32_t f = 0; f < 600 && inbox.got.empty(); ++f) {
        if (f % 50 == 0)
            r.mesh[0].session.send("hi", 2, 2, Session::SEND_RELIABLE, 8);
        r.mesh.step();
    }
    ASSERT_FALSE(inbox.got.empty());
    EXPECT_EQ(inbox.got[0].member, 0);
    EXPECT_EQ(inbox.got[0].bytes, "hi");
    EXPECT_TRUE(toC.mActive);
}

TEST(ConnectRelay, RouteReturnsToDirectOnceThePeerIsHeardAgain)
{
    RelayMesh r;
    r.mesh.step(300);
    r.cut(true);
    Route& toC = r.mesh[0].session.getDatabase()->getRoute(2);
    Route& toA = r.mesh[2].session.getDatabase()->getRoute(0);
    for (int32_t f = 0; f < 1000 && (toC.mForwardNum == 0 || toA.mForwardNum == 0); ++f)
        r.mesh.step();
    ASSERT_EQ(toC.mForwardNum, 1u);
    ASSERT_EQ(toA.mForwardNum, 1u);

    r.cut(false);
    int32_t frames = 0;
    for (; frames < 1000 && (toC.mForwardNum != 0 || toA.mForwardNum != 0); ++frames)
        r.mesh.step();
    EXPECT_EQ(toC.mForwardNum, 0u);
    EXPECT_EQ(toA.mForwardNum, 0u);
    EXPECT_EQ(toC.mDirectIndex, 2);
    EXPECT_EQ(toA.mDirectIndex, 0);
    // Keep-alives go every second, so both ends hear each other well within 3 s.
    EXPECT_LT(frames * 16, 3000);

    // Messages then take the direct wire, with B silent.
    r.mesh.links[1]->dropAll = true;
    auto& inbox = r.mesh[2].listen(8);
    r.mesh[0].session.send("back", 4, 2, Session::SEND_RELIABLE, 8);
    r.mesh.step(20);
    ASSERT_EQ(inbox.got.size(), 1u);
    EXPECT_EQ(inbox.got[0].bytes, "back");
    EXPECT_EQ(toC.mPathOfferTime, 0u);
}

} // namespace
