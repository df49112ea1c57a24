#pragma once
#include <cstdint>
#include <mutex>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_object.h"
#include "engine/network/platform/net_peer_link.h"
#include "engine/network/platform/net_unique_id.h"
#include "engine/network/session/net_rate_meter.h"

class KxPropertyList;

namespace nNetwork {

// What this peer knows of one other peer: the connection layer's slot that
// reaches it, the member it is, the path (direct or through relays), its
// sequence counters and the measured link statistics (rates, round-trip
// quartiles, loss, queue delay) that drive the transport's bandwidth and
// the standard protocol's repeat level. The session database holds 16.
class Route : public KxObject {
public:
    static constexpr int32_t kMembers = 16;
    static constexpr int32_t kMaxPath = 15;
    static constexpr int32_t kCandidates = 4;
    static constexpr int32_t kLossSlots = 8;
    static constexpr int32_t kRttSamples = 64;
    static constexpr uint32_t kUserDataSize = 64;
    static constexpr uint32_t kAddressBytes = 32;

    Route() { reset(); }
    // The registered members, in their order.
    void registerProperties(KxPropertyList* list) override;

    // Every field back to its start value.
    void reset();
    void setPeer(bool active, const KxNetUniqueId& id, const uint8_t addresses[kAddressBytes]);
    void connect(int32_t peerSlot);
    void disconnect();
    void markKeyed() { mKeyed = true; }
    // Kept only while no error is set.
    void setError(const KxNetError& error);

    // One accepted segment of sequence with bytes, come over hops relays.
    void receiveStatistics(uint32_t sequence, uint32_t bytes, uint32_t hops);
    void sendStatistics(uint32_t bytes);
    // The first scheduling of a direct route after a send folds the time
    // since that send into the send gap.
    void scheduleGap();
    void addRttSample(uint32_t milliseconds);
    void addLossSample(float loss);
    // Once a frame for an active route.
    void step(uint32_t elapsed);
    // The largest offer of a step becomes its queue delay.
    void offerQueueDelay(uint32_t milliseconds);

    struct Relay {
        int32_t mMember = -1;
        uint32_t mCost = 0;
        uint32_t mGap = 0;
    };
    // Member k reaches this route's peer with gap and round trip, for life
    // ms; via is this peer's route to k.
    void addRelayCandidate(int32_t member, uint32_t gap, uint32_t roundTrip, int32_t life, const Route& via);
    void removeRelayCandidate(int32_t member);
    // The cheapest usable candidate (mMember -1 when none): its route in
    // routesByMember must serve a member, must not pass through this
    // route's member and may have at most publicMembers - 3 relays.
    Relay bestRelay(const Route* const routesByMember[kMembers], int32_t publicMembers) const;

    // Registered members.
    int32_t mPeerId;
    int32_t mMemberIndex;
    int32_t mDirectIndex;
    uint32_t mForwardNum;
    uint32_t mSendSequence;
    uint32_t mRecvSequence;
    uint32_t mSendElapse;
    uint32_t mRecvElapse;
    uint32_t SendRate;
    uint32_t SendInterval;
    uint32_t RecvRate;
    uint32_t RecvInterval;
    uint32_t RttQ3;
    uint32_t Rtt;
    uint32_t Iqr;
    float RecvLoss;
    float SendLoss;
    float BaseLoss;
    uint32_t mQueueDelay;
    uint32_t mBandwidth;

    // The rest.
    // The member id this route's peer has in the session.
    uint32_t mId;
    KxNetError mError;
    uint32_t mErrorElapse;
    KxNetUniqueId mPeerUniqueId;
    uint8_t mAddresses[kAddressBytes];
    bool mActive;
    uint32_t mPeerKey;
    uint32_t mSendIdle;
    uint32_t mRecvIdle;
    uint32_t mPeerRecvIdle;
    int32_t mConnectTimers[2];
    // The platform's number for the request that opened the route.
    uint32_t mRequest;
    // The peer link's connect under way (0 none), whether the connection
    // layer gave it up, and when the next attempt is due (network clock
    // ms, 0 none).
    uint32_t mConnectTask;
    bool mConnectGivenUp;
    uint64_t mConnectDeadline;
    // Where a connect reaches the peer; lives as long as the route.
    KxNetLinkRequest mLinkRequest;
    // When the connection layer next looks for another way to the peer
    // (network clock ms, 0 none).
    uint64_t mPathOfferTime;
    bool mConnected;
    bool mKeyed;
    bool mSentThisFrame;
    uint8_t mUserData[kUserDataSize];
    uint32_t mHopCount;
    int32_t mForwardPath[kMaxPath];
    uint32_t mRelayGaps[kMaxPath];
    RateMeter mSendMeter;
    RateMeter mRecvMeter;
    uint32_t mRecvBroadcastSequence;
    uint32_t mSendCount;
    uint32_t mSendSequenceAtSecond;
    uint32_t mRecvCount;
    uint32_t RttQ1;
    uint32_t RttQ2;
    uint32_t mRttSampleCount;
    float mLossSample[kLossSlots];
    float mUtilisation;
    uint32_t mSchedulePriority;
    uint32_t mSendGap;
    uint32_t mDatagramSize;
    int32_t mIncreaseHold;
    int32_t mDecreaseHold;
    uint32_t mDecreaseStep;
    int64_t mSendDebt;
    int32_t mSecondTimer;
    uint32_t mSentBits;
    // Held around the protocols' work on this route: sends may come from
    // other threads while the main thread steps, and a delivery may send.
    std::recursive_mutex mLock;

private:
    struct Candidate {
        int32_t mMember = -1;
        uint32_t mGap = 0;
        uint32_t mRoundTrip = 0;
        int32_t mLife = 0;
        uint32_t mCost = 0;
    };
    struct LossSlot {
        uint32_t mHighest = 0;
        uint32_t mDatagrams = 0;
    };
    void clearLossWindow(uint32_t first);
    void computeQuartiles();

    Candidate mCandidates[kCandidates];
    LossSlot mLossWindow[kLossSlots];
    int32_t mLossIndex;
    uint32_t mLossFirst;
    uint32_t mLossBase;
    uint32_t mLossDatagrams;
    int32_t mLossSampleIndex;
    uint8_t mRttRing[kRttSamples];
    uint32_t mRttBuckets[kRttSamples];
    uint32_t mOfferedDelay;
    bool mScheduled;
};

} // namespace nNetwork
