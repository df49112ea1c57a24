#include "engine/network/session/net_transport.h"

#include <algorithm>

#include "engine/network/session/net_protocol.h"
#include "engine/network/session/net_route.h"
#include "engine/network/session/net_session_database.h"

namespace nNetwork {

namespace {

constexpr float kLossFloor = 0.15f;
constexpr float kLossStart = 0.05f;
constexpr uint32_t kIqrHigh = 256;
constexpr uint32_t kIqrLow = 96;
constexpr uint32_t kRttHigh = 96;
constexpr uint32_t kRecvIdleGrowth = 1000;
constexpr float kFullUse = 1.0f;
constexpr float kHalfUse = 0.5f;
constexpr float kFramesBits = 4096.0f;
constexpr int32_t kMaxSends = 16;

} // namespace

Transport::Transport(SessionDatabase* database) : mpDatabase(database) {}

Transport::~Transport()
{
    for (Protocol*& p : mpProtocol) {
        delete p;
        p = nullptr;
    }
}

int32_t Transport::setProtocol(int32_t slot, Protocol* protocol)
{
    if (slot < 0 || slot >= kSlots)
        return -1;
    if (mpProtocol[slot] != protocol)
        delete mpProtocol[slot];
    mpProtocol[slot] = protocol;
    return slot;
}

void Transport::controlBandwidth(Route& r)
{
    const float x = r.SendLoss - std::min(r.BaseLoss, kLossFloor);
    if (r.mDecreaseHold < 0) {
        r.mDecreaseStep = 0;
        const bool jitter = !mFastTransfer && (r.Iqr >= kIqrHigh || (r.Iqr >= kIqrLow && r.RttQ3 <= 2 * r.Iqr) ||
                                               (r.Rtt >= kRttHigh && r.RttQ3 < r.Rtt));
        if (x > kLossStart || jitter)
            r.mDecreaseHold = kDecreasePeriodMs;
    }
    const bool decreasing = r.mDecreaseHold >= 0;
    if (decreasing) {
        if (r.mDecreaseStep == 0) {
            r.mBandwidth = r.mBandwidth * 8 / 10;
            r.mDecreaseStep = 1;
        } else if (r.mDecreaseStep < 2 && x > kLossFloor) {
            r.mBandwidth = r.mBandwidth * 8 / 10;
            r.mDecreaseStep = 2;
        }
        r.mBandwidth = std::max(r.mBandwidth, mBandwidthMin);
        return;
    }
    const float use = r.mBandwidth < mBandwidthTarget ? 0.0f : kHalfUse;
    if (r.mIncreaseHold >= 0 || r.mRecvIdle >= kRecvIdleGrowth || !(r.mUtilisation > use))
        return;
    const uint32_t before = r.mBandwidth;
    if (x <= 0.0f && r.RttQ3 >= r.Rtt && r.Iqr < r.RttQ3 / 2)
        r.mBandwidth += r.mBandwidth / 8;
    r.mBandwidth = std::min(r.mBandwidth, mBandwidthMax);
    if (r.mBandwidth != before)
        r.mIncreaseHold = kIncreaseHoldMs;
}

void Transport::stepStatistics(uint64_t now)
{
    if (!mStepped) {
        mStepped = true;
        mLastStep = now;
    }
    const uint32_t elapsed = uint32_t(std::min<uint64_t>(now - mLastStep, kMaxStepMs));
    mLastStep = now;
    if (!mpDatabase)
        return;
    mpDatabase->mBroadcastSend.step(elapsed);
    mpDatabase->mBroadcastRecv.step(elapsed);
    for (int32_t i = 0; i < kRoutes; ++i) {
        Route& r = mpDatabase->getRoute(i);
        if (mFastTransfer && r.mActive && r.mUtilisation != kFullUse)
            r.mBandwidth = mBandwidthMax;
        r.step(elapsed);
        if (r.mKeyed && r.mForwardNum == 0)
            controlBandwidth(r);
        if (mFastTransfer && r.mActive)
            r.mUtilisation = kFullUse;
    }
}

int32_t Transport::sendsPerRoute(float fps) const
{
    if (!mFastTransfer || fps <= 0.0f)
        return 1;
    const int32_t k = int32_t(float(mBandwidthMax) / (fps * kFramesBits)) + 1;
    return std::min(k, kMaxSends);
}

} // namespace nNetwork
