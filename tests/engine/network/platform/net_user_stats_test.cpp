#include "engine/network/platform/net_user_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace {

// Writes every event as one line of text.
struct Recorder final : KxNetUserStatsReceiver {
    void onReleased() override { add("released"); }
    void onOpened(uint32_t) override { add("opened"); }
    void onOpenFailed(const KxNetError& e) override { add("open failed", e); }
    void onClosed(uint32_t) override { add("closed"); }
    void onCloseFailed(const KxNetError& e) override { add("close failed", e); }
    void onRead(uint32_t, int32_t user, int32_t number, bool achieved) override
    {
        add("read " + std::to_string(user) + " " + std::to_string(number) + (achieved ? " yes" : " no"));
    }
    void onReadFailed(uint32_t, int32_t, int32_t number, const KxNetError& e) override
    {
        add("read failed " + std::to_string(number), e);
    }
    void onUnlocked(uint32_t, int32_t, int32_t number) override { add("unlocked " + std::to_string(number)); }
    void onUnlockFailed(uint32_t, int32_t, int32_t number, const KxNetError& e) override
    {
        add("unlock failed " + std::to_string(number), e);
    }
    void onListRead(int32_t, int32_t number, bool achieved) override
    {
        add("list read " + std::to_string(number) + (achieved ? " yes" : " no"));
    }
    void onListReadFailed(int32_t, int32_t number, const KxNetError& e) override
    {
        add("list read failed " + std::to_string(number), e);
    }
    void onListReadDone(uint32_t, int32_t user) override { add("list read done " + std::to_string(user)); }
    void onListUnlocked(int32_t, int32_t number) override { add("list unlocked " + std::to_string(number)); }
    void onListUnlockFailed(int32_t, int32_t number, const KxNetError& e) override
    {
        add("list unlock failed " + std::to_string(number), e);
    }
    void onListUnlockDone(uint32_t, int32_t user) override { add("list unlock done " + std::to_string(user)); }

    void add(const std::string& line) { events.push_back(line); }
    void add(const std::string& line, const KxNetError& e)
    {
        char text[32];
        std::snprintf(text, sizeof(text), " %08X/%d", uint32_t(e.mNo), e.mCause);
        events.push_back(line + text);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    std::vector<std::string> events;
};

const char* const kNames[] = {"ACH_ZERO", "ACH_ONE", "ACH_TWO", "ACH_UNKNOWN"};

struct KxNetUserStatsTest : kxtest::NetFixture {
    KxNetUserStatsTest()
    {
        core.getPlatform()->setAchievementNames(4, kNames);
        client.defineAchievement("ACH_ZERO", true);
        client.defineAchievement("ACH_ONE", false);
        client.defineAchievement("ACH_TWO", false);
        stats().setEventReceiver(&recorder);
    }
    ~KxNetUserStatsTest() override { stats().clearEventReceiver(); }
    KxNetUserStats& stats() { return *KxNetUserStats::get(); }
    void statsArrive() { core.getPlatform()->onUserStatsReceived(client.getAppId(), 1); }

    KxNetCore core;
    Recorder recorder;
};

TEST_F(KxNetUserStatsTest, ListsReportEveryNumberThenTheirEnd)
{
    statsArrive();
    const int32_t numbers[] = {0, 1, 3};
    uint32_t sequence = 0;
    stats().readAchievements(&sequence, 0, {3, numbers});
    EXPECT_NE(sequence, 0u);
    stats().update();
    const std::string platformRefused = " 800B0001/2";
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"list read 0 yes", "list read 1 no",
                                                         "list read failed 3" + platformRefused, "list read done 0"}));

    EXPECT_FALSE(core.getPlatform()->isStoreRequested());
    const int32_t unlock[] = {1, 2};
    stats().unlockAchievements(&sequence, 0, {2, unlock});
    stats().update();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"list unlocked 1", "list unlocked 2", "list unlock done 0"}));
    EXPECT_TRUE(client.isAchieved("ACH_ONE"));
    EXPECT_TRUE(client.isAchieved("ACH_TWO"));
    EXPECT_TRUE(core.getPlatform()->isStoreRequested());
}

TEST_F(KxNetUserStatsTest, EmptyUnlockOnlyClosesAndNeedsNoStore)
{
    statsArrive();
    stats().unlockAchievements(nullptr, 0, {0, nullptr});
    // A negative count is an empty list, never a read past the numbers.
    stats().unlockAchievements(nullptr, 0, {-5, nullptr});
    stats().update(); // one task of a kind per pass
    stats().update();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"list unlock done 0", "list unlock done 0"}));
    EXPECT_FALSE(core.getPlatform()->isStoreRequested());
}

TEST_F(KxNetUserStatsTest, RequestsFailAtOnceWithoutStatsOrInterface)
{
    // Single reads and unlocks have no queuing call of their own.
    const uintptr_t read[2] = {0, 1};
    const int32_t numbers[] = {0, 2};
    struct Case {
        bool statsReceived;
        uint32_t groups;
    };
    const Case cases[] = {
        {false, platform::online::FakeClient::GROUP_ALL},
        {true, platform::online::FakeClient::GROUP_ALL & ~platform::online::FakeClient::GROUP_USER_STATS}};
    for (const Case& c : cases) {
        if (c.statsReceived)
            statsArrive();
        client.setGroups(c.groups);
        stats().getQueue().addTask(nullptr, KxNetUserStats::TASK_READ, KxNetTask::FLAG_NEED_ANSWER, 2, read);
        stats().unlockAchievements(nullptr, 0, {2, numbers});
        stats().update();
        EXPECT_EQ(recorder.take(),
                  (std::vector<std::string>{"read failed 1 800B0001/1", "list unlock failed 0 800B0001/1",
                                            "list unlock failed 2 800B0001/1", "list unlock done 0"}));
        EXPECT_FALSE(stats().getQueue().hasTasks());
    }
    EXPECT_FALSE(client.isAchieved("ACH_TWO"));
}

TEST_F(KxNetUserStatsTest, SingleTasksAnswerOnlyWhenAsked)
{
    statsArrive();
    const uintptr_t one[2] = {0, 1};
    stats().getQueue().addTask(nullptr, KxNetUserStats::TASK_UNLOCK, 0, 2, one);
    stats().getQueue().addTask(nullptr, KxNetUserStats::TASK_READ, KxNetTask::FLAG_NEED_ANSWER, 2, one);
    stats().update();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"read 0 1 yes"}));
}

TEST_F(KxNetUserStatsTest, ListReadWaitsForARunningUnlock)
{
    statsArrive();
    const int32_t numbers[] = {1};
    stats().readAchievements(nullptr, 0, {1, numbers});
    stats().unlockAchievements(nullptr, 0, {1, numbers});
    // The unlock, behind the read in the queue, is the one running.
    stats().getQueue().at(1)->setStatus(KxNetTask::STATUS_RUNNING);
    stats().update();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"list unlocked 1", "list unlock done 0"}));
    stats().update();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"list read 1 yes", "list read done 0"}));
}

TEST_F(KxNetUserStatsTest, FailedObjectRefusesEveryKindWithItsFailureReports)
{
    statsArrive();
    stats().setFatal(int32_t(0x800B0042), 7, kNetNoNative);
    const int32_t numbers[] = {0, 1};
    stats().open(nullptr);
    stats().close(nullptr);
    stats().readAchievements(nullptr, 2, {2, numbers});
    stats().update();
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"open failed 800B0042/7", "close failed 800B0042/7",
                                                         "list read failed 0 800B0042/7",
                                                         "list read failed 1 800B0042/7", "list read done 2"}));
    stats().clearFatal();
}

TEST_F(KxNetUserStatsTest, QueueCopiesTheListAndDropsWhenFull)
{
    statsArrive();
    uint32_t sequence = 0;
    {
        std::vector<int32_t> gone = {2};
        stats().unlockAchievements(&sequence, 0, {1, gone.data()});
    }
    EXPECT_NE(sequence, 0u);
    for (int i = 0; i < 7; ++i)
        stats().open(nullptr);
    const int32_t numbers[] = {1};
    stats().readAchievements(&sequence, 0, {1, numbers});
    EXPECT_EQ(sequence, 0u);
    stats().update();
    const std::vector<std::string> events = recorder.take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], "list unlocked 2");
    EXPECT_TRUE(client.isAchieved("ACH_TWO"));
}

TEST_F(KxNetUserStatsTest, StoreAnswersFromThePlatform)
{
    statsArrive();
    const int32_t numbers[] = {1};
    stats().unlockAchievements(nullptr, 0, {1, numbers});
    stats().update();
    const uint32_t stores = client.getStores();
    core.update(); // the glue stores what the unlock changed
    EXPECT_EQ(client.getStores(), stores + 1);
    EXPECT_FALSE(core.getPlatform()->isStoreRequested());
    client.runCallbacks(); // the stored answers are taken without effect
}

} // namespace
