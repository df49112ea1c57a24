// HTTP completions are delivered on the pumping (user-interface) thread
// while the owner polls the client on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/network/http/http_client.h"
#include "tests/engine/network/http/http_test_server.h"
#include "tests/platform/net/loopback_guard.h"

namespace {

struct CountingListener : cHttpClient::Listener {
    void onResponse(const cHttpClient::Info*) override { responses.fetch_add(1); }
    void onData(const uint8_t*, uint32_t) override {}
    void onError(int32_t) override { errors.fetch_add(1); }
    std::atomic<int> responses{0};
    std::atomic<int> errors{0};
};

TEST(HttpClientConcurrency, CompletionAgainstPoll)
{
    kxtest::HttpTestServer server;
    ASSERT_TRUE(server.running());
    std::atomic<bool> done{false};
    std::thread ui([&] {
        // As the user-interface loop does: a short wait when nothing came.
        while (!done.load())
            if (platform::http::pump() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    CountingListener listener;
    cHttpClient client;
    constexpr int kRequests = 20;
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_EQ(
            client.request(&listener, server.base().c_str(), "/plain", cHttpClient::METHOD_GET, nullptr, nullptr, 0),
            0);
        // As an owner does: poll until idle (the finished request is
        // released by the poll that sees it).
        while (client.poll() != 0)
            std::this_thread::yield();
        EXPECT_EQ(client.getState(), cHttpClient::STATE_IDLE);
    }
    // One more released while it may be completing.
    client.request(&listener, server.base().c_str(), "/plain", cHttpClient::METHOD_GET, nullptr, nullptr, 0);
    client.releaseRequest();
    done.store(true);
    ui.join();
    EXPECT_GE(listener.responses.load(), kRequests);
    EXPECT_LE(listener.responses.load(), kRequests + 1);
    EXPECT_EQ(listener.errors.load(), 0);
}

} // namespace
