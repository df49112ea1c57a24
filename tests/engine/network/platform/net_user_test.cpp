#include "engine/network/platform/net_user.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_lan_user.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_service_error.h"
#include "engine/network/platform/net_steam_user.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace net = platform::net;
namespace online = platform::online;

namespace {

// Logs every report as text.
struct LogReceiver : KxNetUserReceiver {
    void onUserClosed(KxNetUser*) override { log.push_back("closed"); }
    void onSignInChanged(KxNetUser*, int32_t state) override { log.push_back("signin " + std::to_string(state)); }
    void onFriendsChanged(KxNetUser*, int32_t count) override { log.push_back("friends " + std::to_string(count)); }
    void onStopped(KxNetUser*) override { log.push_back("stopped"); }
    void onStartState(KxNetUser*, int32_t state, int32_t code) override
    {
        log.push_back("state " + std::to_string(state) + " " + std::to_string(code));
    }
    void onUserError(KxNetUser*) override { log.push_back("error"); }
    void onTaskResult(KxNetUser*, uint32_t) override { log.push_back("result"); }
    void onTaskFailure(KxNetUser*, uint32_t, const KxNetError& e) override
    {
        log.push_back("failure " + std::to_string(e.mNo & 0xFFFF));
    }
    void onStartResult(KxNetUser*, uint32_t) override { log.push_back("start"); }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

struct KxNetUserTest : kxtest::NetFixture {
    KxNetUserTest()
    {
        adapters.adapters = {kxtest::ListedAdapters::ethernet(net::ipv4(192, 168, 0, 7), 2)};
        pCore = std::make_unique<KxNetCore>();
    }
    std::unique_ptr<KxNetUser> make(int32_t kind)
    {
        std::unique_ptr<KxNetUser> user(pCore->createUser(0, kind, 0));
        user->setEventReceiver(&receiver);
        return user;
    }
    std::unique_ptr<KxNetCore> pCore;
    LogReceiver receiver;
};

TEST_F(KxNetUserTest, LanUserStartsAndStops)
{
    auto user = make(kNetServiceLan);
    EXPECT_EQ(user->getSignInState(), KxNetUser::SIGNED_IN_LOCAL);
    EXPECT_EQ(user->getUniqueId().getKind(), KxNetUniqueId::KIND_LAN);
    EXPECT_EQ(user->getUniqueId().getU64() >> 32, 0xC0A80007u);
    EXPECT_EQ(pCore->getCurrentTask(), user.get());

    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_PLATFORM);
    EXPECT_NE(sequence, 0u);
    user->update();
    EXPECT_EQ(receiver.log, (Log{"state 2 0", "friends 0", "start"}));
    EXPECT_TRUE(user->isStarted());
    EXPECT_TRUE(user->isStartSucceeded());

    receiver.log.clear();
    user->stop();
    user->update();
    EXPECT_EQ(receiver.log, (Log{"stopped", "result"}));
    EXPECT_FALSE(user->isStarted());
    EXPECT_FALSE(user->isStartSucceeded());
    receiver.log.clear();
    user.reset();
    EXPECT_EQ(receiver.log, Log{"closed"});
    EXPECT_EQ(pCore->getCurrentTask(), nullptr);
}

TEST_F(KxNetUserTest, LanUserReportsALostLink)
{
    auto user = make(kNetServiceLan);
    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_LOCAL);
    user->update();
    adapters.adapters[0].up = false;
    advance(10001);
    pCore->update();
    receiver.log.clear();
    user->update();
    EXPECT_EQ(receiver.log, Log{"error"});
    KxNetError error;
    user->getFatal(&error);
    EXPECT_EQ(error.mNo, kNetUserLanUnavailable);
    KxNetError shown;
    EXPECT_EQ(KxNetServiceError::get()->peek(&shown, nullptr), 3);
    EXPECT_EQ(shown.mNo, kNetUserLanUnavailable);
}

TEST_F(KxNetUserTest, LanStartWithoutLinkCarriesTheUnavailableCode)
{
    adapters.adapters[0].up = false;
    pCore.reset();
    pCore = std::make_unique<KxNetCore>(); // reads the adapters again
    auto user = make(kNetServiceLan);
    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_LOCAL);
    user->update();
    EXPECT_EQ(receiver.log, (Log{"state 1 130", "start"}));
    EXPECT_FALSE(user->isStartSucceeded());
}

TEST_F(KxNetUserTest, SteamUserStartsWithIdFriendsAndRegion)
{
    client.addFriend(online::FakeClient::userIdFor(1), online::kRelationshipFriend);
    client.addFriend(online::FakeClient::userIdFor(2), 1);
    client.addFriend(online::FakeClient::userIdFor(3), online::kRelationshipFriend);
    client.setIpCountry("JP");
    auto user = make(kNetServicePlatform);
    EXPECT_EQ(user->getSignInState(), KxNetUser::SIGNED_IN_PLATFORM);
    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_PLATFORM);
    user->update();
    EXPECT_EQ(receiver.log, (Log{"friends 2", "start"}));
    EXPECT_EQ(user->getRegion(), 53);
    EXPECT_EQ(user->getUniqueId().getKind(), KxNetUniqueId::KIND_PLATFORM_USER);
    EXPECT_EQ(user->getUniqueId().getU64(), online::FakeClient::userIdFor(0));
    EXPECT_EQ(user->getServerTime(), 1700000000u);

    // Friends are asked by platform id; kind-15 ids name them.
    KxNetUniqueId friendId, stranger;
    const uint64_t friendBig = __builtin_bswap64(online::FakeClient::userIdFor(3));
    const uint64_t strangerBig = __builtin_bswap64(online::FakeClient::userIdFor(2));
    friendId.set(KxNetUniqueId::KIND_PLATFORM_USER, &friendBig, 8);
    stranger.set(KxNetUniqueId::KIND_PLATFORM_USER, &strangerBig, 8);
    EXPECT_TRUE(user->getFriends().contains(&friendId));
    EXPECT_TRUE(KxNetUniqueId::isPlatformFriend(&friendId));
    EXPECT_FALSE(KxNetUniqueId::isPlatformFriend(&stranger));
    EXPECT_FALSE(KxNetUniqueId::isPlatformFriend(nullptr));

    // A relationship change rebuilds the list on the next update.
    client.addFriend(online::FakeClient::userIdFor(4), online::kRelationshipFriend);
    client.post(online::kCallbackPersonaStateChange, online::PersonaStateChange{0, 0x200});
    client.runCallbacks();
    receiver.log.clear();
    user->update();
    EXPECT_EQ(receiver.log, Log{"friends 3"});

    // Signing out is reported, then recorded as an error for a started service.
    client.setLoggedOn(false);
    receiver.log.clear();
    user->update();
    EXPECT_EQ(receiver.log, (Log{"signin 0", "error"}));
}

TEST_F(KxNetUserTest, SteamUserFailures)
{
    // A start above the sign-in state fails.
    client.setLoggedOn(false);
    auto user = make(kNetServicePlatform);
    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_PLATFORM);
    user->update();
    EXPECT_EQ(receiver.log, Log{"failure 131"});
    EXPECT_FALSE(user->isStartSucceeded());

    // The client stops running: recorded and reported on the next update.
    receiver.log.clear();
    client.setRunning(false);
    user->update();
    EXPECT_EQ(receiver.log, Log{"error"});
    KxNetError error;
    user->getFatal(&error);
    EXPECT_EQ(error.mNo, kNetUserSignInLost);
}

TEST_F(KxNetUserTest, EachLocalUserAsksItsOwnClient)
{
    online::FakeClient second("english", 1);
    online::setClient(1, &second);
    client.setLoggedOn(false); // user 0's client: signed out
    std::unique_ptr<KxNetUser> user(pCore->createUser(1, kNetServicePlatform, 0));
    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_PLATFORM);
    user->update();
    EXPECT_TRUE(user->isStartSucceeded());
    EXPECT_EQ(user->getUniqueId().getU64(), online::FakeClient::userIdFor(1));
    user.reset();
    online::setClient(1, nullptr);

    // No client for an index past the last: signed out.
    std::unique_ptr<KxNetUser> none(pCore->createUser(4, kNetServicePlatform, 0));
    EXPECT_EQ(none->getSignInState(), KxNetUser::SIGNED_OUT);
}

TEST_F(KxNetUserTest, AStartAfterAnErrorIsRefusedAndReported)
{
    auto user = make(kNetServiceLan);
    user->setFatal(int32_t(0x80000077), 0, kNetNoNative);
    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_LOCAL);
    user->update();
    EXPECT_EQ(receiver.log, Log{"failure 119"});
    EXPECT_FALSE(user->getQueue().hasTasks());
}

TEST_F(KxNetUserTest, ClosingWithTasksPumpsUntilTheyEnd)
{
    auto user = make(kNetServiceLan);
    uint32_t sequence = 0;
    user->start(&sequence, KxNetUser::SIGNED_IN_LOCAL);
    const int before = sleeps;
    user.reset(); // start pending, then a stop for the started service
    EXPECT_EQ(sleeps - before, 2);
    EXPECT_EQ(receiver.log.back(), "closed");
}

TEST(KxNetSteamUserRegion, CountryTable)
{
    struct Case {
        const char* country;
        int32_t region;
    };
    const Case cases[] = {{"JP", 53},  {"US", 102}, {"GB", 35}, {"MT", 110}, {"CY", 111}, {"TH", 96},
                          {"ZA", 108}, {"AE", 2},   {"XX", 1},  {"J", 1},    {"", 1},     {nullptr, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(KxNetSteamUser::regionOf(c.country), c.region) << (c.country ? c.country : "null");
}

} // namespace
