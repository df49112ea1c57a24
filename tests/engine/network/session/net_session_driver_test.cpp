#include "engine/network/session/net_session_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/network/session/net_connect.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_session_listener.h"
#include "engine/network/session/net_system.h"
#include "tests/engine/network/session/net_two_users.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::Session;
using nNetwork::SessionDatabase;
using nNetwork::SessionDriver;

// What a session tells its listener, as short texts.
struct EventLog final : nNetwork::SessionListener {
    void onEnded() override { log.push_back("ended"); }
    void onError(const KxNetError*) override { log.push_back("error"); }
    void onMemberAdded(int32_t m, const nNetwork::Member&) override { log.push_back("added " + std::to_string(m)); }
    void onMemberRemoved(int32_t m, const nNetwork::Member&) override { log.push_back("removed " + std::to_string(m)); }
    void onHostChanged(int32_t m, const nNetwork::Member&) override { log.push_back("host " + std::to_string(m)); }
    void onSearchResults(int32_t n) override { log.push_back("results " + std::to_string(n)); }
    void onHostResult(bool ok, const KxNetError*) override { log.push_back(ok ? "hosted" : "host failed"); }
    void onSearchResult(bool ok, const KxNetError*) override { log.push_back(ok ? "searched" : "search failed"); }
    void onJoinResult(bool ok, const KxNetError*) override { log.push_back(ok ? "joined" : "join failed"); }
    void onCloseResult(bool ok, bool closed, const KxNetError*) override
    {
        log.push_back(std::string(ok ? "close" : "close failed") + (closed ? " closed" : " open"));
    }
    void onInPlay() override { log.push_back("in play"); }
    void onOutOfPlay() override { log.push_back("out of play"); }
    void onBarrierDone() override { log.push_back("barrier"); }
    bool has(const std::string& e) const
    {
        for (const std::string& s : log)
            if (s == e)
                return true;
        return false;
    }
    std::vector<std::string> log;
};

// Two users whose sessions tell their event logs.
struct TwoUsers : kxtest::TwoUsersFixture {
    TwoUsers()
    {
        for (int32_t i : {0, 1})
            session(i).addListener(&events[i]);
    }
    // The sessions still tell their logs while the network system resets.
    ~TwoUsers() override { network.reset(); }
    EventLog events[2];
};

TEST_F(TwoUsers, HostSearchJoinExchangeAndLeaveOverThePlatformService)
{
    ASSERT_TRUE(network.isContextOnline(0, kService));
    ASSERT_TRUE(network.isContextOnline(1, kService));
    // Host: user 0.
    ASSERT_TRUE(session(0).setUser(0, kService));
    EXPECT_EQ(driver(0).mState, SessionDriver::STATE_READY);
    driver(0).mAttributes.Num = 1;
    driver(0).mAttributes.mList[0].Value = 7;
    ASSERT_TRUE(driver(0).host());
    EXPECT_FALSE(driver(0).host()); // one request at a time
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    EXPECT_TRUE(events[0].has("hosted"));
    SessionDatabase& host = *session(0).getDatabase();
    EXPECT_NE(host.mSelfKey, 0u);
    EXPECT_EQ(host.getKey(0), host.mSelfKey);
    EXPECT_EQ(host.getInfo().mMemberCount, 1);

    // Joiner: user 1 finds the host's session and joins it.
    ASSERT_TRUE(session(1).setUser(1, kService));
    ASSERT_TRUE(driver(1).search());
    ASSERT_TRUE(stepUntil([&] { return driver(1).mState != SessionDriver::STATE_SEARCHING; }));
    EXPECT_EQ(driver(1).mState, SessionDriver::STATE_READY);
    EXPECT_TRUE(events[1].has("searched"));
    ASSERT_GE(session(1).getDatabase()->getSearchResults().mCount, 1);
    EXPECT_EQ(session(1).getDatabase()->getSearchResults().mResults[0].mInfo.mKeys.mList[0].Value, 7u);
    session(1).selectSearchResult(0);
    ASSERT_TRUE(driver(1).join());
    ASSERT_TRUE(stepUntil([&] {
        return driver(1).mState == SessionDriver::STATE_IN_SESSION && host.getInfo().mMemberCount == 2 &&
               session(1).getDatabase()->getInfo().mMemberCount == 2;
    }));
    EXPECT_TRUE(events[1].has("joined"));

    // Game messages both ways, reliable, in order.
    kx::test::Inbox in[2];
    for (int32_t i : {0, 1}) {
        nNetwork::Callback::Entry& e = session(i).getCallback().getEntry(9);
        e.mpParent = &in[i];
        e.mBuffering = true;
    }
    constexpr int32_t kMessages = 200;
    for (int32_t n = 0; n < kMessages; ++n) {
        const std::string a = "a" + std::to_string(n), b = "b" + std::to_string(n);
        ASSERT_TRUE(session(0).send(a.data(), uint32_t(a.size()), 192, Session::SEND_RELIABLE, 9));
        ASSERT_TRUE(session(1).send(b.data(), uint32_t(b.size()), 192, Session::SEND_RELIABLE, 9));
        step();
    }
    ASSERT_TRUE(stepUntil([&] { return in[0].got.size() >= kMessages && in[1].got.size() >= kMessages; }));
    for (int32_t i : {0, 1}) {
        ASSERT_EQ(in[i].got.size(), size_t(kMessages)) << i;
        for (int32_t n = 0; n < kMessages; ++n)
            EXPECT_EQ(in[i].got[size_t(n)].bytes, (i == 0 ? "b" : "a") + std::to_string(n)) << i;
    }

    // The joiner leaves: it says so first, the host drops it, and its own
    // session ends.
    ASSERT_TRUE(driver(1).leave());
    EXPECT_FALSE(driver(1).leave());
    ASSERT_TRUE(stepUntil([&] { return driver(1).mState == SessionDriver::STATE_NONE; }));
    EXPECT_TRUE(events[1].has("ended"));
    ASSERT_TRUE(stepUntil([&] { return host.getInfo().mMemberCount == 1; }));
    EXPECT_EQ(driver(0).mState, SessionDriver::STATE_IN_SESSION);
}

TEST_F(TwoUsers, HostThatVanishesLeavesTheJoinerAsHostAlone)
{
    // Both machines may take the host role.
    driver(0).mCanHost = driver(1).mCanHost = true;
    ASSERT_TRUE(session(0).setUser(0, kService));
    ASSERT_TRUE(driver(0).host());
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    ASSERT_TRUE(session(1).setUser(1, kService));
    ASSERT_TRUE(driver(1).search());
    ASSERT_TRUE(stepUntil([&] { return driver(1).mState != SessionDriver::STATE_SEARCHING; }));
    session(1).selectSearchResult(0);
    ASSERT_TRUE(driver(1).join());
    SessionDatabase& joiner = *session(1).getDatabase();
    ASSERT_TRUE(stepUntil([&] { return joiner.getInfo().mMemberCount == 2; }));
    const int32_t hostIndex = joiner.getHostIndex();
    ASSERT_NE(hostIndex, joiner.getSelfIndex());
    // The host's machine goes: the lobby service drops it and nothing it
    // sends arrives.
    network.mUnresponsiveLimit = 3000;
    const std::vector<uint64_t> found = lobbies.list({});
    ASSERT_EQ(found.size(), 1u);
    lobbies.leave(client.getId(), found[0]);
    networking.setVanished(client.getId(), true);
    events[1].log.clear();
    ASSERT_TRUE(stepUntil([&] { return joiner.getInfo().mMemberCount == 1; }, 1000))
        << ::testing::PrintToString(events[1].log);
    EXPECT_EQ(joiner.getHostIndex(), joiner.getSelfIndex());
    EXPECT_EQ(driver(1).mState, SessionDriver::STATE_IN_SESSION);
    EXPECT_TRUE(events[1].has("removed " + std::to_string(hostIndex)));
    EXPECT_TRUE(events[1].has("host " + std::to_string(joiner.getSelfIndex())));
}

TEST_F(TwoUsers, LeavingAloneAsksThePlatformAtOnceWithoutAMessage)
{
    ASSERT_TRUE(session(0).setUser(0, kService));
    ASSERT_TRUE(driver(0).host());
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    const uint32_t sent = session(0).getDatabase()->getRoute(0).mSendSequence;
    ASSERT_TRUE(driver(0).leave());
    EXPECT_EQ(driver(0).mState, SessionDriver::STATE_CLOSING);
    EXPECT_EQ(session(0).getDatabase()->mState & SessionDatabase::STATE_IN_SESSION, 0u);
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_NONE; }, 20));
    EXPECT_EQ(session(0).getDatabase()->getRoute(0).mSendSequence, sent);
    EXPECT_TRUE(events[0].has("ended"));
}

TEST_F(TwoUsers, ShuttingTheUserDownLeavesItsSessionFirst)
{
    ASSERT_TRUE(session(0).setUser(0, kService));
    ASSERT_TRUE(driver(0).host());
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    // Another user's shutdown leaves session 0 alone.
    network.shutdownContext(1, kService);
    ASSERT_TRUE(stepUntil([&] { return network.getContextState(1, kService) == 0; }));
    EXPECT_EQ(driver(0).mState, SessionDriver::STATE_IN_SESSION);
    network.shutdownContext(0, kService);
    step();
    EXPECT_EQ(network.getContextState(0, kService), nNetwork::Context::STATE_SHUTTING_DOWN);
    EXPECT_EQ(driver(0).mState, SessionDriver::STATE_CLOSING);
    ASSERT_TRUE(stepUntil([&] { return network.getContextObject(0).mState == 0; }));
    EXPECT_EQ(driver(0).mState, SessionDriver::STATE_NONE);
    EXPECT_TRUE(events[0].has("ended"));
}

std::vector<std::string> namesOf(KxPropertyList& list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        out.push_back(list.getAt(i)->mName);
    return out;
}

TEST_F(TwoUsers, ToolsSeeContextsSessionsAndDriversAndCanActOnThem)
{
    ASSERT_TRUE(session(0).setUser(0, kService));
    ASSERT_TRUE(driver(0).host());
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    KxPropertyList s;
    session(0).registerProperties(&s);
    const std::vector<std::string> sessionNames = {"mpDatabase", "mpTransport", "mpConnect", "mAttr",
                                                   "mUserIndex", "mService",    "mDriver",   "mCallback"};
    const std::vector<std::string> got = namesOf(s);
    ASSERT_GE(got.size(), sessionNames.size());
    EXPECT_EQ(std::vector<std::string>(got.end() - std::ptrdiff_t(sessionNames.size()), got.end()), sessionNames);
    EXPECT_EQ(s.find("mpDatabase")->getData(), session(0).getDatabase());
    EXPECT_EQ(s.find("mService")->getS32(), kService);
    KxPropertyList d;
    s.find("mDriver")->getData()->registerProperties(&d);
    EXPECT_EQ(d.find("mState")->getS32(), SessionDriver::STATE_IN_SESSION);
    EXPECT_EQ(d.find("mpDriver")->getData(), session(0).getPlatformSession());

    KxPropertyList c;
    nNetwork::Context& context = network.getContextObject(1);
    context.registerProperties(&c);
    const std::vector<std::string> contextNames = {"Bootup",
                                                   "Shutdown",
                                                   "mState",
                                                   "mService",
                                                   "mOption",
                                                   "mUserIndex",
                                                   "mReqLevel",
                                                   "mServiceError.mNo",
                                                   "mServiceError.mCause",
                                                   "mServiceError.mNative",
                                                   "mIsFriendListChange",
                                                   "mIsSignInChange",
                                                   "mInviteState",
                                                   "mpContext",
                                                   "mpFriendList"};
    const std::vector<std::string> cGot = namesOf(c);
    ASSERT_GE(cGot.size(), contextNames.size());
    EXPECT_EQ(std::vector<std::string>(cGot.end() - std::ptrdiff_t(contextNames.size()), cGot.end()), contextNames);
    EXPECT_EQ(c.find("mUserIndex")->getS32(), 1);
    EXPECT_EQ(c.find("mpContext")->getData(), network.getContext(1, kService));
    c.find("Shutdown")->callEvent();
    EXPECT_EQ(context.mState, nNetwork::Context::STATE_SHUTTING_DOWN);
}

TEST_F(TwoUsers, FatalErrorWhileHostingAnswersTheRequestFirstWhenAsked)
{
    struct Case {
        uint32_t attr;
        std::vector<std::string> heard;
    };
    const Case cases[] = {{2, {"error"}}, {3, {"host failed", "error"}}};
    for (const Case& c : cases) {
        session(0).mAttr = c.attr;
        ASSERT_TRUE(session(0).setUser(0, kService));
        ASSERT_TRUE(driver(0).host());
        events[0].log.clear();
        const KxNetError error{int32_t(0x80050016), 0, kNetNoNative};
        driver(0).onSessionFatal(session(0).getPlatformSession(), error);
        EXPECT_EQ(events[0].log, c.heard) << c.attr;
        EXPECT_EQ(driver(0).mState, SessionDriver::STATE_CLOSING);
        EXPECT_EQ(session(0).getLastError().mNo, error.mNo);
        // The session ends once the platform reports its close.
        driver(0).onSessionClosed(session(0).getPlatformSession());
        ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_NONE; }, 50)) << c.attr;
        EXPECT_EQ(events[0].log.back(), "ended");
    }
}

TEST_F(TwoUsers, RequestsOutOfTheirStatesAreRefused)
{
    // Nothing before prepare; a user whose context is not online cannot
    // start.
    EXPECT_FALSE(driver(0).host());
    EXPECT_FALSE(driver(0).search());
    EXPECT_FALSE(driver(0).join());
    EXPECT_FALSE(driver(0).leave());
    EXPECT_FALSE(session(0).setUser(3, kService));
    EXPECT_EQ(driver(0).mState, SessionDriver::STATE_NONE);
    ASSERT_TRUE(session(0).setUser(0, kService));
    EXPECT_FALSE(driver(0).barrier());
    EXPECT_FALSE(driver(0).requestClose(true));
    EXPECT_FALSE(driver(0).requestInPlay(true));
}

TEST_F(TwoUsers, EachTaskAnswerMovesOnlyItsOwnStateAndReachesItsListenerSlot)
{
    ASSERT_TRUE(session(0).setUser(0, kService));
    ASSERT_TRUE(driver(0).host());
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    SessionDatabase& db = *session(0).getDatabase();
    using D = SessionDriver;
    constexpr uint32_t kClosed = 2, kInPlay = 4;
    struct Case {
        int32_t slot;
        bool failed;
        int32_t from;
        uint32_t bitsBefore;
        int32_t to;
        uint32_t bitsAfter;
        std::vector<std::string> heard;
    };
    const int32_t in = D::STATE_IN_SESSION;
    const Case cases[] = {
        {16, true, D::STATE_HOSTING, 0, D::STATE_READY, 0, {"host failed"}},
        {17, false, D::STATE_SEARCHING, 0, in, 0, {"searched"}},
        {18, true, D::STATE_SEARCHING, 0, in, 0, {"search failed"}},
        {20, true, D::STATE_JOINING, 0, D::STATE_READY, 0, {"join failed"}},
        {22, false, D::STATE_CLOSING_TO_NEW, 0, in, kClosed, {"close closed"}},
        {22, false, D::STATE_REOPENING, kClosed, in, 0, {"close open"}},
        {23, true, D::STATE_CLOSING_TO_NEW, 0, in, 0, {"close failed open"}},
        {23, true, D::STATE_REOPENING, kClosed, in, kClosed, {"close failed closed"}},
        {24, false, D::STATE_BARRIER, 0, in, 0, {"barrier"}},
        {25, false, D::STATE_MARKING_IN_PLAY, 0, in, kInPlay, {"in play"}},
        {26, false, D::STATE_MARKING_OUT_OF_PLAY, kInPlay, in, 0, {"out of play"}},
        // An answer for a request that is not running changes nothing.
        {15, false, in, 0, in, 0, {}},
        {19, false, D::STATE_HOSTING, 0, D::STATE_HOSTING, 0, {}},
        {24, false, D::STATE_MARKING_IN_PLAY, 0, D::STATE_MARKING_IN_PLAY, 0, {}},
        {25, false, D::STATE_MARKING_OUT_OF_PLAY, kInPlay, D::STATE_MARKING_OUT_OF_PLAY, kInPlay, {}},
        {22, false, D::STATE_BARRIER, 0, D::STATE_BARRIER, 0, {}},
        {21, false, D::STATE_SEARCHING, 0, D::STATE_SEARCHING, 0, {}},
    };
    const uint32_t keep = SessionDatabase::STATE_IN_SESSION;
    for (const Case& c : cases) {
        db.mState = keep | c.bitsBefore;
        driver(0).mState = c.from;
        events[0].log.clear();
        // The cause tells this case's error from earlier ones.
        const KxNetError error{int32_t(0x80050051), c.slot * 100 + c.from, kNetNoNative};
        driver(0).onSessionTaskReport(session(0).getPlatformSession(), c.slot, 0, c.failed ? &error : nullptr);
        EXPECT_EQ(driver(0).mState, c.to) << c.slot << " from " << c.from;
        EXPECT_EQ(db.mState & (kClosed | kInPlay), c.bitsAfter) << c.slot << " from " << c.from;
        EXPECT_EQ(events[0].log, c.heard) << c.slot << " from " << c.from;
        const bool recorded = c.failed && c.slot != 23;
        EXPECT_EQ(session(0).getLastError().mCause == error.mCause, recorded) << c.slot << " from " << c.from;
    }
}

TEST_F(TwoUsers, MemberReportsReachTheDatabaseAndTheirListenerSlots)
{
    ASSERT_TRUE(session(0).setUser(0, kService));
    ASSERT_TRUE(driver(0).host());
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    SessionDatabase& db = *session(0).getDatabase();
    KxNetSession* platform = session(0).getPlatformSession();
    const int32_t self = db.getSelfIndex();
    ASSERT_GE(self, 0);
    events[0].log.clear();

    KxNetSessionMemberView other = kx::test::memberView(3);
    other.mHost = false;
    KxNetSessionMemberView selfView = kx::test::memberView(self);
    selfView.mSelf = true;
    KxNetSessionMemberView outside = kx::test::memberView(0);
    outside.mSlot = SessionDatabase::kMembers;

    // As the platform does: the member's link first, then the member.
    const int32_t route = session(0).getConnect()->openRoute(1, other.mId, KxNetLinkRequest{});
    ASSERT_GE(route, 0);
    driver(0).onMemberAdded(platform, outside);
    driver(0).onMemberAdded(platform, other);
    EXPECT_TRUE(db.isMemberValid(3));
    driver(0).onHostMemberSet(platform, other);
    EXPECT_EQ(db.getHostIndex(), 3);
    driver(0).onSessionFlagsChanged(platform, true);
    EXPECT_NE(db.mState & 2u, 0u);
    driver(0).onSessionFlagsChanged(platform, false);
    EXPECT_EQ(db.mState & 2u, 0u);
    // This machine's own member never leaves by a report; others once.
    driver(0).onMemberRemoved(platform, selfView);
    driver(0).onMemberRemoved(platform, outside);
    driver(0).onMemberRemoved(platform, other);
    driver(0).onMemberRemoved(platform, other);
    EXPECT_FALSE(db.isMemberValid(3));
    EXPECT_FALSE(db.getRoute(route).mActive);
    EXPECT_TRUE(db.isMemberValid(self));
    EXPECT_EQ(events[0].log, (std::vector<std::string>{"added 3", "host 3", "removed 3"}));
}

TEST_F(TwoUsers, InSessionRequestsRoundTripThroughThePlatform)
{
    ASSERT_TRUE(session(0).setUser(0, kService));
    ASSERT_TRUE(driver(0).host());
    ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }));
    SessionDatabase& db = *session(0).getDatabase();
    struct Case {
        const char* name;
        bool (*start)(SessionDriver&);
        int32_t during;
        uint32_t bits;
        const char* heard;
    };
    const Case cases[] = {
        {"close", [](SessionDriver& d) { return d.requestClose(true); }, SessionDriver::STATE_CLOSING_TO_NEW, 2,
         "close closed"},
        {"reopen", [](SessionDriver& d) { return d.requestClose(false); }, SessionDriver::STATE_REOPENING, 0,
         "close open"},
        {"in play", [](SessionDriver& d) { return d.requestInPlay(true); }, SessionDriver::STATE_MARKING_IN_PLAY, 4,
         "in play"},
        {"out of play", [](SessionDriver& d) { return d.requestInPlay(false); },
         SessionDriver::STATE_MARKING_OUT_OF_PLAY, 0, "out of play"},
        {"barrier", [](SessionDriver& d) { return d.barrier(); }, SessionDriver::STATE_BARRIER, 0, "barrier"},
    };
    for (const Case& c : cases) {
        events[0].log.clear();
        ASSERT_TRUE(c.start(driver(0))) << c.name;
        EXPECT_EQ(driver(0).mState, c.during) << c.name;
        // One request at a time.
        EXPECT_FALSE(driver(0).barrier()) << c.name;
        ASSERT_TRUE(stepUntil([&] { return driver(0).mState == SessionDriver::STATE_IN_SESSION; }, 200)) << c.name;
        EXPECT_EQ(db.mState & 6u, c.bits) << c.name;
        EXPECT_EQ(events[0].log, std::vector<std::string>{c.heard}) << c.name;
    }
}

} // namespace
