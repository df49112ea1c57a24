#include "engine/network/session/net_transport.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/network/platform/net_clock.h"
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
constexpr uint32_t kConnectionlessCapacity = 512;
constexpr uint32_t kMinimumRoom = 16;
constexpr uint32_t kHearingMs = 2000;
constexpr uint32_t kKeepAliveMs = 1001;
constexpr uint32_t kRelayedPlainGapMs = 256;
constexpr uint32_t kRelayedBudget = 256;
constexpr uint32_t kRecvIdleUnit = 4096;
constexpr uint32_t kRecvIdleGap = 64;
constexpr int64_t kDebtPerByte = 8192;
constexpr int64_t kDebtFloorFactor = 16;
constexpr int32_t kScheduleSize = 16;
constexpr uint32_t kScheduleEmpty = 0xFFFFFFFFu;
constexpr int32_t kForwardKeep = 10;
constexpr uint32_t kForwardRecord = 1024;

// Route and forward-queue entries of the send schedule, ascending by key; an equal key goes
// before the one already there.
struct Schedule {
    struct Entry {
        uint32_t mKey = kScheduleEmpty;
        int32_t mRoute = -1;
        int32_t mQueue = -1;
    };
    void add(uint32_t key, int32_t route, int32_t queue)
    {
        for (int32_t i = 0; i < kScheduleSize; ++i) {
            if (mEntries[i].mKey >= key) {
                for (int32_t j = kScheduleSize - 1; j > i; --j)
                    mEntries[j] = mEntries[j - 1];
                mEntries[i] = Entry{key, route, queue};
                return;
            }
        }
    }
    Entry mEntries[kScheduleSize];
};

} // namespace

Transport::Transport(SessionDatabase* database) : mpDatabase(database) {}

Transport::~Transport()
{
    for (Protocol*& p : mpProtocol) {
        delete p;
        p = nullptr;
    }
}

void Transport::setSession(TransportSession* session)
{
    mpSession = session;
    if (session)
        mpDatabase = session->getDatabase();
    for (Protocol* p : mpProtocol)
        if (p)
            p->setSession(session);
}

int32_t Transport::setProtocol(int32_t slot, Protocol* protocol)
{
    if (slot < 0 || slot >= kSlots)
        return -1;
    if (protocol && mpSession)
        protocol->setSession(mpSession);
    if (mpProtocol[slot] != protocol)
        delete mpProtocol[slot];
    mpProtocol[slot] = protocol;
    return slot;
}

void Transport::addRoute(int32_t route)
{
    for (Protocol* p : mpProtocol)
        if (p)
            p->routeOpened(route);
}

void Transport::removeRoute(int32_t route)
{
    for (Protocol* p : mpProtocol)
        if (p)
            p->routeRemoved(route);
    for (ForwardQueue& q : mForwardQueue)
        if (q.mRouteIndex == route)
            freeForwardQueue(q);
}

void Transport::freeForwardQueue(ForwardQueue& q)
{
    q.detach();
    q.mRouteIndex = -1;
    q.mRouteKey = 0;
    q.mPriority = -1;
    q.mInterval = 0;
    q.mLastSend = 0;
}

void Transport::sendForwardQueue(PacketWriter& writer, ForwardQueue& q, uint64_t now)
{
    if (q.mLastSend != 0) {
        const uint32_t elapsed = uint32_t(std::min<uint64_t>(now - q.mLastSend, 0xFFFFFFFFu));
        q.mInterval = q.mInterval == 0 ? elapsed : (elapsed + 15 * q.mInterval) / 16;
        q.mLastSend = 0;
    }
    const int32_t length = q.frontLength();
    if (length <= 0 || uint32_t(length) > writer.getRoomLeft() || uint32_t(length) > kForwardRecord)
        return;
    uint8_t record[kForwardRecord];
    q.popInto(record, sizeof(record));
    writer.appendSegment(record, uint32_t(length));
    q.mPriority += length;
    q.mLastSend = now;
}

bool Transport::forwardSegment(int32_t route, const SegmentHeader& header, PacketReader& packet)
{
    if (route < 0 || route >= kRoutes || !mpPool)
        return false;
    const uint32_t key = header.mSource.mKey ^ header.mDestination.mKey;
    ForwardQueue* queue = nullptr;
    for (ForwardQueue& q : mForwardQueue)
        if (q.mRouteIndex == route && q.mRouteKey == key) {
            queue = &q;
            break;
        }
    if (!queue) {
        for (ForwardQueue& q : mForwardQueue)
            if (q.mRouteIndex < 0) {
                if (!q.attach(mpPool, 0, nullptr))
                    return false;
                q.mRouteIndex = route;
                q.mRouteKey = key;
                q.mPriority = 0;
                queue = &q;
                break;
            }
    }
    if (!queue || queue->getBlockCount() > kForwardBlockLimit)
        return false;
    SegmentHeader next = header;
    --next.mRelaysAhead;
    // The second data area is not carried on: no protocol writes one.
    next.mSecondLength = 0;
    uint8_t head[SegmentHeader::kFixedSize + 2 * (1 + SegmentHeader::kMaxIdLength) + SegmentHeader::kMaxRelays];
    BitWriter out(head, sizeof(head));
    next.write(out);
    uint8_t body[SegmentHeader::kMaxDataLength];
    BitReader in = packet.data();
    const uint32_t length = in.getLeft();
    if (out.isOverflow() || length > sizeof(body) || !in.readBytes(body, length))
        return false;
    return queue->pushParts(head, out.getSize(), body, length);
}

bool Transport::send(const void* data, uint32_t length, int32_t route, uint32_t slotAndFlags, int32_t arg, uint32_t tag)
{
    Protocol* protocol = getProtocol(int32_t(slotAndFlags >> 16));
    const uint32_t flags = slotAndFlags & 0xFFFFu;
    if (!protocol)
        return false;
    if (protocol->isConnectionless())
        return protocol->queue(data, length, route, flags, arg, tag);
    if (!mpDatabase || route < 0 || route >= kRoutes)
        return false;
    Route& r = mpDatabase->getRoute(route);
    std::lock_guard<std::recursive_mutex> lock(r.mLock);
    if (!r.mActive || r.mError.mNo != 0)
        return false;
    if (protocol->queue(data, length, route, flags, arg, tag))
        return true;
    r.setError(KxNetError{Protocol::kErrorRefused, 0, kNetNoNative});
    return false;
}

void Transport::update(uint64_t now, float fps)
{
    if (!mpSession || !mpDatabase)
        return;
    stepStatistics(now);
    sendConnectionless();
    const int32_t k = sendsPerRoute(fps);
    for (int32_t i = 0; i < kRoutes; ++i)
        for (int32_t n = 0; n < k; ++n)
            sendRoute(i, now);
    std::unique_lock<std::recursive_mutex> locks[kRoutes];
    for (int32_t i = 0; i < kRoutes; ++i)
        locks[i] = std::unique_lock<std::recursive_mutex>(mpDatabase->getRoute(i).mLock);
    for (Protocol* p : mpProtocol)
        if (p)
            p->step();
}

void Transport::sendConnectionless()
{
    if (!mpSession || !mpDatabase || !(mpDatabase->mState & SessionDatabase::STATE_IN_SESSION))
        return;
    PacketWriter writer(kConnectionlessCapacity);
    bool wrote = false;
    for (int32_t slot = kSlots - 1; slot >= 0; --slot) {
        Protocol* p = mpProtocol[slot];
        if (!p || !p->isConnectionless() || writer.getRoomLeft() < kMinimumRoom)
            continue;
        SegmentHeader header;
        header.mSlot = uint8_t(slot);
        header.mSource.setKey(mpDatabase->mSelfKey);
        header.mDestination.setKey(0);
        if (!writer.beginSegment(header))
            continue;
        BitWriter out = writer.dataWriter();
        if (!p->write(0, out, kConnectionlessCapacity, nullptr) || out.isOverflow()) {
            writer.endSegment(header, 0);
            continue;
        }
        header.mSequence = mBroadcastSendSequence;
        if (!writer.endSegment(header, out.getSize()))
            continue;
        ++mBroadcastSendSequence;
        mpDatabase->mBroadcastSend.add(out.getSize());
        wrote = true;
    }
    if (!wrote)
        return;
    const uint32_t size = writer.finish(mpSession->nextRandom());
    mpSession->sendDatagram(-1, writer.getData(), size);
}

void Transport::fillHeader(SegmentHeader& header, uint8_t slot, Route& r) const
{
    header.mSlot = slot;
    header.mHearing = r.mRecvIdle < kHearingMs;
    if (r.mKeyed)
        header.mSource.setKey(mpDatabase->mSelfKey);
    else
        header.mSource.setId(mpSession->getSelfId());
    if (r.mPeerKey != 0)
        header.mDestination.setKey(r.mPeerKey);
    else
        header.mDestination.setId(r.mPeerUniqueId);
    // Only the first mForwardNum entries are the path: a route back to direct, or on a
    // shorter path, keeps the old members behind them.
    header.mRelayCount = std::min<uint32_t>(r.mForwardNum, Route::kMaxPath);
    for (uint32_t i = 0; i < header.mRelayCount; ++i)
        header.mPath[i] = uint8_t(r.mForwardPath[i]);
    header.mRelaysAhead = header.mRelayCount;
}

bool Transport::writeSegments(PacketWriter& writer, int32_t index, Route& r, uint32_t budget)
{
    std::lock_guard<std::recursive_mutex> lock(r.mLock);
    bool wrote = false;
    for (int32_t slot = kSlots - 1; slot >= 0; --slot) {
        Protocol* p = mpProtocol[slot];
        if (!p || p->isConnectionless())
            continue;
        SegmentHeader header;
        fillHeader(header, uint8_t(slot), r);
        const uint32_t headerSize = header.getSize();
        if (writer.getSize() + headerSize + PacketWriter::kPadReserve >= budget || !writer.beginSegment(header))
            continue;
        uint32_t left = budget - writer.getSize() - PacketWriter::kPadReserve;
        if (r.mForwardNum != 0)
            left = std::min(left, kRelayedBudget > headerSize ? kRelayedBudget - headerSize : 0u);
        BitWriter out = writer.dataWriter();
        if (!p->write(index, out, left, &r) || out.isOverflow()) {
            writer.endSegment(header, 0);
            continue;
        }
        header.mSequence = r.mSendSequence;
        if (!writer.endSegment(header, out.getSize()))
            continue;
        ++r.mSendSequence;
        r.sendStatistics(out.getSize());
        wrote = true;
    }
    return wrote;
}

void Transport::sendRoute(int32_t index, uint64_t now)
{
    if (!mpSession || !mpDatabase || index < 0 || index >= kRoutes)
        return;
    Route& a = mpDatabase->getRoute(index);
    if (!a.mConnected || a.mError.mNo != 0 || a.mSendDebt > 0)
        return;
    PacketWriter writer(a.mDatagramSize);
    const uint32_t perInterval = mIntervalMax == 0 ? 1 : std::max(1000 / mIntervalMax, 1u);
    const uint32_t budget = std::min(a.mDatagramSize, (a.mBandwidth / 8) / perInterval);

    Schedule schedule;
    if (a.mForwardNum == 0) {
        for (int32_t i = 0; i < kRoutes; ++i) {
            Route& r = mpDatabase->getRoute(i);
            if (r.mDirectIndex != index)
                continue;
            schedule.add(r.mSchedulePriority, i, -1);
            r.mSchedulePriority = r.mSchedulePriority * 15 / 16;
        }
    }
    for (int32_t i = 0; i < kForwardQueues; ++i) {
        ForwardQueue& q = mForwardQueue[i];
        if (q.mRouteIndex != index)
            continue;
        if (!a.mConnected || a.mForwardNum != 0 || (q.getCount() == 0 && q.mPriority < kForwardKeep)) {
            freeForwardQueue(q);
            continue;
        }
        schedule.add(uint32_t(q.mPriority), -1, i);
        q.mPriority = q.mPriority * 15 / 16;
    }
    bool wrote = false;
    for (const Schedule::Entry& e : schedule.mEntries) {
        if (e.mQueue >= 0) {
            const uint32_t before = writer.getSize();
            sendForwardQueue(writer, mForwardQueue[e.mQueue], now);
            wrote |= writer.getSize() != before;
            if (writer.getSize() + PacketWriter::kPadReserve > budget)
                break;
            continue;
        }
        if (e.mRoute < 0)
            break;
        Route& r = mpDatabase->getRoute(e.mRoute);
        r.scheduleGap();
        if (!mFastTransfer && r.mSendElapse < mIntervalMin)
            continue;
        if (r.mSendElapse < kRecvIdleGap * (r.mRecvElapse / kRecvIdleUnit))
            continue;
        if (r.mForwardNum != 0) {
            const uint32_t gap = r.mKeyed ? uint32_t(2 * r.mSendGap + r.RttQ3 / 4) : kRelayedPlainGapMs;
            if (r.mSendElapse < gap)
                continue;
        }
        wrote |= writeSegments(writer, e.mRoute, r, budget);
        if (writer.getSize() + PacketWriter::kPadReserve > budget)
            break;
    }
    if (!wrote && a.mSendIdle < kKeepAliveMs)
        return;
    const uint32_t size = writer.finish(mpSession->nextRandom());
    const int64_t floor = -kDebtFloorFactor * int64_t(a.mBandwidth);
    a.mSendDebt = std::max(a.mSendDebt, floor) + kDebtPerByte * size;
    a.mSentBits += uint32_t(kDebtPerByte * size);
    a.mSendIdle = 0;
    mpSession->sendDatagram(a.mPeerId, writer.getData(), size);
}

int32_t Transport::findRoute(const SegmentHeader::End& end, bool refuseKeyed) const
{
    if (end.mIdLength == 0)
        return mpDatabase->findRouteByKey(end.mKey);
    for (int32_t i = 0; i < kRoutes; ++i) {
        Route& r = mpDatabase->getRoute(i);
        if (r.mActive && end.matches(r.mPeerUniqueId))
            return refuseKeyed && r.mKeyed ? -1 : i;
    }
    return -1;
}

int32_t Transport::findRouteByMember(int32_t member) const
{
    for (int32_t i = 0; i < kRoutes; ++i)
        if (mpDatabase->getRoute(i).mMemberIndex == member)
            return i;
    return -1;
}

void Transport::receive(const void* data, uint32_t length, const KxNetUniqueId& peer)
{
    if (!mpSession || !mpDatabase || mpSession->isClosing() || !data)
        return;
    uint8_t bytes[PacketWriter::kStreamSize * 2];
    if (length > sizeof(bytes))
        return;
    std::memcpy(bytes, data, length);
    PacketReader packet;
    if (!packet.open(bytes, length))
        return;
    const int32_t route = mpDatabase->findRouteById(peer);
    if (route < 0)
        return;
    mpDatabase->getRoute(route).mRecvIdle = 0;
    SegmentHeader header;
    while (packet.next(header)) {
        bool go;
        if (header.mRelaysAhead != 0) {
            go = receiveRelayed(header, packet, route);
        } else {
            Protocol* p = mpProtocol[header.mSlot & SegmentHeader::FLAG_SLOT];
            if (!p)
                return;
            go = p->isConnectionless() ? receiveConnectionless(header, packet, route, *p)
                                       : receiveDirect(header, packet, route, *p);
        }
        if (!go)
            return;
    }
}

bool Transport::receiveConnectionless(const SegmentHeader& header, PacketReader& packet, int32_t route,
                                      Protocol& protocol)
{
    if (header.mSource.mIdLength != 0 || mpDatabase->findRouteByKey(header.mSource.mKey) != route)
        return false;
    Route& r = mpDatabase->getRoute(route);
    if (header.mSequence < r.mRecvBroadcastSequence)
        return false;
    r.mRecvBroadcastSequence = header.mSequence;
    mpDatabase->mBroadcastRecv.add(header.mFirstLength);
    BitReader in = packet.data();
    protocol.read(route, in);
    return true;
}

bool Transport::receiveDirect(const SegmentHeader& header, PacketReader& packet, int32_t route, Protocol& protocol)
{
    const int32_t source = findRoute(header.mSource, true);
    if (source < 0)
        return false;
    if (header.mRelayCount == 0) {
        if (source != route)
            return false;
    } else {
        const int32_t last = findRouteByMember(header.mPath[header.mRelayCount - 1]);
        if (last >= 0 && last != route)
            return false;
    }
    const bool ours = header.mDestination.mIdLength != 0 ? header.mDestination.matches(mpSession->getSelfId())
                                                         : header.mDestination.mKey == mpDatabase->mSelfKey;
    Route& s = mpDatabase->getRoute(source);
    if (ours && header.mSequence > s.mRecvSequence) {
        s.mRecvSequence = header.mSequence;
        s.receiveStatistics(header.mSequence, header.mFirstLength, header.mRelayCount + 1);
    }
    if (!ours || (!protocol.isSystem() && s.mMemberIndex < 0))
        return true;
    if (header.mHearing)
        s.mPeerRecvIdle = 0;
    if (header.mRelayCount != 0 && s.mForwardNum == 0 && std::max(s.mRecvIdle, s.mPeerRecvIdle) > kSilentMs) {
        uint8_t back[SegmentHeader::kMaxRelays];
        for (uint32_t i = 0; i < header.mRelayCount; ++i)
            back[i] = header.mPath[header.mRelayCount - 1 - i];
        mpSession->offerPath(source, route, mpDatabase->getRoute(route).mSendGap, back, header.mRelayCount);
        s.mPathOfferTime = KxNetClock::instance().now() + kPathOfferWaitMs;
    }
    BitReader in = packet.data();
    std::lock_guard<std::recursive_mutex> lock(s.mLock);
    protocol.read(source, in);
    return true;
}

bool Transport::receiveRelayed(const SegmentHeader& header, PacketReader& packet, int32_t route)
{
    const uint32_t n = header.mRelayCount;
    const uint32_t k = header.mRelaysAhead;
    if (k > n)
        return false;
    const int32_t previous = k == n ? findRoute(header.mSource, false) : findRouteByMember(header.mPath[n - k - 1]);
    if (previous != route)
        return false;
    if (int32_t(header.mPath[n - k]) != mpDatabase->getSelfIndex())
        return false;
    const int32_t next = k == 1 ? findRoute(header.mDestination, false) : findRouteByMember(header.mPath[n - k + 1]);
    // A segment that cannot go on is skipped; the datagram goes on.
    if (next >= 0 && mpDatabase->getRoute(next).mForwardNum == 0)
        forwardSegment(next, header, packet);
    return true;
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
