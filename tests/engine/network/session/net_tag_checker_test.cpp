#include "engine/network/session/net_tag_checker.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/network/session/net_bit_stream.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::SessionDatabase;
using nNetwork::TagChecker;

constexpr uint32_t kDeparted = 3;
constexpr uint32_t kKey = 1000 + kDeparted; // the mesh keys member j with 1000 + j

// Removes member 3 on node n as the session does: the checker first, then
// the database.
void removeDeparted(kx::test::PipeMesh& mesh, int32_t n)
{
    mesh[n].session.getTagChecker().onMemberRemoved(kDeparted);
    SessionDatabase& db = *mesh[n].session.getDatabase();
    db.removeMember(kDeparted, kx::test::memberView(kDeparted));
}

TEST(TagChecker, MembersLeftBehindCompareWhatTheySawOfTheDeparted)
{
    kx::test::PipeMesh mesh(4);
    const uint32_t seen[] = {5, 9, 7};
    for (int32_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(mesh[n].session.getTagChecker().start());
        mesh[n].session.getDatabase()->getMember(kDeparted).mTag = seen[n];
    }
    // Node 0 notices first: nodes 1 and 2 still hold member 3, so they
    // keep the question until they remove it themselves.
    removeDeparted(mesh, 0);
    mesh.step(4);
    const TagChecker::Entry* e0 = mesh[0].session.getTagChecker().findEntry(kKey);
    ASSERT_NE(e0, nullptr);
    EXPECT_EQ(e0->mAsked, 0b110u);
    EXPECT_EQ(e0->mAnswered, 0u);
    EXPECT_EQ(mesh[1].session.getTagChecker().getPending(kDeparted), 0b001u);
    EXPECT_EQ(mesh[2].session.getTagChecker().getPending(kDeparted), 0b001u);

    removeDeparted(mesh, 1);
    mesh.step(4);
    removeDeparted(mesh, 2);
    mesh.step(4);
    struct Expect {
        uint32_t answered;
        uint32_t highest;
    };
    const Expect expect[] = {{0b110, 9}, {0b101, 7}, {0b011, 9}};
    for (int32_t n = 0; n < 3; ++n) {
        const TagChecker::Entry* e = mesh[n].session.getTagChecker().findEntry(kKey);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->mValue, seen[n]) << n;
        EXPECT_EQ(e->mAnswered, expect[n].answered) << n;
        EXPECT_EQ(e->mHighest, expect[n].highest) << n;
        EXPECT_EQ(mesh[n].session.getTagChecker().getPending(kDeparted), 0u) << n;
        EXPECT_FALSE(mesh[n].session.getDatabase()->isKeyKnown(kKey)) << n;
    }
}

TEST(TagChecker, QuestionAboutANeverSeenKeyIsAnsweredUnknownAndTheKeyRemembered)
{
    kx::test::PipeMesh mesh(2);
    for (int32_t n = 0; n < 2; ++n)
        ASSERT_TRUE(mesh[n].session.getTagChecker().start());
    TagChecker::RpcSyncReq req;
    req.mMember = 5;
    req.mKey = 777;
    req.mValue = 4;
    mesh[1].session.sendRemoteCall(req, 0);
    mesh.step(4);
    // Node 0 answered 0xFFFFFFFF; node 1 has no entry for it either, so both
    // rings hold the key now.
    EXPECT_TRUE(mesh[0].session.getDatabase()->isKeyKnown(777));
    EXPECT_TRUE(mesh[1].session.getDatabase()->isKeyKnown(777));
    EXPECT_EQ(mesh[1].session.getTagChecker().findEntry(777), nullptr);
}

TEST(TagChecker, HistoryKeepsTheLast42AndAnswersOnlyRaiseTheHighest)
{
    kx::test::PipeMesh mesh(2);
    TagChecker& checker = mesh[0].session.getTagChecker();
    ASSERT_TRUE(checker.start());
    nNetwork::Member& m = mesh[0].session.getDatabase()->getMember(1);
    for (uint32_t k = 0; k < 43; ++k) {
        m.mId = 2000 + k;
        m.mTag = 10;
        checker.onMemberRemoved(1);
    }
    EXPECT_EQ(checker.findEntry(2000), nullptr);
    ASSERT_NE(checker.findEntry(2001), nullptr);
    ASSERT_NE(checker.findEntry(2042), nullptr);

    struct Case {
        uint32_t member;
        uint32_t key;
        uint32_t value;
        int32_t sender;
        uint32_t highest; // of the entry for key 2042 afterwards
        uint32_t answered;
        bool ringed; // the key lands in the unknown-key ring
    };
    const Case cases[] = {
        {1, 2042, 30, 0, 30, 0b1, false},           {1, 2042, 12, 1, 30, 0b11, false}, // lower: only the mask
        {1, 2042, 0xFFFFFFFF, 2, 30, 0b111, false},                                    // unknown is no progress
        {1, 2000, 50, 1, 30, 0b111, true},                                             // overwritten member
        {4, 2042, 50, 1, 30, 0b111, true},                                             // same key, other member
    };
    SessionDatabase& db = *mesh[0].session.getDatabase();
    for (const Case& c : cases) {
        TagChecker::RpcSyncAns ans;
        ans.mMember = c.member;
        ans.mKey = c.key;
        ans.mValue = c.value;
        checker.onRemoteCall(c.sender, ans);
        const TagChecker::Entry* e = checker.findEntry(2042);
        EXPECT_EQ(e->mHighest, c.highest) << c.key << " " << c.value;
        EXPECT_EQ(e->mAnswered, c.answered) << c.key << " " << c.value;
        EXPECT_EQ(db.isKeyKnown(c.key), c.ringed) << c.key;
    }
    // Removing a member clears its bit from every mask.
    m.mId = 3000;
    checker.onMemberRemoved(1);
    EXPECT_EQ(checker.findEntry(2042)->mAnswered, 0b101u);

    // An inactive checker records nothing, and gives its block back.
    const uint32_t freeBefore = mesh[0].pool.getFreeCount();
    checker.reset();
    EXPECT_EQ(mesh[0].pool.getFreeCount(), freeBefore + 1);
    checker.onMemberRemoved(1);
    EXPECT_EQ(checker.findEntry(2042), nullptr);
}

TEST(TagChecker, MessagesNamingAMemberPast15AreDropped)
{
    struct Case {
        uint32_t member;
        bool kept;
    };
    for (const Case c : {Case{0, true}, Case{15, true}, Case{16, false}, Case{0xFFFFFFFF, false}}) {
        for (bool answer : {false, true}) {
            TagChecker::RpcSyncAns ans;
            TagChecker::RpcSyncReq req;
            TagChecker::RpcSyncReq& call = answer ? ans : req;
            call.mMember = c.member;
            call.mKey = 9;
            call.mValue = 3;
            uint8_t buffer[32];
            nNetwork::BitWriter out(buffer, sizeof(buffer));
            ASSERT_TRUE(cRemoteCall::serialise(out, call));
            EXPECT_EQ(out.getSize(), 16u);
            nNetwork::BitReader in(buffer, out.getSize());
            std::unique_ptr<cRemoteCall> back(cRemoteCall::deserialise(in));
            EXPECT_EQ(back != nullptr, c.kept) << c.member;
            if (back) {
                EXPECT_TRUE(back->getDTI()->isSameClass(call.getDTI()));
                EXPECT_EQ(static_cast<TagChecker::RpcSyncReq&>(*back).mValue, 3u);
            }
        }
    }
}

} // namespace
