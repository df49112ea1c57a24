#include "engine/network/session/net_route.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"

namespace nNetwork {

namespace {

constexpr uint32_t kStartRtt = 256;
constexpr uint32_t kStartBandwidth = 65536;
constexpr uint32_t kStartDatagramSize = 512;
constexpr int32_t kSecondMs = 1000;
// A window needs more datagrams than this before it tells a loss.
constexpr uint32_t kLossMinimum = 19;
constexpr uint32_t kBucketMs = 32;
constexpr uint32_t kQuartileSamples = 16;
constexpr uint32_t kIqrCap = 1024;

uint32_t bucketOf(uint32_t sample)
{
    if (sample < kBucketMs)
        return 1;
    if (sample >= kBucketMs * (Route::kRttSamples + 1))
        return Route::kRttSamples;
    return sample / kBucketMs;
}

} // namespace

void Route::reset()
{
    mPeerId = -1;
    mMemberIndex = -1;
    mDirectIndex = -1;
    mForwardNum = 0;
    mSendSequence = 1;
    mRecvSequence = 0;
    mSendElapse = mRecvElapse = 0;
    SendRate = SendInterval = RecvRate = RecvInterval = 0;
    RttQ3 = Rtt = kStartRtt;
    Iqr = 0;
    RecvLoss = SendLoss = BaseLoss = 0.0f;
    mQueueDelay = 0;
    mBandwidth = kStartBandwidth;
    mId = 0;
    mError = KxNetError{};
    mErrorElapse = 0;
    mPeerUniqueId.reset();
    std::memset(mAddresses, 0, sizeof(mAddresses));
    mActive = false;
    mPeerKey = 0;
    mSendIdle = mRecvIdle = mPeerRecvIdle = 0;
    mConnectTimers[0] = mConnectTimers[1] = 0;
    mRequest = 0;
    mConnectTask = 0;
    mConnectGivenUp = false;
    mConnectDeadline = 0;
    mLinkRequest = KxNetLinkRequest{};
    mPathOfferTime = 0;
    mConnected = mKeyed = mSentThisFrame = false;
    std::memset(mUserData, 0, sizeof(mUserData));
    mHopCount = 0;
    std::fill(std::begin(mForwardPath), std::end(mForwardPath), -1);
    std::fill(std::begin(mRelayGaps), std::end(mRelayGaps), 0u);
    mSendMeter.reset();
    mRecvMeter.reset();
    mRecvBroadcastSequence = 0;
    mSendCount = mSendSequenceAtSecond = mRecvCount = 0;
    RttQ1 = RttQ2 = kStartRtt;
    mRttSampleCount = 0;
    std::fill(std::begin(mLossSample), std::end(mLossSample), 0.0f);
    mUtilisation = 0.0f;
    mSchedulePriority = 0;
    mSendGap = 0;
    mDatagramSize = kStartDatagramSize;
    mIncreaseHold = mDecreaseHold = 0;
    mDecreaseStep = 0;
    mSendDebt = 0;
    mSecondTimer = kSecondMs;
    mSentBits = 0;
    for (Candidate& c : mCandidates)
        c = Candidate{};
    clearLossWindow(0);
    mLossSampleIndex = 0;
    std::memset(mRttRing, 0, sizeof(mRttRing));
    std::memset(mRttBuckets, 0, sizeof(mRttBuckets));
    mOfferedDelay = 0;
    mScheduled = false;
}

void Route::registerProperties(KxPropertyList* list)
{
    KxObject::registerProperties(list);
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_S32>(this, "mPeerId", mPeerId));
    list->addProperty(P::member<P::TYPE_S32>(this, "mMemberIndex", mMemberIndex));
    list->addProperty(P::member<P::TYPE_S32>(this, "mDirectIndex", mDirectIndex));
    list->addProperty(P::member<P::TYPE_U32>(this, "mForwardNum", mForwardNum));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSendSequence", mSendSequence));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRecvSequence", mRecvSequence));
    list->addProperty(P::member<P::TYPE_U32>(this, "mSendElapse", mSendElapse));
    list->addProperty(P::member<P::TYPE_U32>(this, "mRecvElapse", mRecvElapse));
    list->addProperty(P::member<P::TYPE_U32>(this, "SendRate", SendRate));
    list->addProperty(P::member<P::TYPE_U32>(this, "SendInterval", SendInterval));
    list->addProperty(P::member<P::TYPE_U32>(this, "RecvRate", RecvRate));
    list->addProperty(P::member<P::TYPE_U32>(this, "RecvInterval", RecvInterval));
    list->addProperty(P::member<P::TYPE_U32>(this, "RttQ3", RttQ3));
    list->addProperty(P::member<P::TYPE_U32>(this, "Rtt", Rtt));
    list->addProperty(P::member<P::TYPE_U32>(this, "Iqr", Iqr));
    list->addProperty(P::member<P::TYPE_F32>(this, "RecvLoss", RecvLoss));
    list->addProperty(P::member<P::TYPE_F32>(this, "SendLoss", SendLoss));
    list->addProperty(P::member<P::TYPE_F32>(this, "BaseLoss", BaseLoss));
    list->addProperty(P::member<P::TYPE_U32>(this, "mQueueDelay", mQueueDelay));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBandwidth", mBandwidth));
}

void Route::setPeer(bool active, const KxNetUniqueId& id, const uint8_t addresses[kAddressBytes])
{
    mActive = active;
    mPeerUniqueId.assign(id);
    if (addresses)
        std::memcpy(mAddresses, addresses, sizeof(mAddresses));
}

void Route::connect(int32_t peerSlot)
{
    mPeerId = peerSlot;
    mConnected = true;
    mRecvIdle = 0;
}

void Route::disconnect()
{
    mPeerId = -1;
    mConnected = false;
}

void Route::setError(const KxNetError& error)
{
    if (mError.mNo == 0)
        mError = error;
}

void Route::clearLossWindow(uint32_t first)
{
    for (LossSlot& s : mLossWindow)
        s = LossSlot{};
    mLossIndex = 0;
    mLossFirst = first;
    mLossBase = 0;
    mLossDatagrams = 0;
}

void Route::receiveStatistics(uint32_t sequence, uint32_t bytes, uint32_t hops)
{
    if (hops != mHopCount)
        clearLossWindow(sequence);
    mRecvMeter.add(bytes);
    mLossWindow[mLossIndex].mHighest = sequence;
    ++mLossWindow[mLossIndex].mDatagrams;
    ++mLossDatagrams;
    const int64_t oldest = mLossBase != 0 ? int64_t(mLossBase) : int64_t(mLossFirst) - 1;
    if (mLossDatagrams > kLossMinimum && oldest < int64_t(sequence))
        RecvLoss = 1.0f - float(mLossDatagrams) / float(int64_t(sequence) - oldest);
    else
        RecvLoss = 0.0f;
    ++mRecvCount;
    mHopCount = hops;
    mRecvElapse = 0;
}

void Route::sendStatistics(uint32_t bytes)
{
    mSendMeter.add(bytes);
    mSchedulePriority += bytes;
    mSendElapse = 0;
    mScheduled = false;
}

void Route::scheduleGap()
{
    if (mScheduled || mForwardNum != 0)
        return;
    mScheduled = true;
    mSendGap = mSendGap == 0 ? mSendElapse : (mSendElapse + 15 * mSendGap) / 16;
}

void Route::addRttSample(uint32_t milliseconds)
{
    Rtt = (milliseconds + 15 * Rtt) / 16;
    const uint32_t slot = mRttSampleCount % kRttSamples;
    if (mRttSampleCount >= uint32_t(kRttSamples))
        --mRttBuckets[mRttRing[slot] - 1];
    const uint32_t bucket = bucketOf(milliseconds);
    mRttRing[slot] = uint8_t(bucket);
    ++mRttBuckets[bucket - 1];
    // Past the largest count the ring stays full.
    mRttSampleCount = mRttSampleCount == UINT32_MAX ? uint32_t(kRttSamples) * 2 : mRttSampleCount + 1;
}

void Route::addLossSample(float loss)
{
    mLossSample[mLossSampleIndex] = loss;
    mLossSampleIndex = (mLossSampleIndex + 1) % kLossSlots;
}

void Route::computeQuartiles()
{
    const uint32_t m = std::min(mRttSampleCount, uint32_t(kRttSamples));
    if (mRttSampleCount < kQuartileSamples) {
        RttQ1 = RttQ2 = RttQ3 = Rtt;
        Iqr = 0;
        return;
    }
    const uint32_t marks[3] = {m / 4, m / 2, m / 4 + m / 2};
    uint32_t* outs[3] = {&RttQ1, &RttQ2, &RttQ3};
    int32_t next = 0;
    uint32_t sum = 0;
    for (uint32_t k = 0; k < uint32_t(kRttSamples) && next < 3; ++k) {
        sum += mRttBuckets[k];
        while (next < 3 && sum > marks[next])
            *outs[next++] = kBucketMs * (k + 1);
    }
    Iqr = RttQ3 - std::min(RttQ1, kIqrCap);
}

void Route::offerQueueDelay(uint32_t milliseconds)
{
    mOfferedDelay = std::max(mOfferedDelay, milliseconds);
}

void Route::step(uint32_t elapsed)
{
    mSendMeter.step(elapsed);
    mRecvMeter.step(elapsed);
    SendRate = mSendMeter.getRate();
    SendInterval = mSendMeter.getInterval();
    RecvRate = mRecvMeter.getRate();
    RecvInterval = mRecvMeter.getInterval();
    mSecondTimer -= int32_t(elapsed);
    if (mSecondTimer < 0) {
        mSendCount = mSendSequence - mSendSequenceAtSecond;
        mSendSequenceAtSecond = mSendSequence;
        computeQuartiles();
        // The window moves on a slot: the one leaving gives its datagrams
        // back and its highest sequence becomes the base.
        mLossIndex = (mLossIndex + 1) % kLossSlots;
        LossSlot& leaving = mLossWindow[mLossIndex];
        mLossDatagrams -= std::min(mLossDatagrams, leaving.mDatagrams);
        if (leaving.mHighest != 0)
            mLossBase = leaving.mHighest;
        leaving = LossSlot{};
        BaseLoss = 1.0f;
        for (float sample : mLossSample)
            BaseLoss = std::min(BaseLoss, sample);
        mUtilisation = mBandwidth ? float(mSentBits) * 0.001f / float(mBandwidth) : 0.0f;
        mSentBits = 0;
        mSecondTimer = kSecondMs;
    }
    mIncreaseHold -= int32_t(elapsed);
    mDecreaseHold -= int32_t(elapsed);
    mConnectTimers[0] -= int32_t(elapsed);
    mConnectTimers[1] -= int32_t(elapsed);
    mSendElapse += elapsed;
    mRecvElapse += elapsed;
    mSendIdle += elapsed;
    mRecvIdle += elapsed;
    mPeerRecvIdle += elapsed;
    mQueueDelay = mOfferedDelay;
    mOfferedDelay = 0;
    mSendDebt -= int64_t(elapsed) * mBandwidth;
    if (mError.mNo != 0)
        mErrorElapse += elapsed;
    for (Candidate& c : mCandidates) {
        if (c.mMember < 0)
            continue;
        c.mLife -= int32_t(elapsed);
        if (c.mLife <= 0)
            c = Candidate{};
    }
    if (mForwardNum != 0) {
        uint32_t gap = 0;
        for (uint32_t i = 0; i < mForwardNum && i < uint32_t(kMaxPath); ++i)
            gap = std::max(gap, mRelayGaps[i]);
        mSendGap = gap;
    }
}

void Route::addRelayCandidate(int32_t member, uint32_t gap, uint32_t roundTrip, int32_t life, const Route& via)
{
    if (member < 0 || member >= kMembers)
        return;
    const uint32_t cost = via.RttQ3 + 4 * std::max(gap, via.mSendGap) + roundTrip;
    Candidate* slot = nullptr;
    for (Candidate& c : mCandidates)
        if (!slot && c.mMember == member)
            slot = &c;
    for (Candidate& c : mCandidates)
        if (!slot && c.mMember < 0)
            slot = &c;
    for (Candidate& c : mCandidates)
        if (!slot && c.mCost >= cost)
            slot = &c;
    if (!slot)
        return;
    *slot = {member, gap, roundTrip, life, cost};
}

void Route::removeRelayCandidate(int32_t member)
{
    for (Candidate& c : mCandidates)
        if (c.mMember == member)
            c = Candidate{};
}

Route::Relay Route::bestRelay(const Route* const routesByMember[kMembers], int32_t publicMembers) const
{
    Relay best;
    for (const Candidate& c : mCandidates) {
        if (c.mMember < 0 || !routesByMember)
            continue;
        const Route* via = routesByMember[c.mMember];
        if (!via || via->mMemberIndex < 0 || int64_t(via->mForwardNum) > int64_t(publicMembers) - 3)
            continue;
        bool passesHere = false;
        for (uint32_t i = 0; i < via->mForwardNum && i < uint32_t(kMaxPath); ++i)
            passesHere |= mMemberIndex >= 0 && via->mForwardPath[i] == mMemberIndex;
        if (passesHere)
            continue;
        if (best.mMember < 0 || c.mCost <= best.mCost)
            best = {c.mMember, c.mCost, c.mGap};
    }
    return best;
}

} // namespace nNetwork
