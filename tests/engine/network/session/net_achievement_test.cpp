#include "engine/network/session/net_achievement.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace {

using nNetwork::nAchievement::Object;

// Counts what a client hears, by slot.
struct CountingClient final : nNetwork::nAchievement::Client {
    void onOpen(uint32_t, const KxNetError* e) override { ++(e ? openFailed : opened); }
    void onListRead(int32_t, int32_t number, bool achieved, const KxNetError* e) override
    {
        if (!e)
            read.push_back(achieved ? number : -number - 1);
    }
    void onListReadDone(uint32_t, int32_t) override { ++readDone; }
    void onListUnlock(int32_t, int32_t, const KxNetError*) override { ++unlocked; }
    void onListUnlockDone(uint32_t, int32_t) override { ++unlockDone; }

    int opened = 0;
    int openFailed = 0;
    std::vector<int32_t> read; // achieved as the number, else -number - 1
    int readDone = 0;
    int unlocked = 0;
    int unlockDone = 0;
};

const char* const kNames[] = {"A0", "A1", "A2"};
const int32_t kNumbers[] = {0, 1, 2};

struct AchievementObjectTest : kxtest::NetFixture {
    AchievementObjectTest()
    {
        core.getPlatform()->setAchievementNames(3, kNames);
        core.getPlatform()->onUserStatsReceived(client.getAppId(), 1);
        client.defineAchievement("A0", false);
        client.defineAchievement("A1", true);
        client.defineAchievement("A2", false);
    }
    void step() { KxNetUserStats::get()->update(); }

    KxNetCore core;
};

TEST_F(AchievementObjectTest, RequestsWaitForTheOpenAndForEachOther)
{
    Object object;
    CountingClient a;
    CountingClient b;
    ASSERT_TRUE(object.addClient(&a));
    ASSERT_TRUE(object.addClient(&b));
    // Before any completion nothing may be queued.
    EXPECT_FALSE(object.readAchievements(0, {3, kNumbers}));
    step();
    EXPECT_EQ(a.opened, 1);
    EXPECT_TRUE(object.isReady());

    EXPECT_TRUE(object.readAchievements(0, {3, kNumbers}));
    EXPECT_FALSE(object.readAchievements(0, {3, kNumbers}));
    EXPECT_FALSE(object.unlockAchievements(0, {1, kNumbers}));
    step();
    for (const CountingClient* c : {&a, &b}) {
        EXPECT_EQ(c->read, (std::vector<int32_t>{-1, 1, -3}));
        EXPECT_EQ(c->readDone, 1);
    }
    EXPECT_TRUE(object.unlockAchievements(0, {1, kNumbers}));
    step();
    EXPECT_EQ(a.unlocked, 1);
    EXPECT_EQ(a.unlockDone, 1);
    EXPECT_TRUE(client.isAchieved("A0"));
}

TEST_F(AchievementObjectTest, SeventeenthClientIsRefused)
{
    Object object;
    CountingClient clients[Object::kClients + 1];
    for (int i = 0; i < Object::kClients; ++i)
        EXPECT_TRUE(object.addClient(&clients[i]));
    EXPECT_FALSE(object.addClient(&clients[Object::kClients]));
    object.removeClient(&clients[3]);
    EXPECT_TRUE(object.addClient(&clients[Object::kClients]));
}

TEST_F(AchievementObjectTest, FullQueueLeavesTheObjectReady)
{
    Object object;
    step();
    ASSERT_TRUE(object.isReady());
    for (int i = 0; i < KxNetTaskQueue::kSlots; ++i)
        KxNetUserStats::get()->close(nullptr);
    EXPECT_FALSE(object.readAchievements(0, {3, kNumbers}));
    EXPECT_TRUE(object.isReady());
    step();
    EXPECT_TRUE(object.readAchievements(0, {3, kNumbers}));
}

TEST_F(AchievementObjectTest, FailedOpenLeavesItUnready)
{
    KxNetUserStats::get()->setFatal(int32_t(0x800B0006), 0, kNetNoNative);
    Object object;
    CountingClient a;
    object.addClient(&a);
    step();
    EXPECT_EQ(a.openFailed, 1);
    EXPECT_FALSE(object.isReady());
    EXPECT_FALSE(object.readAchievements(0, {1, kNumbers}));
    KxNetUserStats::get()->clearFatal();
}

TEST_F(AchievementObjectTest, ReleasedReceiverHearsNothingMore)
{
    CountingClient a;
    {
        Object object;
        object.addClient(&a);
    }
    step(); // the open completes after the object left
    EXPECT_EQ(a.opened, 0);
}

} // namespace
