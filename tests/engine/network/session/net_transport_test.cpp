#include "engine/network/session/net_transport.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/network/session/net_route.h"
#include "engine/network/session/net_session_database.h"

namespace {

using nNetwork::Route;
using nNetwork::Transport;

// A route with settled figures: no loss, steady round trips, in use.
Route steady(uint32_t bandwidth)
{
    Route r;
    r.mBandwidth = bandwidth;
    r.Rtt = 80;
    r.RttQ3 = 90;
    r.Iqr = 10;
    r.mUtilisation = 0.8f;
    r.mIncreaseHold = -1;
    r.mDecreaseHold = -1;
    return r;
}

TEST(TransportBandwidth, GrowsByAnEighthUpToTheCeiling)
{
    Transport t;
    struct Case {
        uint32_t from;
        uint32_t to;
    };
    for (const Case c : {Case{65536, 73728}, Case{2000000, 2097152}, Case{2097152, 2097152}}) {
        Route r = steady(c.from);
        t.controlBandwidth(r);
        EXPECT_EQ(r.mBandwidth, c.to) << c.from;
        EXPECT_EQ(r.mIncreaseHold, c.from == c.to ? -1 : Transport::kIncreaseHoldMs) << c.from;
    }
    // Not while held, idle, unused or jittery.
    Route held = steady(65536);
    held.mIncreaseHold = 10;
    Route idle = steady(65536);
    idle.mRecvIdle = 1000;
    Route unused = steady(65536);
    unused.mUtilisation = 0.5f;
    Route little = steady(8192); // below the target any use counts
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
    Route r = steady(100000);
    r.SendLoss = 0.3f;
    t.controlBandwidth(r);
    EXPECT_EQ(r.mBandwidth, 80000u);
    EXPECT_EQ(r.mDecreaseHold, Transport::kDecreasePeriodMs);
    // Heavy loss takes a second cut in the same period, no more.
    t.controlBandwidth(r);
    EXPECT_EQ(r.mBandwidth, 64000u);
    t.controlBandwidth(r);
    EXPECT_EQ(r.mBandwidth, 64000u);
    Route jitter = steady(100000);
    jitter.Iqr = 300;
    jitter.RttQ3 = 400;
    t.controlBandwidth(jitter);
    EXPECT_EQ(jitter.mBandwidth, 80000u);
    // Fast mode ignores jitter.
    Transport fast;
    fast.mFastTransfer = true;
    Route fastJitter = steady(100000);
    fastJitter.Iqr = 300;
    fastJitter.RttQ3 = 400;
    fastJitter.mUtilisation = 0.0f;
    fast.controlBandwidth(fastJitter);
    EXPECT_EQ(fastJitter.mBandwidth, 100000u);
    Route floor = steady(8192);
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
