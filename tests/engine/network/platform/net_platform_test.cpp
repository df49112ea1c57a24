#include "engine/network/platform/net_platform.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "engine/network/platform/net_core.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace net = platform::net;
namespace online = platform::online;

namespace {

struct KxNetPlatformTest : kxtest::NetFixture {
    // The glue of a core started on the listed adapters.
    KxNetPlatform& start()
    {
        core = std::make_unique<KxNetCore>();
        EXPECT_NE(core->getPlatform(), nullptr);
        return *core->getPlatform();
    }
    static uint64_t processId() { return uint32_t(::getpid()); }
    static uint64_t idOf(KxNetPlatform& glue)
    {
        uint8_t bytes[8];
        glue.getLocalNetworkId(bytes);
        uint64_t v = 0;
        for (uint8_t b : bytes)
            v = v << 8 | b;
        return v;
    }
    std::unique_ptr<KxNetCore> core;
};

TEST_F(KxNetPlatformTest, OnlyLoopbackMeansNoAddressAndLinkDown)
{
    net::Adapter loop = kxtest::ListedAdapters::ethernet(net::ipv4(127, 0, 0, 1), 1);
    loop.loopback = true;
    adapters.adapters = {loop};
    KxNetPlatform& glue = start();
    EXPECT_FALSE(glue.hasAddress());
    EXPECT_FALSE(glue.isLinkUp());
    EXPECT_EQ(glue.getAddressCount(), 0u);
    EXPECT_EQ(idOf(glue), processId()); // address part 0
}

TEST_F(KxNetPlatformTest, StoresTheFirstSixteenEligibleAddresses)
{
    net::Adapter noHardware = kxtest::ListedAdapters::ethernet(net::ipv4(10, 9, 9, 9), 40);
    noHardware.hardwareLength = 0;
    adapters.adapters.push_back(noHardware);
    for (uint8_t i = 0; i < 17; ++i)
        adapters.adapters.push_back(kxtest::ListedAdapters::ethernet(net::ipv4(192, 168, 1, uint8_t(10 + i)), 2 + i));
    KxNetPlatform& glue = start();
    EXPECT_EQ(glue.getAddressCount(), 16u);
    EXPECT_EQ(glue.getMacAddressCount(), 16u);
    uint32_t ip = 0;
    EXPECT_TRUE(glue.getAddress(0, &ip));
    EXPECT_EQ(ip, net::ipv4(192, 168, 1, 10));
    EXPECT_TRUE(glue.getAddress(15, &ip));
    EXPECT_EQ(ip, net::ipv4(192, 168, 1, 25));
    EXPECT_FALSE(glue.getAddress(16, &ip));
    uint8_t mac[8];
    EXPECT_TRUE(glue.getMacAddress(0, mac));
    EXPECT_EQ(mac[0], 0x12);
    EXPECT_EQ(mac[6], 0); // zero-padded to 8
    EXPECT_TRUE(glue.hasAddress());
    EXPECT_TRUE(glue.isLinkUp());
    // 192.168.1.10 as a number, then the process id.
    EXPECT_EQ(idOf(glue), (uint64_t(0xC0A8010A) << 32) | processId());

    // Another adapter: its link is read, and the id follows it.
    adapters.adapters[3].up = false;
    const int checks = adapters.linkChecks;
    glue.selectAdapter(0);
    EXPECT_EQ(adapters.linkChecks, checks); // same index: no refresh
    glue.selectAdapter(2);
    EXPECT_EQ(adapters.linkChecks, checks + 1);
    EXPECT_FALSE(glue.isLinkUp());
    EXPECT_EQ(idOf(glue) >> 32, 0xC0A8010Cu);
}

TEST_F(KxNetPlatformTest, AdapterOverrideStandsInWithItsLinkUp)
{
    adapters.adapters = {kxtest::ListedAdapters::ethernet(net::ipv4(192, 168, 1, 2), 3, false)};
    const net::Settings saved = net::settings();
    net::Settings s = saved;
    s.adapterOverride = net::ipv4(127, 0, 0, 1);
    s.ports[0] = 12345;
    net::setSettings(s);
    KxNetPlatform& glue = start();
    net::setSettings(saved);
    EXPECT_EQ(glue.getAddressCount(), 1u);
    EXPECT_TRUE(glue.isLinkUp());
    EXPECT_EQ(idOf(glue) >> 32, 0x7F000001u);
    EXPECT_EQ(glue.getPortSetting(0), 12345);
    EXPECT_EQ(glue.getPortSetting(4), 0);
    EXPECT_EQ(glue.getPortSetting(-1), 0);
}

TEST_F(KxNetPlatformTest, LinkCheckEveryTenSeconds)
{
    adapters.adapters = {kxtest::ListedAdapters::ethernet(net::ipv4(192, 168, 1, 2), 3)};
    KxNetPlatform& glue = start();
    const int atStart = adapters.linkChecks;
    adapters.adapters[0].up = false;
    advance(30000);
    core->update();
    advance(0);
    core->update();
    EXPECT_EQ(adapters.linkChecks - atStart, 1); // 30 s apart: one check, not three
    EXPECT_FALSE(glue.isLinkUp());
    advance(10000);
    core->update();
    EXPECT_EQ(adapters.linkChecks - atStart, 1); // exactly 10 s: not yet
    adapters.unreadable = true;
    adapters.adapters[0].up = true;
    advance(1);
    core->update();
    EXPECT_EQ(adapters.linkChecks - atStart, 2);
    EXPECT_FALSE(glue.isLinkUp()); // unreadable: unchanged
}

TEST_F(KxNetPlatformTest, EnumerationFailureGivesNoAddresses)
{
    adapters.failList = true;
    KxNetPlatform& glue = start();
    EXPECT_FALSE(glue.hasAddress());
    EXPECT_FALSE(glue.isLinkUp());
}

TEST_F(KxNetPlatformTest, JoinRequests)
{
    KxNetPlatform& glue = start();
    const uint64_t lobby = (1ull << 56) | (1ull << 52) | 77; // a valid individual id
    // The lobby-data request is refused: the record is ready at once, empty.
    client.refuseLobbyData(1);
    client.post(online::kCallbackLobbyJoinRequested, online::LobbyJoinRequested{lobby, 5});
    EXPECT_FALSE(glue.isJoinPending()); // only the pump delivers
    client.runCallbacks();
    EXPECT_TRUE(glue.isJoinPending());
    LobbyInfo record;
    record.mLobbyId = 9;
    record.mOwnerId = 9;
    record.mMemberLimit = 9;
    record.mBinary.mSize = 9;
    record.mBinary.mData[255] = 9;
    EXPECT_TRUE(glue.takeLobbyRecord(&record));
    EXPECT_EQ(record.mLobbyId, 0u);
    EXPECT_EQ(record.mOwnerId, 0u);
    EXPECT_EQ(record.mMemberLimit, 0);
    EXPECT_EQ(record.mBinary.mSize, 0);
    EXPECT_EQ(record.mBinary.mData[255], 0);
    EXPECT_FALSE(glue.takeLobbyRecord(&record));
    EXPECT_TRUE(glue.takeJoinRequest());
    EXPECT_FALSE(glue.takeJoinRequest());

    // Accepted: ready only when the data of that lobby arrives.
    core->joinLobby(lobby);
    EXPECT_EQ(client.getLobbyDataRequests().back(), lobby);
    client.post(online::kCallbackLobbyDataUpdate, online::LobbyDataUpdate{lobby + 1, 0, true});
    client.runCallbacks();
    EXPECT_FALSE(glue.takeLobbyRecord(nullptr)); // another lobby changes nothing
    client.post(online::kCallbackLobbyDataUpdate, online::LobbyDataUpdate{lobby, 0, true});
    client.runCallbacks();
    EXPECT_FALSE(glue.getRecordReadResult()); // no lobby data reader yet
    EXPECT_TRUE(glue.takeLobbyRecord(nullptr));

    // An id that is not a platform id is never taken.
    glue.onJoinRequested(5, 0);
    EXPECT_FALSE(glue.takeJoinRequest());
}

TEST_F(KxNetPlatformTest, StatsRequestsRetryAndStoresWaitForSuccess)
{
    KxNetPlatform& glue = start();
    client.refuseStatsRequests(1);
    core->update();
    EXPECT_FALSE(glue.isCurrentStatsRequested());
    core->update();
    EXPECT_TRUE(glue.isCurrentStatsRequested());
    core->update();
    EXPECT_EQ(client.getStatsRequests(), 2u);

    client.refuseStores(1);
    glue.requestStore();
    core->update();
    EXPECT_TRUE(glue.isStoreRequested());
    core->update();
    EXPECT_FALSE(glue.isStoreRequested());
    EXPECT_EQ(client.getStores(), 2u);

    // Stats received only for this application and a success result.
    client.post(online::kCallbackUserStatsReceived, online::UserStatsReceived{999, 1, 0});
    client.post(online::kCallbackUserStatsReceived, online::UserStatsReceived{480, 2, 0});
    client.runCallbacks();
    EXPECT_FALSE(glue.isStatsReceived());
    client.post(online::kCallbackUserStatsReceived, online::UserStatsReceived{480, 1, 0});
    client.runCallbacks();
    EXPECT_TRUE(glue.isStatsReceived());

    // Relationship changes count; other persona changes do not.
    client.post(online::kCallbackPersonaStateChange, online::PersonaStateChange{1, 0x200});
    client.post(online::kCallbackPersonaStateChange, online::PersonaStateChange{1, 0x201});
    client.runCallbacks();
    EXPECT_EQ(glue.getFriendListCounter(), 1u);

    // Without a running client nothing is asked.
    client.setRunning(false);
    glue.requestStore();
    core->update();
    EXPECT_EQ(client.getStores(), 2u);
}

TEST_F(KxNetPlatformTest, Naming)
{
    KxNetPlatform& glue = start();
    char name[16];
    glue.setAchievementNaming(1, 0, "ACH_%02d");
    EXPECT_TRUE(glue.getAchievementName(0, name, sizeof(name)));
    EXPECT_STREQ(name, "ACH_01");
    EXPECT_TRUE(glue.getAchievementName(0, name, 4));
    EXPECT_STREQ(name, "ACH");

    static const char* const kNames[44] = {"ACH_FIRST", "ACH_SECOND"};
    glue.setAchievementNaming(0, 0, nullptr);
    glue.setAchievementNames(44, kNames);
    EXPECT_TRUE(glue.getAchievementName(1, name, sizeof(name)));
    EXPECT_STREQ(name, "ACH_SECOND");
    EXPECT_FALSE(glue.getAchievementName(44, name, sizeof(name)));
    EXPECT_FALSE(glue.getAchievementName(-1, name, sizeof(name)));
    EXPECT_FALSE(glue.getAchievementName(0, nullptr, 8));
    EXPECT_FALSE(glue.getAchievementName(0, name, 0));

    glue.setLeaderboardNaming(0, "SteamLeaderBoard%d", nullptr);
    EXPECT_TRUE(glue.getLeaderboardName(3, name, sizeof(name)));
    EXPECT_STREQ(name, "SteamLeaderBoar");
    glue.setLeaderboardNaming(0, nullptr, nullptr);
    EXPECT_FALSE(glue.getLeaderboardName(0, name, sizeof(name)));

    const uint8_t title[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    glue.setTitleHash(title);
    uint32_t h = 0;
    for (uint8_t b : title)
        h = h * 37 + b;
    EXPECT_EQ(glue.getTitleHash(), h);

    uint64_t now = 0;
    EXPECT_FALSE(glue.getPlatformTime(&now)); // no base time: local time
    EXPECT_GT(now, 1600000000u);
}

TEST(KxNetPlatformId, ValidityRule)
{
    const auto id = [](uint64_t universe, uint64_t type, uint64_t instance, uint64_t account) {
        return universe << 56 | type << 52 | instance << 32 | account;
    };
    struct Case {
        uint64_t id;
        bool valid;
    };
    const Case cases[] = {
        {id(1, 1, 1, 5), true},   {id(1, 1, 4, 5), true},  {id(1, 1, 5, 5), false}, {id(1, 1, 1, 0), false},
        {id(0, 1, 1, 5), false},  {id(5, 1, 1, 5), false}, {id(4, 1, 0, 5), true},  {id(1, 0, 0, 5), false},
        {id(1, 11, 0, 5), false}, {id(1, 7, 0, 5), true},  {id(1, 7, 1, 5), false}, {id(1, 7, 0, 0), false},
        {id(1, 3, 9, 5), true},   {id(1, 3, 9, 0), false}, {id(1, 10, 9, 0), true}, {0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxNetPlatform::isValidPlatformId(c.id), c.valid) << std::hex << c.id;
}

} // namespace
