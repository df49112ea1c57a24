// The platform client's callbacks and call results (lobby created and
// entered, lists, member changes, session requests, ticket answers) run on
// a second thread while the main thread steps a hosting and a joining
// lobby session and their links.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/engine/network/platform/net_lobby_mesh.h"

namespace {

struct SteamSessionConcurrency : kxtest::LobbyMesh {
    // Steps with a little real time per pass so the pump thread runs.
    template <class F>
    bool run(F done)
    {
        for (int i = 0; i < 20000; ++i) {
            if (done())
                return true;
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return done();
    }
};

TEST_F(SteamSessionConcurrency, CallbacksPumpedBesideTwoSessions)
{
    pumpClients = false;
    kxtest::LobbyNode& h = add(1);
    kxtest::LobbyNode& j = add(2);
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop.load(std::memory_order_acquire)) {
            h.client.runCallbacks();
            j.client.runCallbacks();
            std::this_thread::yield();
        }
    });
    // Stops the pump however the test ends.
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            stop.store(true, std::memory_order_release);
            thread.join();
        }
    } join{stop, pump};
    SearchKeyList keys;
    BinaryBlock binary;
    const uintptr_t hostArgs[] = {reinterpret_cast<uintptr_t>(&keys), reinterpret_cast<uintptr_t>(&binary), 4, 0};
    const uint32_t hosted = h.session->requestTask(KxNetSession::TASK_HOST, 4, hostArgs);
    EXPECT_TRUE(run([&] { return h.reportOf(hosted).slot != 0; }));
    SearchFilterList filter;
    const uintptr_t searchArgs[] = {reinterpret_cast<uintptr_t>(&filter), 8, KxNetSteamSession::kSearchProbe};
    const uint32_t searched = j.session->requestTask(KxNetSession::TASK_SEARCH, 3, searchArgs);
    EXPECT_TRUE(run([&] { return j.reportOf(searched).slot != 0; }));
    KxNetLobbyResult result;
    ASSERT_EQ(j.session->getSearchResults(&result, 1), 1);
    const uintptr_t joinArgs[] = {reinterpret_cast<uintptr_t>(&result.mInfo)};
    const uint32_t joined = j.session->requestTask(KxNetSession::TASK_JOIN, 1, joinArgs);
    EXPECT_TRUE(run([&] { return j.reportOf(joined).slot != 0; }));
    EXPECT_EQ(j.reportOf(joined).error, 0);
    EXPECT_TRUE(run([&] { return h.session->getMember(1).mValidated && j.session->getMember(0).mValidated; }));
    const uint32_t left = j.session->requestTask(KxNetSession::TASK_LEAVE, 0, nullptr);
    EXPECT_TRUE(run([&] { return j.reportOf(left).slot != 0 && h.session->getMembers(nullptr) == 1; }));
}

} // namespace
