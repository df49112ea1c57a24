#include "engine/network/http/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/network/http/http_test_server.h"
#include "tests/platform/net/loopback_guard.h"

namespace http = platform::http;

namespace {

// Writes every call it gets as text; data is collected whole.
struct RecordingListener : cHttpClient::Listener {
    void onResponse(const cHttpClient::Info* info) override
    {
        events.push_back("response " + std::to_string(info->mStatusCode) + " " + std::to_string(info->mContentLength) +
                         " " + (info->mLocation.getText() ? info->mLocation.getText() : ""));
    }
    void onData(const uint8_t* data, uint32_t size) override
    {
        if (!data) {
            events.push_back("end");
            return;
        }
        events.push_back("data " + std::to_string(size));
        body.append(reinterpret_cast<const char*>(data), size);
    }
    void onError(int32_t code) override { events.push_back("error " + std::to_string(code)); }
    std::vector<std::string> events;
    std::string body;
};

using Events = std::vector<std::string>;

// Pumps completions until the client has finished, for at most 10 s.
bool waitFinished(cHttpClient& client)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (client.getState() != cHttpClient::STATE_FINISHED) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        http::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct HttpClientTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(server.running()); }
    // One GET or POST to the test server; the client is left finished.
    Events run(const char* path, int32_t method = cHttpClient::METHOD_GET, const char* headers = nullptr,
               const char* body = nullptr, uint32_t length = 0)
    {
        listener = RecordingListener{};
        EXPECT_EQ(client.request(&listener, server.base().c_str(), path, method, headers,
                                 reinterpret_cast<const uint8_t*>(body), length),
                  0);
        EXPECT_TRUE(waitFinished(client)) << path;
        return listener.events;
    }
    kxtest::HttpTestServer server;
    cHttpClient client;
    RecordingListener listener;
};

TEST_F(HttpClientTest, ResponsesReachTheListenerInOrder)
{
    struct Case {
        const char* path;
        Events events;
        const char* body;
    };
    const Case cases[] = {
        {"/plain", {"response 200 5 ", "data 5", "end"}, "hello"},
        // No "Content-Length": length 0, the body still arrives.
        {"/nolength", {"response 200 0 ", "data 8", "end"}, "streamed"},
        // 204: response, then the end mark without data.
        {"/nocontent", {"response 204 0 ", "end"}, ""},
        // A redirect is reported, never followed.
        {"/redirect", {"response 302 0 http://127.0.0.1:1/elsewhere", "end"}, ""},
        {"/missing", {"response 404 4 ", "data 4", "end"}, "none"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.path), c.events) << c.path;
        EXPECT_EQ(listener.body, c.body) << c.path;
        EXPECT_EQ(client.poll(), 1); // releases
        EXPECT_EQ(client.getState(), cHttpClient::STATE_IDLE);
        EXPECT_EQ(client.poll(), 0);
    }
    EXPECT_EQ(client.getStatusCode(), 404);
}

TEST_F(HttpClientTest, PostSendsHeaderLinesAndBody)
{
    // Only lines ended by "\r\n" are sent; splitting stops at a line without ": ".
    const char* headers = "X-One: first\r\nX-Two: second";
    client.setUserAgent("kx-test/1");
    run("/echo", cHttpClient::METHOD_POST, headers, "payload", 7);
    EXPECT_EQ(listener.body, "POST\nUser-Agent=kx-test/1\nX-One=first\nX-Two=None\nContent-Type=None\nbody=payload");
    client.poll();

    run("/echo", cHttpClient::METHOD_POST, "Content-Type: text/plain\r\nbroken line\r\nX-One: late\r\n", "ignored", 0);
    EXPECT_EQ(listener.body, "POST\nUser-Agent=kx-test/1\nX-One=None\nX-Two=None\nContent-Type=text/plain\nbody=");
    client.poll();

    run("/echo", cHttpClient::METHOD_POST, nullptr, nullptr, 5);
    // A null body sends none, whatever the length.
    EXPECT_EQ(listener.body.substr(listener.body.rfind("body=")), "body=");
}

TEST_F(HttpClientTest, ASecondRequestIsRefusedUntilPolled)
{
    run("/plain");
    EXPECT_EQ(
        client.request(&listener, server.base().c_str(), "/nocontent", cHttpClient::METHOD_GET, nullptr, nullptr, 0),
        -1);
    EXPECT_EQ(client.getState(), cHttpClient::STATE_FINISHED);
    EXPECT_EQ(client.getStatusCode(), 200); // the earlier response stays
    EXPECT_TRUE(client.isResponseSeen());
    EXPECT_EQ(client.poll(), 1);
    EXPECT_EQ(run("/nocontent"), (Events{"response 204 0 ", "end"}));
}

TEST_F(HttpClientTest, FailuresAreErrors)
{
    // Body over 16 MiB.
    EXPECT_EQ(run("/big"), Events{"error -1"});
    EXPECT_FALSE(client.isResponseSeen());
    client.poll();
    // Exactly at the cap is fine.
    EXPECT_EQ(run("/cap"), (Events{"response 200 16777216 ", "data 16777216", "end"}));
    client.poll();

    // Unsupported methods fail at once.
    for (int32_t method : {2, 3, -1, 9}) {
        RecordingListener l;
        EXPECT_EQ(client.request(&l, server.base().c_str(), "/plain", method, nullptr, nullptr, 0), -1);
        EXPECT_EQ(l.events, Events{"error -1"});
        EXPECT_EQ(client.poll(), 1);
    }

    // Schemes other than http and https are not sent.
    RecordingListener l;
    EXPECT_EQ(client.request(&l, "file:///etc", "/passwd", cHttpClient::METHOD_GET, nullptr, nullptr, 0), 0);
    EXPECT_EQ(l.events, Events{"error -1"});
    client.poll();
}

TEST(HttpClient, RefusedConnectionIsAnError)
{
    // A port just released: nobody listens there.
    int port = 0;
    {
        kxtest::HttpTestServer probe;
        port = std::atoi(probe.base().substr(probe.base().rfind(':') + 1).c_str());
    }
    cHttpClient client;
    RecordingListener listener;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(client.request(&listener, base.c_str(), "/plain", cHttpClient::METHOD_GET, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(waitFinished(client));
    EXPECT_EQ(listener.events, Events{"error -1"});
}

TEST_F(HttpClientTest, ReleaseBeforeCompletionCancels)
{
    ASSERT_EQ(client.request(&listener, server.base().c_str(), "/slow", cHttpClient::METHOD_GET, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(client.poll(), 1);
    client.releaseRequest();
    EXPECT_EQ(client.getState(), cHttpClient::STATE_IDLE);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        http::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(listener.events.empty());

    // Destroying a client under way cancels too.
    {
        cHttpClient doomed;
        ASSERT_EQ(
            doomed.request(&listener, server.base().c_str(), "/slow", cHttpClient::METHOD_GET, nullptr, nullptr, 0), 0);
    }
    for (int i = 0; i < 200; ++i) {
        http::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(listener.events.empty());
    EXPECT_EQ(http::pending(), 0u);
}

TEST(HttpClient, HttpsToAnUntrustedCertificateFails)
{
    TempFolder folder;
    const std::string cert = folder / "cert.pem", key = folder / "key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                                " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    kxtest::HttpTestServer server(cert, key);
    ASSERT_TRUE(server.running());
    cHttpClient client;
    RecordingListener listener;
    ASSERT_EQ(
        client.request(&listener, server.base("https").c_str(), "/plain", cHttpClient::METHOD_GET, nullptr, nullptr, 0),
        0);
    ASSERT_TRUE(waitFinished(client));
    EXPECT_EQ(listener.events, Events{"error -1"});
}

TEST(HttpHeaders, FindAndContentLength)
{
    const std::string text = "HTTP/1.1 200 OK\r\ncontent-length:  42 \r\nLocation: /next\r\nX-Empty:\r\n\r\n";
    std::string value;
    EXPECT_TRUE(http::findHeader(text, "Content-Length", value));
    EXPECT_EQ(value, "42");
    EXPECT_TRUE(http::findHeader(text, "location", value));
    EXPECT_EQ(value, "/next");
    EXPECT_TRUE(http::findHeader(text, "X-Empty", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(http::findHeader(text, "Missing", value));

    struct Case {
        const char* text;
        int32_t length;
    };
    const Case cases[] = {{"0", 0},           {"42", 42},          {" 7 ", 7},  {"2147483647", 2147483647},
                          {"2147483648", -1}, {"99999999999", -1}, {"-1", -1},  {"12abc", -1},
                          {"", -1},           {"0x10", -1},        {"1 2", -1}, {"+5", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(http::parseContentLength(c.text), c.length) << c.text;
}

} // namespace
