#include "engine/network/session/net_session_database.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/property/property_list.h"
#include "engine/network/platform/net_clock.h"

namespace {

using nNetwork::Member;
using nNetwork::SessionDatabase;

struct SessionDatabaseTest : ::testing::Test {
    SessionDatabaseTest() { KxNetClock::instance().reset(readClock, this); }
    ~SessionDatabaseTest() override { KxNetClock::instance().reset(nullptr, nullptr); }
    static uint32_t readClock(void* self) { return static_cast<SessionDatabaseTest*>(self)->ms; }
    void advance(uint32_t by)
    {
        ms += by;
        KxNetClock::instance().update();
    }
    static KxNetSessionMemberView view(uint8_t tag, bool host = false, bool privateSlot = false)
    {
        KxNetSessionMemberView v;
        const uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, tag};
        v.mId.set(KxNetUniqueId::KIND_LAN, bytes, sizeof(bytes));
        std::snprintf(v.mName, sizeof(v.mName), "member %u", tag);
        v.mHost = host;
        v.mPrivate = privateSlot;
        return v;
    }
    // A route carrying the member of tag, with its id and user data.
    void route(int32_t index, uint8_t tag, uint32_t id)
    {
        nNetwork::Route& r = db->getRoute(index);
        r.setPeer(true, view(tag).mId, nullptr);
        r.mId = id;
        r.mPeerKey = id * 10;
        std::memset(r.mUserData, tag, sizeof(r.mUserData));
    }
    uint32_t ms = 5;
    std::unique_ptr<SessionDatabase> db = std::make_unique<SessionDatabase>();
};

TEST_F(SessionDatabaseTest, SelfAndRemoteMembersTakeTheirRecordsAndCounts)
{
    db->mSelfKey = 77;
    std::memset(db->mLocalUserData, 0xAB, sizeof(db->mLocalUserData));
    db->addSelf(0, view(1, true));
    route(3, 2, 500);
    db->addRemote(4, view(2, false, true));
    const Member& self = db->getMember(0);
    EXPECT_TRUE(self.getFlag(Member::FLAG_SELF));
    EXPECT_EQ(self.mId, 77u);
    EXPECT_EQ(self.mTag, 1u);
    EXPECT_EQ(self.mUserData[63], 0xAB);
    EXPECT_EQ(db->getSelfIndex(), 0);
    EXPECT_EQ(db->getHostIndex(), 0);
    const Member& remote = db->getMember(4);
    EXPECT_TRUE(remote.isValid());
    EXPECT_EQ(remote.mRouteIndex, 3);
    EXPECT_EQ(remote.mId, 500u);
    EXPECT_EQ(remote.mUserData[0], 2);
    EXPECT_EQ(db->getRoute(3).mMemberIndex, 4);
    EXPECT_EQ(db->getInfo().mMemberCount, 2);
    EXPECT_EQ(db->getInfo().mPublicUsed, 1);
    EXPECT_EQ(db->getInfo().mPrivateUsed, 1);
    EXPECT_EQ(db->findRouteByKey(5000), 3);
    EXPECT_EQ(db->findRouteById(view(2).mId), 3);
    EXPECT_EQ(db->findRouteByMemberId(500), 3);
    EXPECT_EQ(db->findRouteByMemberId(501), -1);

    // No route for the id, a route already serving, a taken index: nothing.
    db->addRemote(5, view(9));
    db->addRemote(5, view(2));
    route(6, 3, 600);
    db->addRemote(4, view(3));
    EXPECT_FALSE(db->isMemberValid(5));
    EXPECT_EQ(db->getRoute(6).mMemberIndex, -1);
    EXPECT_EQ(db->getInfo().mMemberCount, 2);

    db->setHost(4);
    EXPECT_EQ(db->getHostIndex(), 4);
    EXPECT_FALSE(db->getMember(0).mView.mHost);
    db->setHost(20);
    EXPECT_EQ(db->getHostIndex(), 4);
    EXPECT_TRUE(db->getMember(4).mView.mHost);

    db->removeMember(4, view(2, false, true));
    EXPECT_FALSE(db->isMemberValid(4));
    EXPECT_EQ(db->getInfo().mPrivateUsed, 0);
    db->reset();
    for (int32_t i = 0; i < SessionDatabase::kMembers; ++i)
        EXPECT_FALSE(db->isMemberValid(i));
    EXPECT_EQ(db->getHostIndex(), -1);
    EXPECT_EQ(db->getSelfIndex(), -1);
    EXPECT_EQ(db->getInfo().mMemberCount, 0);
    EXPECT_EQ(db->mSelfKey, 77u);
}

TEST_F(SessionDatabaseTest, TalkingAndNewbieFollowTheNetworkClock)
{
    db->addSelf(0, view(1));
    Member& m = db->getMember(0);
    EXPECT_TRUE(m.isNewbie());
    advance(16);
    EXPECT_FALSE(m.isNewbie());
    m.setTalking(true);
    advance(249);
    EXPECT_TRUE(m.isTalking());
    advance(51);
    EXPECT_FALSE(m.isTalking());
    m.setNewbie(false);
    EXPECT_FALSE(m.isNewbie());
}

TEST_F(SessionDatabaseTest, MembersAndRoutesShowTheirRegisteredFields)
{
    db->addSelf(3, view(1, true));
    Member& m = db->getMember(3);
    KxPropertyList list;
    m.registerProperties(&list);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < list.getCount(); ++i)
        names.push_back(list.getAt(i)->mName);
    const std::vector<std::string> want = {"Id",        "Tag",  "RouteIndex", "Self",     "Entry", "Match",
                                           "Terminate", "Mute", "Talking",    "Restrict", "GROUP", "Newbie",
                                           "Valid",     "Name", "Host",       "Private"};
    ASSERT_GE(names.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - std::ptrdiff_t(want.size()), names.end()), want);
    // Flag bits read and write their own bit only; Talking keeps its time.
    EXPECT_EQ(list.find("Self")->getBool(), 1);
    EXPECT_EQ(list.find("Host")->getBool(), 1);
    list.find("Mute")->setBool(1);
    EXPECT_TRUE(m.getFlag(Member::FLAG_MUTE));
    EXPECT_TRUE(m.getFlag(Member::FLAG_SELF));
    list.find("Talking")->setBool(1);
    EXPECT_EQ(list.find("Talking")->getBool(), 1);
    advance(300);
    EXPECT_EQ(list.find("Talking")->getBool(), 0);
    EXPECT_EQ(list.find("Tag")->getU32(), 1u);

    // The database shows its parts; element 3 of the member list is member 3.
    KxPropertyList whole;
    db->registerProperties(&whole);
    for (const char* name : {"SEARCH RESULT LIST", "MEMBER LIST", "ROUTE LIST", "SESSION INFO", "SESSION STATE",
                             "mSelfKey", "BroadcastSendRate", "BroadvastRecvRate"})
        EXPECT_NE(whole.find(name), nullptr) << name;
    KxProperty* members = whole.find("MEMBER LIST");
    EXPECT_EQ(members->getCount(), 16u);
    members->mIndex = 3;
    EXPECT_EQ(members->getData(), &m);
    EXPECT_EQ(whole.find("SESSION STATE")->getU32(), db->mState);
    KxPropertyList info;
    whole.find("SESSION INFO")->getData()->registerProperties(&info);
    EXPECT_NE(info.find("NONCE"), nullptr);

    KxPropertyList route;
    db->getRoute(2).registerProperties(&route);
    EXPECT_EQ(route.getCount() >= 20, true);
    EXPECT_EQ(route.find("mPeerId")->getS32(), -1);
    EXPECT_EQ(route.find("RttQ3")->getU32(), 256u);
    EXPECT_EQ(route.find("mBandwidth")->getU32(), 65536u);
}

TEST_F(SessionDatabaseTest, KeyRingKeepsTheLast128Keys)
{
    db->addKey(5);
    db->startKeyRing(1234);
    EXPECT_EQ(db->getKey(0), 1234u);
    EXPECT_EQ(db->getKeyPosition(), 1u);
    EXPECT_FALSE(db->isKeyKnown(5));
    for (uint32_t k = 0; k < 127; ++k)
        db->addKey(2000 + k);
    EXPECT_TRUE(db->isKeyKnown(1234));
    EXPECT_EQ(db->getKeyPosition(), 0u);
    db->addKey(9999);
    EXPECT_EQ(db->getKey(0), 9999u);
    EXPECT_FALSE(db->isKeyKnown(1234));
    EXPECT_TRUE(db->isKeyKnown(2000));
    db->reset();
    EXPECT_TRUE(db->isKeyKnown(9999));
}

TEST_F(SessionDatabaseTest, RefreshKeepsCountsAndUserWordsUnlessTaken)
{
    db->addSelf(0, view(1));
    LobbyInfo fresh;
    fresh.mMemberCount = 9;
    fresh.mBinary.mSize = 3;
    fresh.mKeys.Num = 2;
    db->refreshInfo(fresh, false, false);
    EXPECT_EQ(db->getInfo().mMemberCount, 1);
    EXPECT_EQ(db->getInfo().mBinary.mSize, 0);
    EXPECT_EQ(db->getInfo().mKeys.Num, 2);
    db->refreshInfo(fresh, true, true);
    EXPECT_EQ(db->getInfo().mMemberCount, 9);
    EXPECT_EQ(db->getInfo().mBinary.mSize, 3);
}

} // namespace
