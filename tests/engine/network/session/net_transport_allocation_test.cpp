// Datagrams are built, opened and delivered without touching the heap: a
// counting allocator replaces the global one for this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_protocol_standard.h"
#include "tests/fixtures/net_transport_peer.h"

namespace {

std::atomic<uint64_t> gAllocations{0};

} // namespace

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Engine objects allocate without exceptions: they must come from the same
// heap as the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// A session whose sink keeps only the latest datagram and a count of
// messages, so the test itself allocates nothing while it counts.
struct LeanSession final : nNetwork::TransportSession {
    nNetwork::SessionDatabase* getDatabase() override { return db; }
    bool receive(int32_t, int32_t, const void*, uint32_t length) override
    {
        ++messages;
        bytes += length;
        return true;
    }
    const KxNetUniqueId& getSelfId() const override { return *selfId; }
    uint32_t nextRandom() override { return random = random * 1664525u + 1013904223u; }
    void sendDatagram(int32_t, const uint8_t* data, uint32_t length) override
    {
        if (pending < kPending) {
            std::memcpy(datagrams[pending], data, length);
            lengths[pending++] = length;
        }
    }
    bool isClosing() const override { return false; }

    static constexpr int kPending = 32;
    nNetwork::SessionDatabase* db = nullptr;
    const KxNetUniqueId* selfId = nullptr;
    uint32_t random = 7;
    uint32_t messages = 0;
    uint32_t bytes = 0;
    int pending = 0;
    uint8_t datagrams[kPending][1536] = {};
    uint32_t lengths[kPending] = {};
};

uint32_t gMs = 1000;
uint32_t readClock(void*)
{
    return gMs;
}

TEST(TransportAllocation, NoHeapAllocationPerDatagram)
{
    KxNetClock::instance().reset(readClock, nullptr);
    KxNetClock::instance().update();
    kx::test::Peer a("peer-a", 0xA0A0A0A0);
    kx::test::Peer b("peer-b", 0xB0B0B0B0);
    a.link(b);
    b.link(a);
    auto sa = std::make_unique<LeanSession>();
    auto sb = std::make_unique<LeanSession>();
    sa->db = a.db.get();
    sa->selfId = &a.selfId;
    sb->db = b.db.get();
    sb->selfId = &b.selfId;
    for (auto [p, s] : {std::pair{&a, sa.get()}, std::pair{&b, sb.get()}}) {
        p->transport.setSession(s);
        p->transport.setProtocol(0, new nNetwork::ProtocolStandard(&p->pool, 1, false));
        p->transport.addRoute(0);
    }
    static const char kText[600] = "payload";
    auto frame = [&](int i) {
        gMs += 20;
        KxNetClock::instance().update();
        // Short and long messages, reliable and not, both ways.
        a.transport.send(kText, 20 + uint32_t(i % 7) * 80, 0, nNetwork::ProtocolStandard::SEND_RELIABLE, 1, 0);
        b.transport.send(kText, 30, 0, 0, 2, 0);
        for (auto [p, s] : {std::pair{&a, sa.get()}, std::pair{&b, sb.get()}}) {
            p->transport.update(KxNetClock::instance().now(), 60.0f);
            p->db->getRoute(0).mSendDebt = 0;
        }
        for (int d = 0; d < sa->pending; ++d)
            b.transport.receive(sa->datagrams[d], sa->lengths[d], a.selfId);
        for (int d = 0; d < sb->pending; ++d)
            a.transport.receive(sb->datagrams[d], sb->lengths[d], b.selfId);
        sa->pending = sb->pending = 0;
    };
    for (int i = 0; i < 50; ++i)
        frame(i);
    const uint32_t before = sb->messages + sa->messages;
    const uint64_t allocations = gAllocations.load();
    ASSERT_GT(allocations, 0u) << "the counting allocator is not in place";
    for (int i = 50; i < 250; ++i)
        frame(i);
    EXPECT_EQ(gAllocations.load(), allocations);
    EXPECT_GT(sb->messages + sa->messages, before + 200);
    KxNetClock::instance().reset(nullptr, nullptr);
}

} // namespace
