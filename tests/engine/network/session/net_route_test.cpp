#include "engine/network/session/net_route.h"

#include <gtest/gtest.h>

#include "engine/network/session/net_rate_meter.h"

namespace {

using nNetwork::RateMeter;
using nNetwork::Route;

TEST(RateMeter, RatesCoverTheLastTwoSeconds)
{
    RateMeter meter;
    for (int i = 0; i < 10; ++i)
        meter.add(100);
    meter.step(249);
    EXPECT_EQ(meter.getRate(), 0u);
    meter.step(1);
    // 1000 bytes over 2 s: 4000 bits per second, 10 datagrams: 200 ms apart.
    EXPECT_EQ(meter.getRate(), 4000u);
    EXPECT_EQ(meter.getInterval(), 200u);
    // Eight slots later the bytes have left the window.
    meter.step(7 * 250);
    EXPECT_EQ(meter.getRate(), 4000u);
    meter.step(250);
    EXPECT_EQ(meter.getRate(), 0u);
    EXPECT_EQ(meter.getInterval(), 0u);
    meter.add(10);
    meter.step(1000000);
    EXPECT_EQ(meter.getRate(), 0u);
}

TEST(Route, StartsFromItsStartValuesAndKeepsTheFirstError)
{
    Route route;
    route.mSendSequence = 40;
    route.connect(3);
    route.setError({int32_t(0x80050083), 0, kNetNoNative});
    route.setError({int32_t(0x80050099), 0, kNetNoNative});
    EXPECT_EQ(route.mError.mNo, int32_t(0x80050083));
    route.step(10);
    EXPECT_EQ(route.mErrorElapse, 10u);
    route.reset();
    EXPECT_EQ(route.mPeerId, -1);
    EXPECT_EQ(route.mMemberIndex, -1);
    EXPECT_EQ(route.mSendSequence, 1u);
    EXPECT_EQ(route.Rtt, 256u);
    EXPECT_EQ(route.RttQ3, 256u);
    EXPECT_EQ(route.mBandwidth, 65536u);
    EXPECT_EQ(route.mDatagramSize, 512u);
    EXPECT_EQ(route.mError.mNo, 0);
    EXPECT_FALSE(route.mConnected);
}

TEST(Route, QuartilesComeFromTheHistogramFromTheSixteenthSample)
{
    Route route;
    for (int i = 0; i < 15; ++i)
        route.addRttSample(i < 4 ? 40 : 200);
    route.step(1001);
    EXPECT_EQ(route.RttQ1, route.Rtt);
    EXPECT_EQ(route.RttQ3, route.Rtt);
    EXPECT_EQ(route.Iqr, 0u);
    route.addRttSample(200);
    route.step(1001);
    // Four samples in the first bucket (below 64 ms), twelve in the sixth
    // (192-223 ms, valued 192): every quartile lies in the sixth.
    EXPECT_EQ(route.RttQ1, 192u);
    EXPECT_EQ(route.RttQ2, 192u);
    EXPECT_EQ(route.RttQ3, 192u);
    for (int i = 0; i < 64; ++i)
        route.addRttSample(i < 32 ? 10 : 3000);
    route.step(1001);
    // The ring holds only the last 64: half below 32 ms, half past 2080.
    EXPECT_EQ(route.RttQ1, 32u);
    EXPECT_EQ(route.RttQ3, 2048u);
    EXPECT_EQ(route.Iqr, 2048u - 32u);
}

TEST(Route, LossNeedsTwentyDatagramsInTheWindow)
{
    struct Case {
        uint32_t datagrams;
        float loss;
    };
    for (const Case c : {Case{20, 0.5f}, Case{19, 0.0f}}) {
        Route route;
        // A new hop count opens the window at 101: its base is 100.
        for (uint32_t i = 0; i + 1 < c.datagrams; ++i)
            route.receiveStatistics(101 + i, 100, 1);
        route.receiveStatistics(140, 100, 1);
        EXPECT_FLOAT_EQ(route.RecvLoss, c.loss) << c.datagrams;
    }
    // Another hop count starts a new window.
    Route route;
    for (uint32_t s = 1; s <= 30; ++s)
        route.receiveStatistics(s * 2, 10, 1);
    EXPECT_GT(route.RecvLoss, 0.4f);
    route.receiveStatistics(500, 10, 2);
    EXPECT_EQ(route.RecvLoss, 0.0f);
    EXPECT_EQ(route.mHopCount, 2u);
}

TEST(Route, RelayCandidatesReplaceAndChooseByCost)
{
    Route routes[Route::kMembers];
    const Route* byMember[Route::kMembers] = {};
    for (int32_t i = 0; i < Route::kMembers; ++i) {
        routes[i].mMemberIndex = i;
        byMember[i] = &routes[i];
    }
    Route& target = routes[0];
    routes[1].RttQ3 = 100;
    routes[2].RttQ3 = 50;
    target.addRelayCandidate(1, 10, 20, 1000, routes[1]); // 100 + 40 + 20 = 160
    target.addRelayCandidate(2, 10, 20, 1000, routes[2]); // 110
    EXPECT_EQ(target.bestRelay(byMember, 8).mMember, 2);
    // An offer for a listed member replaces it even when worse.
    target.addRelayCandidate(2, 100, 500, 1000, routes[2]);
    EXPECT_EQ(target.bestRelay(byMember, 8).mMember, 1);
    EXPECT_EQ(target.bestRelay(byMember, 8).mCost, 160u);
    // A path through the target's own member, or too long, does not serve.
    routes[1].mForwardNum = 1;
    routes[1].mForwardPath[0] = 0;
    EXPECT_EQ(target.bestRelay(byMember, 8).mMember, 2);
    routes[1].mForwardPath[0] = 5;
    EXPECT_EQ(target.bestRelay(byMember, 3).mMember, 2);
    // Four entries full: a cheaper offer takes the first no cheaper.
    target.addRelayCandidate(3, 0, 0, 1000, routes[3]);
    target.addRelayCandidate(4, 0, 0, 1000, routes[4]);
    routes[5].RttQ3 = 1;
    target.addRelayCandidate(5, 0, 0, 1000, routes[5]);
    EXPECT_EQ(target.bestRelay(byMember, 8).mMember, 5);
    // Candidates expire with their life time.
    target.step(1000);
    EXPECT_EQ(target.bestRelay(byMember, 8).mMember, -1);
}

TEST(Route, SendGapFollowsTheTimeBetweenSends)
{
    Route route;
    route.sendStatistics(100);
    route.step(40);
    route.scheduleGap();
    EXPECT_EQ(route.mSendGap, 40u);
    route.step(100);
    route.scheduleGap(); // not again before the next send
    EXPECT_EQ(route.mSendGap, 40u);
    route.sendStatistics(100);
    route.step(200);
    route.scheduleGap();
    EXPECT_EQ(route.mSendGap, (200u + 15u * 40u) / 16u);
    route.offerQueueDelay(30);
    route.offerQueueDelay(10);
    route.step(1);
    EXPECT_EQ(route.mQueueDelay, 30u);
    route.step(1);
    EXPECT_EQ(route.mQueueDelay, 0u);
}

} // namespace
