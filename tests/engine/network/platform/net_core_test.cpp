#include "engine/network/platform/net_core.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/network/platform/net_peer_link.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_service_error.h"
#include "engine/network/platform/net_session.h"
#include "engine/network/platform/net_socket.h"
#include "engine/network/platform/net_storage.h"
#include "engine/network/platform/net_user.h"
#include "engine/network/platform/net_user_stats.h"
#include "tests/engine/network/platform/net_fixture.h"
#include "tests/platform/net/loopback_guard.h"

namespace net = platform::net;

namespace {

struct KxNetCoreTest : kxtest::NetFixture {
    ~KxNetCoreTest() override { net::clearStartUpInjection(); }
};

TEST_F(KxNetCoreTest, PublishesItsPartsWhileAlive)
{
    {
        KxNetCore core;
        EXPECT_EQ(KxNetCore::get(), &core);
        EXPECT_NE(KxNetPlatform::get(), nullptr);
        EXPECT_NE(KxNetServiceError::get(), nullptr);
        EXPECT_NE(KxNetUserStats::get(), nullptr);
        const uint64_t before = KxNetClock::instance().now();
        milliseconds += 250;
        core.update();
        EXPECT_EQ(KxNetClock::instance().now() - before, 250u);
    }
    EXPECT_EQ(KxNetCore::get(), nullptr);
    EXPECT_EQ(KxNetPlatform::get(), nullptr);
    EXPECT_EQ(KxNetServiceError::get(), nullptr);
    EXPECT_EQ(KxNetUserStats::get(), nullptr);
}

TEST_F(KxNetCoreTest, NoGlueWithoutSocketVersionTwoTwo)
{
    struct Case {
        int32_t result;
        uint16_t version;
    };
    const Case cases[] = {{net::kErrNotInitialised, 0}, {0, 0x0101}};
    for (const Case& c : cases) {
        net::injectStartUp(c.result, c.version);
        KxNetCore core;
        EXPECT_EQ(core.getPlatform(), nullptr);
        core.update(); // nothing to do without glue
        core.joinLobby(5);
        EXPECT_FALSE(core.isFatal());
        // Services still build; they find no glue.
        std::unique_ptr<KxNetUser> user(core.createUser(0, kNetServiceLan, 0));
        EXPECT_NE(user, nullptr);
    }
}

TEST_F(KxNetCoreTest, SettingsReachTheGlue)
{
    KxNetCoreSettings settings;
    settings.mWindowHandle = 42;
    settings.mTitleId[0] = 3;
    settings.mAchievementBase = 1;
    settings.mpAchievementFormat = "ACH_%d";
    settings.mpLeaderboardFormat = "SteamLeaderBoard%d";
    KxNetCore core(&settings);
    char name[32];
    ASSERT_NE(core.getPlatform(), nullptr);
    EXPECT_TRUE(core.getPlatform()->getAchievementName(0, name, sizeof(name)));
    EXPECT_STREQ(name, "ACH_1");
    EXPECT_TRUE(core.getPlatform()->getLeaderboardName(2, name, sizeof(name)));
    EXPECT_STREQ(name, "SteamLeaderBoard2");
    EXPECT_EQ(core.getPlatform()->getTitleHash(), 3u * 37 * 37 * 37 * 37 * 37 * 37 * 37);
}

TEST_F(KxNetCoreTest, FactoriesByKind)
{
    KxNetCore core;
    // A session binds its public port: one of the system's choice.
    core.getPlatform()->setPortSetting(0, probeFreePort());
    struct Case {
        int32_t kind;
        bool user;
    };
    for (const Case& c : {Case{kNetServiceLan, true}, Case{kNetServicePlatform, true}, Case{7, false}}) {
        std::unique_ptr<KxNetUser> user(core.createUser(0, c.kind, 0));
        EXPECT_EQ(user != nullptr, c.user) << c.kind;
        std::unique_ptr<KxNetPeerLink> link(core.createPeerLink(&core, c.kind));
        EXPECT_EQ(link != nullptr, c.user) << c.kind;
        std::unique_ptr<KxNetSession> session(core.createSession(&core, c.kind));
        EXPECT_EQ(session != nullptr, c.user) << c.kind;
        // Local title storage (bits 1 and 3) for both kinds; nothing without bit 1.
        std::unique_ptr<KxNetStorage> storage(core.createStorage(user.get(), c.kind, 0xA));
        EXPECT_EQ(storage != nullptr, c.user) << c.kind;
        EXPECT_EQ(core.createStorage(user.get(), c.kind, 0x18), nullptr);
    }
    std::unique_ptr<KxNetSocket> socket(
        core.createSocket(KxNetCore::kAddressFamilyIpv4, KxNetSocket::KIND_DATAGRAM, 0));
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->getKind(), KxNetSocket::KIND_DATAGRAM);
    EXPECT_EQ(core.createSocket(23, KxNetSocket::KIND_DATAGRAM, 0), nullptr);
}

TEST_F(KxNetCoreTest, GlueErrorsBecomeTheCoresOnUpdate)
{
    KxNetCore core;
    core.getPlatform()->setFatal(int32_t(0x80000099), 1, 2);
    EXPECT_FALSE(core.isFatal());
    core.update();
    KxNetError error;
    core.getFatal(&error);
    EXPECT_EQ(error.mNo, int32_t(0x80000099));
    core.clearFatalAll();
    EXPECT_FALSE(core.isFatal());
    EXPECT_FALSE(core.getPlatform()->isFatal());
}

} // namespace
