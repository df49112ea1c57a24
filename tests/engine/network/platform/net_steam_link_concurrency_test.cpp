// The platform client's callbacks (session requests, lost sessions) run on
// a second thread while the main thread steps two platform links, connects
// them and moves packets both ways over the simulated service.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/network/platform/net_steam_link.h"
#include "platform/online/fake_networking.h"
#include "platform/online/online_fake.h"

namespace online = platform::online;

namespace {

struct Counter final : KxNetPeerLinkReceiver {
    // Events are raised under the link's lock; the main thread reads the
    // counts only after the pump thread has stopped.
    void onConnected(KxNetPeerLink*, const KxNetLinkRequest*, int32_t) override { ++connected; }
    void onReceive(KxNetPeerLink*, int32_t, const uint8_t*, int32_t) override { ++received; }
    void onDisconnected(KxNetPeerLink*, int32_t, const KxNetError&) override { ++lost; }
    int connected = 0;
    int received = 0;
    int lost = 0;
};

TEST(SteamLinkConcurrency, CallbacksPumpedBesideTheLinkSteps)
{
    online::FakeNetworking service;
    online::FakeClient userA("english", 0), userB("english", 1);
    userA.useNetworking(&service);
    userB.useNetworking(&service);
    online::setClient(0, &userA);
    online::setClient(1, &userB);
    {
        KxNetObject owner;
        KxNetSteamLink a(&owner, 0), b(&owner, 1);
        Counter ca, cb;
        a.setEventReceiver(&ca);
        b.setEventReceiver(&cb);
        KxNetLinkRequest toA, toB;
        toA.mPlatformId = userA.getId();
        toB.mPlatformId = userB.getId();

        std::atomic<bool> stop{false};
        std::thread pump([&] {
            while (!stop.load(std::memory_order_acquire)) {
                userA.runCallbacks();
                userB.runCallbacks();
                std::this_thread::yield();
            }
        });
        a.requestConnect(&toB);
        b.requestConnect(&toA);
        const uint8_t data[] = {1, 2, 3, 4};
        for (int i = 0; i < 4000 && !(a.isConnected(0) && b.isConnected(0)); ++i) {
            a.update();
            b.update();
            std::this_thread::yield();
        }
        for (int i = 0; i < 200; ++i) {
            a.send(0, data, sizeof(data));
            b.send(0, data, sizeof(data));
            a.update();
            b.update();
            if (i == 100) // the platform drops a's session with b from its own thread
                userA.post(online::kCallbackP2PSessionConnectFail, online::P2PSessionConnectFail{userB.getId(), 4});
        }
        stop.store(true, std::memory_order_release);
        pump.join();
        userA.runCallbacks(); // whatever the pump thread had not reached
        a.update();
        b.update();
        EXPECT_EQ(ca.connected, 1);
        EXPECT_EQ(cb.connected, 1);
        EXPECT_GT(ca.received, 0);
        EXPECT_GT(cb.received, 0);
        EXPECT_EQ(ca.lost, 1);
        a.setEventReceiver(nullptr);
        b.setEventReceiver(nullptr);
    }
    online::setClient(0, nullptr);
    online::setClient(1, nullptr);
}

} // namespace
