#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_ranking.h"
#include "engine/network/platform/net_user.h"
#include "engine/network/platform/net_user_stats.h"
#include "engine/network/session/net_achievement.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace {

using platform::online::FakeClient;

struct Count final : KxNetRankingListener {
    void onDownloadDone(uint32_t, const KxNetRanking& r) override
    {
        entries += r.getScoreList().mCount;
        ++done;
    }
    int entries = 0;
    int done = 0;
};

struct Reads final : nNetwork::nAchievement::Client {
    void onListReadDone(uint32_t, int32_t) override { ++done; }
    int done = 0;
};

// Call results and callbacks are pumped on a second thread (the platform's
// user-interface thread) while the main thread steps the ranking and the
// achievements.
struct RankingConcurrency : kxtest::NetFixture {};

TEST_F(RankingConcurrency, ResultsPumpedElsewhereWhileStepsRun)
{
    RankingConcurrency& setup = *this;
    FakeClient::clearLeaderboards();
    FakeClient::setLeaderboardEntries(
        "Board0", {{FakeClient::userIdFor(7), 5, {0x30, 0, 9}, 0}, {FakeClient::userIdFor(8), 6, {}, 0}});
    static const char* const kNames[] = {"A0"};
    setup.client.defineAchievement("A0", true);
    KxNetCore core;
    core.getPlatform()->setLeaderboardNaming(0, "Board%d", nullptr);
    core.getPlatform()->setAchievementNames(1, kNames);
    std::unique_ptr<KxNetUser> user(core.createUser(0, kNetServicePlatform, 0));
    std::unique_ptr<KxNetRanking> ranking(core.createRanking(user.get()));
    Count count;
    ranking->setListener(&count);
    nNetwork::nAchievement::Object achievements;
    Reads reads;
    achievements.addClient(&reads);

    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop.load(std::memory_order_acquire))
            setup.client.runCallbacks();
    });
    setup.client.post(platform::online::kCallbackUserStatsReceived,
                      platform::online::UserStatsReceived{setup.client.getAppId(), 1, setup.client.getId()});
    const int32_t numbers[] = {0};
    constexpr int kRounds = 20;
    int asked = 0;
    for (int i = 0; i < 200000 && (count.done < kRounds || reads.done < kRounds); ++i) {
        if (!ranking->getQueue().hasTasks() && asked < kRounds) {
            ranking->downloadRange(nullptr, 0, 1, 10);
            ++asked;
        }
        if (core.getPlatform()->isStatsReceived() && reads.done < kRounds)
            achievements.readAchievements(0, {1, numbers});
        ranking->update();
        KxNetUserStats::get()->update();
        std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    pump.join();
    EXPECT_EQ(count.done, kRounds);
    EXPECT_EQ(count.entries, 2 * kRounds);
    EXPECT_EQ(reads.done, kRounds);
    ranking->clearListener();
    ranking.reset();
    FakeClient::clearLeaderboards();
}

} // namespace
