// Sends queued from a second thread while the main thread steps both ends
// of a link and carries their datagrams.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_protocol_standard.h"
#include "tests/fixtures/net_transport_peer.h"

namespace {

using kx::test::Peer;

uint32_t gMs = 1000;
uint32_t readClock(void*)
{
    return gMs;
}

TEST(TransportConcurrency, SendFromASecondThreadWhileTheMainThreadSteps)
{
    KxNetClock::instance().reset(readClock, nullptr);
    KxNetClock::instance().update();
    Peer a("peer-a", 0xA0A0A0A0);
    Peer b("peer-b", 0xB0B0B0B0);
    a.link(b);
    b.link(a);
    for (Peer* p : {&a, &b}) {
        p->transport.setSession(p);
        p->transport.setProtocol(0, new nNetwork::ProtocolStandard(&p->pool, 1, false));
        p->transport.addRoute(0);
    }
    constexpr int kMessages = 300;
    std::atomic<int> queued{0};
    std::atomic<int> frames{0};
    // The sender keeps pace with the frames so that sends and steps overlap.
    std::thread sender([&] {
        for (int i = 0; i < kMessages;) {
            if (frames.load(std::memory_order_acquire) < i / 2) {
                std::this_thread::yield();
                continue;
            }
            const std::string text = std::to_string(i);
            if (a.transport.send(text.data(), uint32_t(text.size()), 0, nNetwork::ProtocolStandard::SEND_RELIABLE, 1,
                                 0)) {
                ++i;
                queued.store(i, std::memory_order_release);
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (int frame = 0; frame < 20000 && b.got.size() < size_t(kMessages); ++frame) {
        gMs += 20;
        KxNetClock::instance().update();
        for (Peer* p : {&a, &b}) {
            p->transport.update(KxNetClock::instance().now(), 60.0f);
            p->db->getRoute(0).mSendDebt = 0;
        }
        for (const Peer::Sent& s : a.sent)
            b.transport.receive(s.bytes.data(), uint32_t(s.bytes.size()), a.selfId);
        for (const Peer::Sent& s : b.sent)
            a.transport.receive(s.bytes.data(), uint32_t(s.bytes.size()), b.selfId);
        a.sent.clear();
        b.sent.clear();
        frames.fetch_add(1, std::memory_order_release);
    }
    sender.join();
    EXPECT_EQ(queued.load(), kMessages);
    ASSERT_EQ(b.got.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i)
        EXPECT_EQ(b.got[size_t(i)].bytes, std::to_string(i));
    KxNetClock::instance().reset(nullptr, nullptr);
}

} // namespace
