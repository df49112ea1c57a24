// The network system steps two sessions on the main thread while the
// platform's callbacks are pumped on another thread (the user-interface
// thread of the game) and a third thread sends through the transport.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/network/session/net_protocol_standard.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_session_driver.h"
#include "engine/network/session/net_system.h"
#include "engine/network/session/net_transport.h"
#include "platform/online/fake_lobbies.h"
#include "platform/online/fake_networking.h"
#include "tests/engine/network/platform/net_fixture.h"
#include "tests/fixtures/net_session_mesh.h"

namespace {

using nNetwork::Session;
using nNetwork::SessionDriver;

struct SystemThreads : kxtest::NetFixture {
    SystemThreads() : second("english", 1)
    {
        for (platform::online::FakeClient* c : {&client, &second}) {
            c->useLobbies(&lobbies);
            c->useNetworking(&networking);
        }
        platform::online::setClient(1, &second);
    }
    ~SystemThreads() override
    {
        network.reset();
        platform::online::setClient(1, nullptr);
        client.useLobbies(nullptr);
        client.useNetworking(nullptr);
    }
    void pump()
    {
        client.runCallbacks();
        second.runCallbacks();
    }
    void step()
    {
        advance(16);
        network.move();
    }
    template <class F>
    bool stepUntil(F done, int32_t frames = 3000)
    {
        for (int32_t f = 0; f < frames && !done(); ++f) {
            pump();
            step();
        }
        return done();
    }

    static constexpr int32_t kService = 22;
    platform::online::FakeLobbies lobbies;
    platform::online::FakeNetworking networking;
    platform::online::FakeClient second;
    sNetwork network;
};

TEST_F(SystemThreads, StepsWhileTheClientIsPumpedAndAThirdThreadSends)
{
    for (int32_t user : {0, 1})
        network.bootContext(user, 2, kService, 0);
    ASSERT_TRUE(
        stepUntil([&] { return network.isContextOnline(0, kService) && network.isContextOnline(1, kService); }));
    ASSERT_TRUE(network.createSessions(2, Session::DTI()));
    Session& host = *network.getSession(0);
    Session& joiner = *network.getSession(1);
    ASSERT_TRUE(host.setUser(0, kService));
    ASSERT_TRUE(host.getDriver().host());
    ASSERT_TRUE(stepUntil([&] { return host.getDriver().mState == SessionDriver::STATE_IN_SESSION; }));
    ASSERT_TRUE(joiner.setUser(1, kService));
    ASSERT_TRUE(joiner.getDriver().search());
    ASSERT_TRUE(stepUntil([&] { return joiner.getDriver().mState == SessionDriver::STATE_READY; }));
    joiner.selectSearchResult(0);
    ASSERT_TRUE(joiner.getDriver().join());
    ASSERT_TRUE(stepUntil([&] {
        return joiner.getDriver().mState == SessionDriver::STATE_IN_SESSION &&
               host.getDatabase()->getInfo().mMemberCount == 2;
    }));
    const int32_t route = host.getDatabase()->getMember(joiner.getDatabase()->getSelfIndex()).mRouteIndex;
    ASSERT_GE(route, 0);
    kx::test::Inbox in;
    nNetwork::Callback::Entry& e = joiner.getCallback().getEntry(9);
    e.mpParent = &in;
    e.mBuffering = true;

    constexpr int32_t kMessages = 300;
    std::atomic<bool> stop{false};
    std::thread pumper([&] {
        while (!stop.load(std::memory_order_acquire)) {
            pump();
            std::this_thread::yield();
        }
    });
    std::thread sender([&] {
        for (int32_t i = 0; i < kMessages && !stop.load(std::memory_order_acquire);) {
            const std::string text = std::to_string(i);
            if (host.getTransport()->send(text.data(), uint32_t(text.size()), route,
                                          nNetwork::ProtocolStandard::SEND_RELIABLE, 9, 0))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    for (int32_t f = 0; f < 20000 && in.got.size() < size_t(kMessages); ++f)
        step();
    stop.store(true, std::memory_order_release);
    sender.join();
    pumper.join();
    ASSERT_EQ(in.got.size(), size_t(kMessages));
    for (int32_t i = 0; i < kMessages; ++i)
        EXPECT_EQ(in.got[size_t(i)].bytes, std::to_string(i));
}

} // namespace
