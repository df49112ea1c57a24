// The platform's callbacks run on the user-interface thread while the main
// thread steps the network core and reads what they wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/network/platform/net_core.h"
#include "engine/network/platform/net_lan_user.h"
#include "engine/network/platform/net_platform.h"
#include "engine/network/platform/net_service_error.h"
#include "tests/engine/network/platform/net_fixture.h"

namespace online = platform::online;

namespace {

struct NetPlatformConcurrency : kxtest::NetFixture {};

TEST_F(NetPlatformConcurrency, CallbacksPumpedBesideTheCoreStep)
{
    KxNetCore core;
    KxNetPlatform& glue = *core.getPlatform();
    const uint64_t lobby = (1ull << 56) | (1ull << 52) | 1234;
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int i = 0; i < kRounds; ++i) {
            client.post(online::kCallbackPersonaStateChange, online::PersonaStateChange{1, 0x200});
            client.post(online::kCallbackUserStatsReceived, online::UserStatsReceived{480, 1, 0});
            client.post(online::kCallbackLobbyJoinRequested, online::LobbyJoinRequested{lobby, 2});
            client.post(online::kCallbackLobbyDataUpdate, online::LobbyDataUpdate{lobby, 0, true});
            client.runCallbacks();
        }
        done.store(true);
    });
    int joins = 0;
    while (!done.load()) {
        core.update();
        joins += glue.takeJoinRequest();
        LobbyInfo record;
        glue.takeLobbyRecord(&record);
        glue.getFriendListCounter();
    }
    ui.join();
    core.update();
    joins += glue.takeJoinRequest();
    EXPECT_GE(joins, 1);
    EXPECT_EQ(glue.getFriendListCounter(), uint32_t(kRounds));
    EXPECT_TRUE(glue.isStatsReceived());
}

TEST_F(NetPlatformConcurrency, ServiceErrorPostsFromManyThreads)
{
    KxNetServiceError queue;
    const void* anonymous = reinterpret_cast<const void*>(KxNetServiceError::kAnonymousSource);
    std::thread posters[4];
    for (int t = 0; t < 4; ++t) {
        posters[t] = std::thread([&, t] {
            for (int i = 0; i < 500; ++i) {
                const KxNetError error{int32_t(0x80000000u | uint32_t(i)), t, 0};
                queue.post(1 + (i % 3), &error, anonymous);
            }
        });
    }
    int shown = 0;
    for (int i = 0; i < 500; ++i) {
        KxNetError error;
        if (queue.peek(&error, nullptr) != 0) {
            ++shown;
            queue.pop();
        }
    }
    for (std::thread& t : posters)
        t.join();
    while (queue.hasError()) {
        queue.pop();
        ++shown;
    }
    EXPECT_GE(shown, 1);
}

} // namespace
