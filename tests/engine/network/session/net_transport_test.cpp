#include "engine/network/session/net_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_session.h"
#include "engine/network/session/net_block_pool.h"
#include "engine/network/session/net_protocol_standard.h"
#include "engine/network/session/net_route.h"
#include "engine/network/session/net_session_database.h"
#include "tests/fixtures/net_transport_peer.h"

namespace {

using nNetwork::Route;
using nNetwork::Transport;

// A route with settled figures: no loss, steady round trips, in use.
void steady(Route& r, uint32_t bandwidth)
{
    r.mBandwidth = bandwidth;
    r.Rtt = 80;
    r.RttQ3 = 90;
    r.Iqr = 10;
    r.mUtilisation = 0.8f;
    r.mIncreaseHold = -1;
    r.mDecreaseHold = -1;
}

TEST(TransportBandwidth, GrowsByAnEighthUpToTheCeiling)
{
    Transport t;
    struct Case {
        uint32_t from;
        uint32_t to;
    };
    for (const Case c : {Case{65536, 73728}, Case{2000000, 2097152}, Case{2097152, 2097152}}) {
        Route r;
        steady(r, c.from);
        t.controlBandwidth(r);
        EXPECT_EQ(r.mBandwidth, c.to) << c.from;
        EXPECT_EQ(r.mIncreaseHold, c.from == c.to ? -1 : Transport::kIncreaseHoldMs) << c.from;
    }
    // Not while held, idle, unused or jittery.
    Route held;
    steady(held, 65536);
    held.mIncreaseHold = 10;
    Route idle;
    steady(idle, 65536);
    idle.mRecvIdle = 1000;
    Route unused;
    steady(unused, 65536);
    unused.mUtilisation = 0.5f;
    Route little;
    steady(little, 8192); // below the target any use counts
    little.mUtilisation = 0.01f;
    for (Route* r : {&held, &idle, &unused})
        t.controlBandwidth(*r);
    t.controlBandwidth(little);
    EXPECT_EQ(held.mBandwidth, 65536u);
    EXPECT_EQ(idle.mBandwidth, 65536u);
    EXPECT_EQ(unused.mBandwidth, 65536u);
    EXPECT_EQ(little.mBandwidth, 9216u);
}

TEST(TransportBandwidth, LossOrJitterCutsItDownToTheFloor)
{
    Transport t;
    Route r;
    steady(r, 100000);
    r.SendLoss = 0.3f;
    t.controlBandwidth(r);
    EXPECT_EQ(r.mBandwidth, 80000u);
    EXPECT_EQ(r.mDecreaseHold, Transport::kDecreasePeriodMs);
    // Heavy loss takes a second cut in the same period, no more.
    t.controlBandwidth(r);
    EXPECT_EQ(r.mBandwidth, 64000u);
    t.controlBandwidth(r);
    EXPECT_EQ(r.mBandwidth, 64000u);
    Route jitter;
    steady(jitter, 100000);
    jitter.Iqr = 300;
    jitter.RttQ3 = 400;
    t.controlBandwidth(jitter);
    EXPECT_EQ(jitter.mBandwidth, 80000u);
    // Fast mode ignores jitter.
    Transport fast;
    fast.mFastTransfer = true;
    Route fastJitter;
    steady(fastJitter, 100000);
    fastJitter.Iqr = 300;
    fastJitter.RttQ3 = 400;
    fastJitter.mUtilisation = 0.0f;
    fast.controlBandwidth(fastJitter);
    EXPECT_EQ(fastJitter.mBandwidth, 100000u);
    Route floor;
    steady(floor, 8192);
    floor.SendLoss = 0.5f;
    t.controlBandwidth(floor);
    EXPECT_EQ(floor.mBandwidth, 8192u);
}

TEST(TransportBandwidth, FastModeOffersNineDatagramsAtSixtyFrames)
{
    Transport t;
    EXPECT_EQ(t.sendsPerRoute(60.0f), 1);
    t.mFastTransfer = true;
    EXPECT_EQ(t.sendsPerRoute(60.0f), 9);
    EXPECT_EQ(t.sendsPerRoute(1.0f), 16);
}

TEST(TransportBandwidth, StatisticsStepControlsKeyedDirectRoutes)
{
    auto db = std::make_unique<nNetwork::SessionDatabase>();
    Transport t(db.get());
    Route& keyed = db->getRoute(0);
    keyed.mKeyed = true;
    keyed.SendLoss = 0.3f;
    Route& relayed = db->getRoute(1);
    relayed.mKeyed = true;
    relayed.mForwardNum = 1;
    relayed.SendLoss = 0.3f;
    t.stepStatistics(1000);
    t.stepStatistics(6000); // counts as one second
    // Two steps, two cuts of the decrease period.
    EXPECT_EQ(keyed.mBandwidth, 65536u * 8 / 10 * 8 / 10);
    EXPECT_EQ(relayed.mBandwidth, 65536u);
    EXPECT_EQ(keyed.mSendElapse, 1000u);
    t.mFastTransfer = true;
    Route& active = db->getRoute(2);
    active.mActive = true;
    t.stepStatistics(6020);
    EXPECT_EQ(active.mBandwidth, t.mBandwidthMax);
    EXPECT_EQ(active.mUtilisation, 1.0f);
}

} // namespace

namespace {

using kx::test::makeId;
using kx::test::Peer;
using nNetwork::BitReader;
using nNetwork::BitWriter;
using nNetwork::PacketWriter;
using nNetwork::Protocol;
using nNetwork::ProtocolStandard;
using nNetwork::SegmentHeader;

// A protocol that writes a fixed payload when it has one and records what
// it reads.
struct Recorder final : Protocol {
    Recorder(bool connectionless, bool system)
    {
        mConnectionless = connectionless;
        mSystem = system;
    }
    bool queue(const void* data, uint32_t length, int32_t, uint32_t, int32_t, uint32_t) override
    {
        pending.assign(static_cast<const char*>(data), length);
        return length != 0;
    }
    bool write(int32_t, BitWriter& out, uint32_t budget, nNetwork::Route*) override
    {
        if (pending.empty() || pending.size() > budget)
            return false;
        out.writeBytes(pending.data(), uint32_t(pending.size()));
        pending.clear();
        return true;
    }
    void read(int32_t route, BitReader& in) override
    {
        std::string bytes(in.getLeft(), 0);
        in.readBytes(bytes.data(), uint32_t(bytes.size()));
        reads.push_back({route, bytes});
    }
    std::string pending;
    std::vector<std::pair<int32_t, std::string>> reads;
};

struct TransportPath : ::testing::Test {
    TransportPath()
    {
        KxNetClock::instance().reset(readClock, this);
        advance(1000);
        a.link(b);
        b.link(a);
        for (Peer* p : {&a, &b}) {
            p->transport.setSession(p);
            p->transport.setProtocol(0, new ProtocolStandard(&p->pool, 1, false));
            p->transport.addRoute(0);
        }
    }
    ~TransportPath() override { KxNetClock::instance().reset(nullptr, nullptr); }
    static uint32_t readClock(void* self) { return static_cast<TransportPath*>(self)->ms; }
    void advance(uint32_t by)
    {
        ms += by;
        KxNetClock::instance().update();
    }
    // Hands every datagram from one peer to the other.
    static void carry(Peer& from, Peer& to)
    {
        for (const Peer::Sent& s : from.sent)
            to.transport.receive(s.bytes.data(), uint32_t(s.bytes.size()), from.selfId);
        from.sent.clear();
    }
    void frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            advance(50);
            for (Peer* p : {&a, &b}) {
                p->transport.update(KxNetClock::instance().now(), 60.0f);
                // The bandwidth budget is not under test here.
                p->db->getRoute(0).mSendDebt = 0;
            }
            carry(a, b);
            carry(b, a);
        }
    }
    // A datagram of one segment per header, each with the given payload.
    static std::vector<uint8_t> datagram(std::vector<std::pair<SegmentHeader, std::string>> segments)
    {
        PacketWriter w(512);
        for (auto& [header, payload] : segments) {
            EXPECT_TRUE(w.beginSegment(header));
            BitWriter out = w.dataWriter();
            out.writeBytes(payload.data(), uint32_t(payload.size()));
            EXPECT_TRUE(w.endSegment(header, out.getSize()));
        }
        const uint32_t size = w.finish(0x12345678);
        return std::vector<uint8_t>(w.getData(), w.getData() + size);
    }

    uint32_t ms = 0;
    Peer a{"peer-a", 0xA0A0A0A0};
    Peer b{"peer-b", 0xB0B0B0B0};
};

constexpr uint32_t kReliable = ProtocolStandard::SEND_RELIABLE;

TEST_F(TransportPath, ReliableMessagesCrossBothWaysInOrder)
{
    for (const char* text : {"one", "two", "three"})
        ASSERT_TRUE(a.transport.send(text, uint32_t(std::strlen(text)), 0, kReliable, 2, 0));
    std::string big(900, 'x');
    ASSERT_TRUE(b.transport.send(big.data(), uint32_t(big.size()), 0, kReliable, 5, 0));
    frames(20);
    ASSERT_EQ(b.got.size(), 3u);
    EXPECT_EQ(b.got[0].bytes, "one");
    EXPECT_EQ(b.got[2].bytes, "three");
    EXPECT_EQ(b.got[1].channel, 2);
    EXPECT_EQ(b.got[1].route, 0);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].bytes, big);
    // Sequences count segments on both ends.
    EXPECT_GT(a.db->getRoute(0).mSendSequence, 1u);
    EXPECT_EQ(b.db->getRoute(0).mRecvSequence, a.db->getRoute(0).mSendSequence - 1);
}

TEST_F(TransportPath, SilentRouteSendsAnEightByteKeepAliveAfterASecond)
{
    nNetwork::Route& r = a.db->getRoute(0);
    r.mSendIdle = 1000;
    a.transport.sendRoute(0, 0);
    EXPECT_TRUE(a.sent.empty());
    r.mSendIdle = 1001;
    a.transport.sendRoute(0, 0);
    ASSERT_EQ(a.sent.size(), 1u);
    EXPECT_EQ(a.sent[0].bytes.size(), 8u);
    EXPECT_EQ(a.sent[0].peer, 7);
    EXPECT_EQ(r.mSendIdle, 0u);
    EXPECT_EQ(r.mSendDebt, 8192 * 8);
    b.db->getRoute(0).mRecvIdle = 600;
    carry(a, b);
    EXPECT_EQ(b.db->getRoute(0).mRecvIdle, 0u);
    EXPECT_TRUE(b.got.empty());
}

TEST_F(TransportPath, PacingHoldsDatagramsBack)
{
    nNetwork::Route& r = a.db->getRoute(0);
    struct Case {
        const char* what;
        int64_t debt;
        uint32_t sendElapse;
        bool fast;
        bool sends;
    };
    const Case cases[] = {
        {"in debt", 1, 1000, false, false},
        {"gap under the minimum", 0, 31, false, false},
        {"fast mode ignores the gap", 0, 31, true, true},
        {"free", 0, 32, false, true},
    };
    for (const Case& c : cases) {
        a.sent.clear();
        ASSERT_TRUE(a.transport.send("m", 1, 0, 0, 1, 0)) << c.what;
        r.mSendDebt = c.debt;
        r.mSendElapse = c.sendElapse;
        r.mSendIdle = 0;
        a.transport.mFastTransfer = c.fast;
        a.transport.sendRoute(0, 0);
        EXPECT_EQ(a.sent.size(), c.sends ? 1u : 0u) << c.what;
        if (c.sends) {
            EXPECT_GT(a.sent[0].bytes.size(), 8u) << c.what;
        }
        a.transport.getProtocol(0)->routeRemoved(0);
        a.transport.addRoute(0);
    }
}

TEST_F(TransportPath, RefusedSendsMarkOnlyTheRouteThatRefused)
{
    a.transport.setProtocol(1, new nNetwork::ProtocolMinimum);
    std::string tooLong(300, 'm');
    nNetwork::Route& r = a.db->getRoute(0);
    // Not queued, not marked: no protocol in the slot, an inactive route.
    EXPECT_FALSE(a.transport.send("x", 1, 0, 2u << 16, 0, 0));
    EXPECT_FALSE(a.transport.send("x", 1, 3, 0, 0, 0));
    EXPECT_EQ(a.db->getRoute(3).mError.mNo, 0);
    // The minimum protocol refuses more than 255 bytes: the route is marked
    // and takes nothing more.
    EXPECT_FALSE(a.transport.send(tooLong.data(), uint32_t(tooLong.size()), 0, 1u << 16, 0, 0));
    EXPECT_EQ(r.mError.mNo, Protocol::kErrorRefused);
    EXPECT_EQ(r.mError.mNative, kNetNoNative);
    EXPECT_FALSE(a.transport.send("x", 1, 0, 0, 0, 0));
    r.mSendIdle = 5000;
    a.transport.sendRoute(0, 0);
    EXPECT_TRUE(a.sent.empty());
}

TEST_F(TransportPath, ReceiveRulesDropForeignSegments)
{
    auto* member = new Recorder(false, false);
    auto* system = new Recorder(false, true);
    b.transport.setProtocol(1, member);
    b.transport.setProtocol(2, system);
    auto header = [](uint8_t slot, uint32_t source, uint32_t destination, uint32_t sequence) {
        SegmentHeader h;
        h.mSlot = slot;
        h.mSource.setKey(source);
        h.mDestination.setKey(destination);
        h.mSequence = sequence;
        return h;
    };
    const uint32_t ka = a.db->mSelfKey;
    const uint32_t kb = b.db->mSelfKey;
    auto deliver = [&](const std::vector<uint8_t>& bytes, const KxNetUniqueId& from) {
        member->reads.clear();
        system->reads.clear();
        b.transport.receive(bytes.data(), uint32_t(bytes.size()), from);
    };

    // Addressed elsewhere: skipped, the next segment still read.
    deliver(datagram({{header(1, ka, 0x1234, 5), "away"}, {header(1, ka, kb, 6), "ours"}}), a.selfId);
    ASSERT_EQ(member->reads.size(), 1u);
    EXPECT_EQ(member->reads[0], std::make_pair(0, std::string("ours")));
    EXPECT_EQ(b.db->getRoute(0).mRecvSequence, 6u);

    // A source that is not the route it came in on ends the datagram.
    deliver(datagram({{header(1, 0x5555, kb, 7), "a"}, {header(1, ka, kb, 8), "b"}}), a.selfId);
    EXPECT_TRUE(member->reads.empty());

    // Unknown peer, closing session: nothing read.
    const std::vector<uint8_t> fine = datagram({{header(1, ka, kb, 9), "c"}});
    deliver(fine, makeId("stranger"));
    EXPECT_TRUE(member->reads.empty());
    b.closing = true;
    deliver(fine, a.selfId);
    EXPECT_TRUE(member->reads.empty());
    b.closing = false;

    // A route that serves no member: only a protocol taking non-members
    // reads its data.
    b.db->getRoute(0).mMemberIndex = -1;
    deliver(datagram({{header(1, ka, kb, 10), "m"}, {header(2, ka, kb, 11), "s"}}), a.selfId);
    EXPECT_TRUE(member->reads.empty());
    ASSERT_EQ(system->reads.size(), 1u);
    EXPECT_EQ(system->reads[0].second, "s");

    // An empty slot ends the datagram.
    deliver(datagram({{header(3, ka, kb, 12), "e"}, {header(2, ka, kb, 13), "s"}}), a.selfId);
    EXPECT_TRUE(system->reads.empty());

    // A relayed segment whose path does not pass this peer ends it too.
    SegmentHeader relayed = header(2, ka, 0x9999, 14);
    relayed.mRelayCount = 2;
    relayed.mRelaysAhead = 2;
    relayed.mPath[0] = 9;
    relayed.mPath[1] = 3;
    deliver(datagram({{relayed, "r"}, {header(2, ka, kb, 15), "s"}}), a.selfId);
    EXPECT_TRUE(system->reads.empty());
}

TEST_F(TransportPath, ConnectionlessSegmentsGoToEveryPeerWithRisingSequences)
{
    auto* sender = new Recorder(true, false);
    auto* receiver = new Recorder(true, false);
    a.transport.setProtocol(2, sender);
    b.transport.setProtocol(2, receiver);
    sender->queue("hello", 5, 0, 0, 0, 0);
    a.transport.sendConnectionless();
    sender->queue("again", 5, 0, 0, 0, 0);
    a.db->mState = 0; // outside a session nothing goes
    a.transport.sendConnectionless();
    EXPECT_EQ(a.sent.size(), 1u);
    a.db->mState = nNetwork::SessionDatabase::STATE_IN_SESSION;
    a.transport.sendConnectionless();
    ASSERT_EQ(a.sent.size(), 2u);
    EXPECT_EQ(a.sent[0].peer, -1);
    EXPECT_EQ(a.transport.mBroadcastSendSequence, 3u);
    // Delivered out of order: the older one is dropped.
    std::swap(a.sent[0], a.sent[1]);
    carry(a, b);
    ASSERT_EQ(receiver->reads.size(), 1u);
    EXPECT_EQ(receiver->reads[0], std::make_pair(0, std::string("again")));
    EXPECT_EQ(b.db->getRoute(0).mRecvBroadcastSequence, 2u);

    // A source given as id bytes is refused.
    SegmentHeader byId;
    byId.mSlot = 2;
    byId.mSource.setId(a.selfId);
    byId.mSequence = 9;
    const std::vector<uint8_t> bytes = datagram({{byId, "id"}});
    b.transport.receive(bytes.data(), uint32_t(bytes.size()), a.selfId);
    EXPECT_EQ(receiver->reads.size(), 1u);
}

} // namespace

namespace {

// Three peers, members 0, 1 and 2: A and C reach each other only through
// B, whose forward queues carry their segments.
struct TransportRelay : ::testing::Test {
    TransportRelay()
    {
        KxNetClock::instance().reset(readClock, this);
        ms = 1000;
        KxNetClock::instance().update();
        Peer* peers[3] = {&a, &b, &c};
        for (int32_t i = 0; i < 3; ++i) {
            KxNetSessionMemberView view;
            view.mId.assign(peers[i]->selfId);
            peers[i]->db->addSelf(i, view);
            peers[i]->transport.setSession(peers[i]);
            peers[i]->transport.setBlockPool(&peers[i]->pool);
            peers[i]->transport.setProtocol(0, new ProtocolStandard(&peers[i]->pool, 1, false));
        }
        // Direct links A-B and B-C on routes 0 and 1 of each end.
        direct(a, 0, b, 1);
        direct(b, 0, a, 0);
        direct(b, 1, c, 2);
        direct(c, 0, b, 1);
        // A and C on route 1 of each, relayed through member 1 (B).
        relayed(a, 1, c, 2);
        relayed(c, 1, a, 0);
    }
    ~TransportRelay() override { KxNetClock::instance().reset(nullptr, nullptr); }
    static uint32_t readClock(void* self) { return static_cast<TransportRelay*>(self)->ms; }
    static void direct(Peer& from, int32_t index, Peer& to, int32_t member)
    {
        nNetwork::Route& r = from.db->getRoute(index);
        r.setPeer(true, to.selfId, nullptr);
        r.connect(10 + member);
        r.mDirectIndex = index;
        r.mPeerKey = to.db->mSelfKey;
        r.mMemberIndex = member;
        r.mKeyed = true;
        r.mSendElapse = 1000;
        from.transport.addRoute(index);
    }
    static void relayed(Peer& from, int32_t index, Peer& to, int32_t member)
    {
        nNetwork::Route& r = from.db->getRoute(index);
        r.setPeer(true, to.selfId, nullptr);
        r.mDirectIndex = 0;
        r.mForwardNum = 1;
        r.mForwardPath[0] = 1;
        r.mPeerKey = to.db->mSelfKey;
        r.mMemberIndex = member;
        r.mKeyed = true;
        r.mSendElapse = 1000;
        from.transport.addRoute(index);
    }
    // Datagrams go to the peer their link slot names (10 + member).
    void frames(int32_t count)
    {
        Peer* peers[3] = {&a, &b, &c};
        for (int32_t f = 0; f < count; ++f) {
            ms += 50;
            KxNetClock::instance().update();
            for (Peer* p : peers) {
                p->transport.update(KxNetClock::instance().now(), 60.0f);
                for (int32_t i = 0; i < 2; ++i) {
                    p->db->getRoute(i).mSendDebt = 0;
                    p->db->getRoute(i).mSendElapse += 50;
                }
            }
            for (Peer* from : peers) {
                for (const Peer::Sent& s : from->sent)
                    if (s.peer >= 10 && s.peer < 13)
                        peers[s.peer - 10]->transport.receive(s.bytes.data(), uint32_t(s.bytes.size()), from->selfId);
                from->sent.clear();
            }
        }
    }
    uint32_t ms = 0;
    Peer a{"peer-a", 0xA0A0A0A0};
    Peer b{"peer-b", 0xB0B0B0B0};
    Peer c{"peer-c", 0xC0C0C0C0};
};

TEST_F(TransportRelay, ReliableMessagesReachTheFarEndThroughTheRelay)
{
    for (const char* text : {"first", "second", "third"})
        ASSERT_TRUE(a.transport.send(text, uint32_t(std::strlen(text)), 1, kReliable, 4, 0));
    ASSERT_TRUE(c.transport.send("back", 4, 1, kReliable, 6, 0));
    frames(30);
    ASSERT_EQ(c.got.size(), 3u);
    EXPECT_EQ(c.got[0].bytes, "first");
    EXPECT_EQ(c.got[2].bytes, "third");
    EXPECT_EQ(c.got[0].route, 1);
    EXPECT_EQ(c.got[0].channel, 4);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].bytes, "back");
    EXPECT_TRUE(b.got.empty());
    // B's queues toward A and C were claimed and have measured their gaps.
    int32_t claimed = 0;
    for (int32_t i = 0; i < Transport::kForwardQueues; ++i)
        claimed += b.transport.getForwardQueue(i).mRouteIndex >= 0 ? 1 : 0;
    EXPECT_GE(claimed, 1);
    // When the route to C goes, its queues go with it.
    b.transport.removeRoute(1);
    for (int32_t i = 0; i < Transport::kForwardQueues; ++i)
        EXPECT_NE(b.transport.getForwardQueue(i).mRouteIndex, 1);
}

TEST_F(TransportRelay, RelayedSegmentFromASilentDirectPeerOffersTheWayBack)
{
    // A reaches C directly (slot 12) but may not have heard from it for a
    // while; each frame adds 50 ms of silence before the segment arrives.
    nNetwork::Route& toC = a.db->getRoute(1);
    toC.connect(12);
    struct Case {
        uint32_t silence;
        uint32_t relays;
        bool offered;
    };
    for (const Case k : {Case{5900, 0, false}, Case{5960, 0, true}, Case{20000, 1, false}}) {
        a.offers.clear();
        toC.mPathOfferTime = 0;
        toC.mForwardNum = k.relays;
        toC.mDirectIndex = k.relays ? 0 : 1;
        ASSERT_TRUE(c.transport.send("back", 4, 1, kReliable, 6, 0));
        for (int32_t f = 0; f < 4 && a.got.empty(); ++f) {
            toC.mRecvIdle = k.silence;
            frames(1);
        }
        ASSERT_FALSE(a.got.empty()) << k.silence;
        a.got.clear();
        if (!k.offered) {
            EXPECT_TRUE(a.offers.empty()) << k.silence;
            EXPECT_EQ(toC.mPathOfferTime, 0u);
            continue;
        }
        ASSERT_FALSE(a.offers.empty()) << k.silence; // one per relayed segment
        EXPECT_EQ(a.offers[0].source, 1);
        EXPECT_EQ(a.offers[0].via, 0);
        EXPECT_EQ(a.offers[0].gap, a.db->getRoute(0).mSendGap);
        EXPECT_EQ(a.offers[0].path, (std::vector<uint8_t>{1}));
        EXPECT_EQ(toC.mPathOfferTime, KxNetClock::instance().now() + Transport::kPathOfferWaitMs);
    }
}

TEST_F(TransportRelay, SegmentsNotThroughThisPeerOrOverARelayedHopAreNotForwarded)
{
    // B's route to C relayed itself: the segment is skipped.
    b.db->getRoute(1).mForwardNum = 1;
    ASSERT_TRUE(a.transport.send("lost", 4, 1, kReliable, 4, 0));
    frames(5);
    EXPECT_TRUE(c.got.empty());
    for (int32_t i = 0; i < Transport::kForwardQueues; ++i)
        EXPECT_LT(b.transport.getForwardQueue(i).mRouteIndex, 0);
    // A path that names another member as relay: C's copy of B's role.
    b.db->getRoute(1).mForwardNum = 0;
    a.db->getRoute(1).mForwardPath[0] = 2;
    frames(5);
    EXPECT_TRUE(c.got.empty());
    a.db->getRoute(1).mForwardPath[0] = 1;
    frames(30);
    ASSERT_EQ(c.got.size(), 1u);
    EXPECT_EQ(c.got[0].bytes, "lost");
}

} // namespace
