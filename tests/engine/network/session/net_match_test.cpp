#include "engine/network/session/net_match.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/network/session/net_member.h"
#include "engine/network/session/net_protocol_standard.h"
#include "engine/network/session/net_rpc_net_system.h"
#include "engine/network/session/net_session_listener.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::Member;
using nNetwork::SessionDatabase;

struct MatchEvents final : nNetwork::SessionListener {
    void onEntryChanged(int32_t member, bool flag) override { entries.push_back(flag ? member : -1 - member); }
    void onMatchStarted() override { ++matches; }
    void onTerminateStarted() override { ++terminates; }
    std::vector<int32_t> entries;
    int32_t matches = 0;
    int32_t terminates = 0;
};

// Three machines in one session, node 0 the host, each with a listener.
struct MatchTest : ::testing::Test {
    MatchTest()
    {
        for (int32_t i = 0; i < 3; ++i)
            mesh[i].session.addListener(&events[i]);
    }
    nNetwork::Match& match(int32_t i) { return *mesh[i].session.getMatch(); }
    SessionDatabase& db(int32_t i) { return *mesh[i].session.getDatabase(); }
    // Member flags as node i sees them: one letter per member.
    std::string flags(int32_t i, Member::Flag flag)
    {
        std::string s;
        for (int32_t m = 0; m < 3; ++m)
            s += db(i).getMember(m).getFlag(flag) ? '1' : '0';
        return s;
    }
    int32_t queued(int32_t node, int32_t route)
    {
        return static_cast<nNetwork::ProtocolStandard*>(mesh[node].session.getTransport()->getProtocol(0))
            ->getQueue(route)
            .getCount();
    }
    kx::test::PipeMesh mesh{3};
    MatchEvents events[3];
};

TEST_F(MatchTest, EntryFlagIsAnnouncedOnceToTheOthers)
{
    match(1).enter();
    match(1).enter();
    mesh.step(4);
    for (int32_t i : {0, 2}) {
        EXPECT_EQ(flags(i, Member::FLAG_ENTRY), "010") << i;
        EXPECT_EQ(events[i].entries, (std::vector<int32_t>{1})) << i;
    }
    EXPECT_TRUE(events[1].entries.empty()); // not sent to itself
    match(1).leaveEntry();
    mesh.step(4);
    EXPECT_EQ(flags(0, Member::FLAG_ENTRY), "000");
    EXPECT_EQ(events[0].entries, (std::vector<int32_t>{1, -2}));
}

TEST_F(MatchTest, HostStartsOneMatchForTheEnteredMembers)
{
    match(0).enter();
    match(2).enter();
    mesh.step(4);
    EXPECT_FALSE(match(1).requestMatch());     // not the host
    EXPECT_FALSE(match(0).requestTerminate()); // not matched
    EXPECT_TRUE(match(0).requestMatch());
    EXPECT_FALSE(match(0).requestMatch());
    mesh[0].session.update(); // the match step alone
    EXPECT_EQ(queued(0, 1), 1);
    EXPECT_EQ(queued(0, 2), 1);
    mesh.step(4);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(db(i).mState & SessionDatabase::STATE_MATCHED) << i;
        EXPECT_EQ(flags(i, Member::FLAG_MATCH), "101") << i;
        EXPECT_EQ(events[i].matches, 1) << i;
    }
    EXPECT_FALSE(match(0).requestMatch()); // already matched

    EXPECT_TRUE(match(0).requestTerminate());
    mesh.step(4);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(db(i).mState & (SessionDatabase::STATE_MATCHED | SessionDatabase::STATE_TERMINATING),
                  SessionDatabase::STATE_TERMINATING)
            << i;
        EXPECT_EQ(flags(i, Member::FLAG_TERMINATE), "101") << i;
        EXPECT_EQ(events[i].terminates, 1) << i;
    }
}

TEST_F(MatchTest, MemberContradictingTheMatchIsCutOff)
{
    match(0).enter();
    mesh.step(4);
    ASSERT_TRUE(match(0).requestMatch());
    mesh.step(4);
    // Member 2 claims there is no match; member 1 claims a terminate is
    // off, which agrees with node 0.
    nNetwork::RpcNetSystem_Match noMatch;
    nNetwork::RpcNetSystem_Terminate noTerminate;
    EXPECT_TRUE(mesh[2].session.sendRemoteCall(noMatch, 0));
    EXPECT_TRUE(mesh[1].session.sendRemoteCall(noTerminate, 0));
    mesh.step(4);
    // The contradicting member's route ends with the error.
    EXPECT_FALSE(db(0).getRoute(2).mActive);
    EXPECT_TRUE(db(0).getRoute(1).mActive);
    EXPECT_TRUE(db(0).mState & SessionDatabase::STATE_MATCHED);
}

TEST_F(MatchTest, NewcomerAndNewHostHearTheCurrentState)
{
    match(0).enter();
    match(1).enter();
    mesh.step(4);
    ASSERT_TRUE(match(0).requestMatch());
    mesh.step(4);
    // Node 2 forgets the match, as a machine joining late knows nothing.
    db(2).mState &= ~SessionDatabase::STATE_MATCHED;
    for (int32_t m = 0; m < 3; ++m)
        db(2).getMember(m).setFlag(Member::FLAG_MATCH, false);
    match(1).memberJoined(2); // not the host: its entry only
    mesh.step(4);
    EXPECT_FALSE(db(2).mState & SessionDatabase::STATE_MATCHED);
    match(0).memberJoined(2);
    mesh.step(4);
    EXPECT_TRUE(db(2).mState & SessionDatabase::STATE_MATCHED);
    EXPECT_EQ(flags(2, Member::FLAG_MATCH), "110");
    EXPECT_EQ(events[2].matches, 2);
    // A host taking over tells everybody.
    db(2).mState &= ~SessionDatabase::STATE_MATCHED;
    match(1).hostMemberSet(0); // not its own member: nothing
    mesh.step(4);
    EXPECT_FALSE(db(2).mState & SessionDatabase::STATE_MATCHED);
    match(1).hostMemberSet(1);
    mesh.step(4);
    EXPECT_TRUE(db(2).mState & SessionDatabase::STATE_MATCHED);
}

} // namespace
