#include "platform/online/online.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/online/online_fake.h"

namespace online = platform::online;

namespace {

TEST(OnlineClient, TheNullClientIsNotRunningAndHasNoGroups)
{
    for (uint32_t index = 0; index < 5; ++index) {
        online::Client& client = online::client(index);
        EXPECT_FALSE(client.init());
        EXPECT_FALSE(client.isRunning());
        EXPECT_EQ(client.getCurrentGameLanguage(), nullptr);
        EXPECT_EQ(client.user(), nullptr);
        EXPECT_EQ(client.friends(), nullptr);
        EXPECT_EQ(client.utils(), nullptr);
        EXPECT_EQ(client.userStats(), nullptr);
        EXPECT_EQ(client.matchmaking(), nullptr);
        client.runCallbacks();
        client.shutdown();
    }
}

TEST(OnlineClient, OneInstalledClientPerUserIndex)
{
    online::FakeClient first("polish", 0), third("german", 2);
    online::setClient(0, &first);
    online::setClient(2, &third);
    online::setClient(7, &third); // past the last index: ignored
    EXPECT_EQ(&online::client(0), &first);
    EXPECT_EQ(&online::client(2), &third);
    EXPECT_FALSE(online::client(1).isRunning());
    EXPECT_FALSE(online::client(7).isRunning());
    EXPECT_STREQ(online::client(0).getCurrentGameLanguage(), "polish");
    EXPECT_NE(online::client(0).user()->getId(), online::client(2).user()->getId());
    online::setClient(0, nullptr);
    online::setClient(2, nullptr);
    EXPECT_FALSE(online::client(0).init());
    EXPECT_EQ(first.getInitCount(), 0u);
}

// Records the deliveries it gets.
struct Recorder {
    std::vector<int32_t> seen;
    static void onPersona(void* context, const void* record)
    {
        static_cast<Recorder*>(context)->seen.push_back(
            static_cast<const online::PersonaStateChange*>(record)->changeFlags);
    }
};

TEST(OnlineClient, CallbacksAreDeliveredOnlyInsideThePump)
{
    online::FakeClient client("english");
    Recorder a, b;
    const online::CallbackHandle ha =
        client.registerCallback(online::kCallbackPersonaStateChange, Recorder::onPersona, &a);
    client.registerCallback(online::kCallbackPersonaStateChange, Recorder::onPersona, &b);
    client.registerCallback(online::kCallbackLobbyDataUpdate, Recorder::onPersona, &b);
    EXPECT_EQ(client.registerCallback(1, nullptr, &a), 0u);

    client.post(online::kCallbackPersonaStateChange, online::PersonaStateChange{1, 0x200});
    client.post(online::kCallbackPersonaStateChange, online::PersonaStateChange{1, 0x10});
    EXPECT_TRUE(a.seen.empty());
    client.runCallbacks();
    EXPECT_EQ(a.seen, (std::vector<int32_t>{0x200, 0x10}));
    EXPECT_EQ(b.seen, (std::vector<int32_t>{0x200, 0x10}));

    client.unregister(ha);
    client.post(online::kCallbackPersonaStateChange, online::PersonaStateChange{1, 7});
    client.runCallbacks();
    EXPECT_EQ(a.seen.size(), 2u);
    EXPECT_EQ(b.seen.size(), 3u);
}

TEST(OnlineClient, CallResultsAreDeliveredOnceToTheirCall)
{
    online::FakeClient client("english");
    Recorder r;
    EXPECT_EQ(client.registerCallResult(0, Recorder::onPersona, &r), 0u);
    client.registerCallResult(77, Recorder::onPersona, &r);
    const online::CallbackHandle dropped = client.registerCallResult(78, Recorder::onPersona, &r);
    client.unregister(dropped);
    client.complete(78, online::PersonaStateChange{0, 78});
    client.complete(77, online::PersonaStateChange{0, 77});
    client.complete(77, online::PersonaStateChange{0, 99});
    client.runCallbacks();
    EXPECT_EQ(r.seen, std::vector<int32_t>{77});
}

TEST(OnlineClient, CallResultsPumpedBeforeTheirRegistrationWaitForIt)
{
    online::FakeClient client("english");
    Recorder r;
    client.complete(5, online::PersonaStateChange{0, 5});
    client.runCallbacks();
    EXPECT_TRUE(r.seen.empty());
    client.registerCallResult(5, Recorder::onPersona, &r);
    client.runCallbacks();
    client.runCallbacks();
    EXPECT_EQ(r.seen, std::vector<int32_t>{5});
}

TEST(OnlineFake, ScriptsGroupsFriendsAndRefusals)
{
    online::FakeClient client("english", 1);
    const uint64_t id = online::FakeClient::userIdFor(1);
    EXPECT_EQ(client.user()->getId(), id);
    EXPECT_EQ(id >> 56, 1u);

    client.addFriend(11, online::kRelationshipFriend);
    client.addFriend(12, 1);
    client.addFriend(13, online::kRelationshipFriend);
    EXPECT_EQ(client.friends()->getFriendCount(online::kFriendFlagImmediate), 2);
    EXPECT_EQ(client.friends()->getFriendByIndex(1, online::kFriendFlagImmediate), 13u);
    EXPECT_EQ(client.friends()->getFriendByIndex(2, online::kFriendFlagImmediate), 0u);
    EXPECT_EQ(client.friends()->getRelationship(12), 1);
    EXPECT_EQ(client.friends()->getRelationship(99), online::kRelationshipNone);

    client.refuseStatsRequests(1);
    EXPECT_FALSE(client.userStats()->requestCurrentStats());
    EXPECT_TRUE(client.userStats()->requestCurrentStats());
    client.setIpCountry("JP");
    EXPECT_STREQ(client.utils()->getIpCountry(), "JP");

    client.setGroups(online::FakeClient::GROUP_USER);
    EXPECT_NE(client.user(), nullptr);
    EXPECT_EQ(client.friends(), nullptr);
    EXPECT_EQ(client.userStats(), nullptr);
    client.setRunning(false);
    EXPECT_FALSE(client.init());
}

} // namespace
