#include "engine/network/session/net_connect.h"

#include <algorithm>
#include <cstring>

#include "engine/network/platform/net_clock.h"
#include "engine/network/platform/net_session.h"
#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_remote_call.h"
#include "engine/network/session/net_route.h"
#include "engine/network/session/net_rpc_net_system.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_system.h"
#include "engine/network/session/net_transport.h"

namespace nNetwork {

Connect::~Connect()
{
    setPeerLink(nullptr);
}

void Connect::setSession(Session* session)
{
    mpSession = session;
    mReceiver.mpConnect = this;
    if (!session)
        return;
    Callback::Entry& e = session->getCallback().getEntry(Session::CHANNEL_CONNECT);
    e.mpParent = &mReceiver;
    e.mBuffering = true;
    e.mRoute = true;
}

bool Connect::sendMessage(int32_t route, const cRemoteCall& call)
{
    if (!mpSession)
        return false;
    uint8_t buffer[Session::kRemoteCallSize];
    BitWriter out(buffer, sizeof(buffer));
    if (!cRemoteCall::serialise(out, call))
        return false;
    return mpSession->send(buffer, out.getSize(), uint32_t(route),
                           3u << Session::SEND_SLOT_SHIFT | Session::SEND_ROUTE | Session::SEND_RELIABLE,
                           Session::CHANNEL_CONNECT);
}

void Connect::setUserData(const uint8_t data[64])
{
    if (!mpSession || !mpSession->getDatabase() || !data)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    RpcNetSystem_Config config;
    for (uint32_t i = 0; i < RpcNetSystem_Config::kWords; ++i) {
        if (std::memcmp(db.mLocalUserData + 8 * i, data + 8 * i, 8) != 0)
            config.mMask = uint8_t(config.mMask | 1u << i);
        std::memcpy(config.mWords[i], data + 8 * i, 8);
    }
    if (config.mMask == 0)
        return;
    for (int32_t r = 0; r < SessionDatabase::kRoutes; ++r)
        if (db.getRoute(r).mActive)
            sendMessage(r, config);
}

void Connect::receiveMessage(int32_t route, const void* data, int32_t size)
{
    if (!mpSession || !mpSession->getDatabase() || route < 0 || route >= SessionDatabase::kRoutes || !data || size <= 0)
        return;
    BitReader in(static_cast<const uint8_t*>(data), uint32_t(size));
    cRemoteCall* call = cRemoteCall::deserialise(in);
    if (!call)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    Route& r = db.getRoute(route);
    const KxDTI* type = call->getDTI();
    if (type->isSameClass(&RpcNetSystem_RouteKey::DTI())) {
        const auto& m = static_cast<const RpcNetSystem_RouteKey&>(*call);
        bool taken = db.isKeyKnown(m.mKey);
        for (int32_t i = 0; i < SessionDatabase::kMembers && !taken; ++i)
            taken = db.isMemberValid(i) && db.getMember(i).mId == m.mKey;
        if (taken) {
            r.setError({kErrorKeyTaken, 0, kNetNoNative});
        } else {
            r.mPeerKey = m.mKey;
            std::memcpy(r.mUserData, m.mUserData, sizeof(r.mUserData));
            sendMessage(route, RpcNetSystem_RouteKeyAck());
        }
    } else if (type->isSameClass(&RpcNetSystem_RouteKeyAck::DTI())) {
        if (r.mError.mNo == 0) {
            r.markKeyed();
            r.mConnectTimers[TIMER_LINK_STATE] = 0;
            r.mConnectTimers[TIMER_HEALTH_CHECK] = kHealthCheckMs;
            r.mPathOfferTime = KxNetClock::instance().now() + kKeyedPathOfferMs;
            if (platform())
                mpSession->getDriver().queueLinkReport(SessionDriver::LINK_CONNECTED, r.mRequest, route);
        }
    } else if (type->isSameClass(&RpcNetSystem_TryConnect::DTI())) {
        if (mRelay)
            r.mConnectDeadline = std::max<uint64_t>(KxNetClock::instance().now(), 1);
    } else if (type->isSameClass(&RpcNetSystem_LinkState::DTI())) {
        receiveLinkState(route, static_cast<const RpcNetSystem_LinkState&>(*call));
    } else if (type->isSameClass(&RpcNetSystem_ReqDetour::DTI())) {
        receiveDetourRequest(route, static_cast<const RpcNetSystem_ReqDetour&>(*call));
    } else if (type->isSameClass(&RpcNetSystem_AnsDetour::DTI())) {
        receiveDetourAnswer(route, static_cast<const RpcNetSystem_AnsDetour&>(*call));
    } else if (type->isSameClass(&RpcNetSystem_HealthCheck::DTI())) {
        r.SendLoss = float(static_cast<const RpcNetSystem_HealthCheck&>(*call).mLoss) / 255.0f;
        r.addLossSample(r.SendLoss);
    } else if (type->isSameClass(&RpcNetSystem_Config::DTI())) {
        const auto& m = static_cast<const RpcNetSystem_Config&>(*call);
        uint8_t* userData = db.isMemberValid(r.mMemberIndex) ? db.getMember(r.mMemberIndex).mUserData : r.mUserData;
        for (uint32_t i = 0; i < RpcNetSystem_Config::kWords; ++i)
            if (m.mMask >> i & 1)
                std::memcpy(userData + 8 * i, m.mWords[i], 8);
    }
    delete call;
}

void Connect::setPeerLink(KxNetPeerLink* link)
{
    if (mpP2p == link)
        return;
    if (mpP2p) {
        mpP2p->setEventReceiver(nullptr);
        delete mpP2p;
    }
    mpP2p = link;
    if (mpP2p)
        mpP2p->setEventReceiver(this);
}

void Connect::sendDatagram(int32_t peer, const uint8_t* data, uint32_t length)
{
    if (mpP2p && data && length > 0)
        mpP2p->send(peer, data, int32_t(length));
}

void Connect::setRelayPath(int32_t a, int32_t b, uint32_t gap, const uint8_t* path, uint32_t count)
{
    if (!mRelay || !mpSession || !mpSession->getDatabase() || !path || a == b || a < 0 || b < 0 ||
        a >= SessionDatabase::kRoutes || b >= SessionDatabase::kRoutes)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    Route& ra = db.getRoute(a);
    const Route& rb = db.getRoute(b);
    if (rb.mForwardNum + count > uint32_t(Route::kMaxPath))
        return;
    for (uint32_t i = 0; i < rb.mForwardNum; ++i)
        for (uint32_t j = 0; j < count; ++j)
            if (rb.mForwardPath[i] == int32_t(path[j]))
                return;
    uint32_t n = 0;
    for (; n < rb.mForwardNum; ++n) {
        ra.mForwardPath[n] = rb.mForwardPath[n];
        ra.mRelayGaps[n] = rb.mSendGap;
    }
    for (uint32_t j = 0; j < count; ++j, ++n) {
        ra.mForwardPath[n] = path[j];
        ra.mRelayGaps[n] = gap;
    }
    ra.mForwardNum = n;
    ra.mDirectIndex = rb.mDirectIndex;
}

KxNetSession* Connect::platform() const
{
    return mpSession ? mpSession->getPlatformSession() : nullptr;
}

uint32_t Connect::idleOf(const Route& route)
{
    return std::max(route.mRecvIdle, route.mPeerRecvIdle);
}

int32_t Connect::openRoute(uint32_t request, const KxNetUniqueId& id, const KxNetLinkRequest& where)
{
    if (!mpSession || !mpSession->getDatabase() || !mpSession->getTransport())
        return -1;
    SessionDatabase& db = *mpSession->getDatabase();
    int32_t free = -1;
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
        const Route& r = db.getRoute(i);
        if (r.mActive && r.mPeerUniqueId.equals(&id)) {
            free = -1;
            break;
        }
        bool served = false;
        for (int32_t m = 0; m < SessionDatabase::kMembers && !served; ++m)
            served = db.isMemberValid(m) && db.getMember(m).mRouteIndex == i;
        if (free < 0 && !r.mActive && !served)
            free = i;
    }
    if (free < 0) {
        if (KxNetSession* p = platform())
            p->onLinkFailed(request);
        return -1;
    }
    Route& r = db.getRoute(free);
    r.reset();
    mpSession->getTransport()->addRoute(free);
    r.mDirectIndex = free;
    r.mBandwidth = mpSession->getTransport()->mBandwidthStart;
    r.setPeer(true, id, nullptr);
    r.mRequest = request;
    r.mLinkRequest = where;
    RpcNetSystem_RouteKey key;
    key.mKey = db.mSelfKey;
    std::memcpy(key.mUserData, db.mLocalUserData, sizeof(key.mUserData));
    sendMessage(free, key);
    // 0 means no deadline, and the clock may read 0 at its start.
    r.mConnectDeadline = std::max<uint64_t>(KxNetClock::instance().now(), 1);
    return free;
}

void Connect::toDirect(int32_t index)
{
    Route& r = mpSession->getDatabase()->getRoute(index);
    r.mDirectIndex = index;
    r.mForwardNum = 0;
}

void Connect::closeRoute(int32_t route, const KxNetError* error)
{
    if (!mpSession || !mpSession->getDatabase() || route < 0 || route >= SessionDatabase::kRoutes)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    Route& r = db.getRoute(route);
    if (!r.mActive)
        return;
    const uint64_t now = KxNetClock::instance().now();
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
        Route& x = db.getRoute(i);
        if (r.mMemberIndex >= 0)
            x.removeRelayCandidate(r.mMemberIndex);
        if (i != route && x.mDirectIndex == route) {
            toDirect(i);
            x.mPathOfferTime = now + 1000;
        }
    }
    if (KxNetSession* p = platform()) {
        // Behind reports still waiting, so the platform hears them in order.
        SessionDriver& driver = mpSession->getDriver();
        const bool wait = driver.hasLinkReports();
        if (!r.mKeyed && wait)
            driver.queueLinkReport(SessionDriver::LINK_FAILED, r.mRequest, route);
        else if (!r.mKeyed)
            p->onLinkFailed(r.mRequest);
        else if (error && wait)
            driver.queueLinkReport(SessionDriver::LINK_DISCONNECTED, 0, route);
        else if (error)
            p->onLinkDisconnected(route);
    }
    if (r.mConnectTask != 0)
        r.mConnectGivenUp = true;
    if (mpSession->getTransport())
        mpSession->getTransport()->removeRoute(route);
    if (r.mMemberIndex >= 0)
        mpSession->getCallback().discard(r.mMemberIndex);
    if (r.mConnected && mpP2p)
        mpP2p->close(r.mPeerId);
    r.reset();
}

void Connect::closeAll()
{
    if (!mpSession || !mpSession->getDatabase())
        return;
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i)
        if (mpSession->getDatabase()->getRoute(i).mActive)
            closeRoute(i, nullptr);
}

bool Connect::isIdle()
{
    if (!mpP2p)
        return true;
    if (mpSession && mpSession->getDatabase())
        for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
            Route& r = mpSession->getDatabase()->getRoute(i);
            if (!r.mActive)
                continue;
            if (r.mConnectTask != 0)
                r.mConnectGivenUp = true;
            if (r.mError.mNo == 0 && !r.mKeyed)
                r.setError({kErrorNeverKeyed, 0, kNetNoNative});
        }
    return mAttempts == 0;
}

void Connect::update()
{
    if (!mpSession || !mpP2p || !mpSession->getDatabase())
        return;
    mpP2p->update();
    const uint64_t now = KxNetClock::instance().now();
    const Census census = checkTimeOuts(now);
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i)
        if (mpSession->getDatabase()->getRoute(i).mActive)
            serveRoute(i, census, now);
}

Connect::Census Connect::checkTimeOuts(uint64_t now)
{
    SessionDatabase& db = *mpSession->getDatabase();
    const uint32_t limit = sNetwork::get() ? sNetwork::get()->mUnresponsiveLimit : sNetwork::kLinkTimeOutMs;
    Census census;
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
        Route& r = db.getRoute(i);
        if (!r.mActive || r.mError.mNo != 0)
            continue;
        const uint32_t t = r.mPeerKey != 0 || limit >= kUnkeyedTimeOutMs ? limit : kUnkeyedTimeOutMs;
        if (r.mRecvElapse > t) {
            r.setError({kErrorTimeOut, 0, kNetNoNative});
        } else {
            if (r.mConnected && r.mRecvIdle > t) {
                if (mpP2p)
                    mpP2p->close(r.mPeerId);
                r.disconnect();
                r.mConnectDeadline = now + kReconnectMs;
            }
            if (r.mConnectDeadline != 0 && now >= r.mConnectDeadline) {
                if (!r.mConnected && r.mConnectTask == 0) {
                    // A full connect queue leaves the deadline for the next
                    // update.
                    r.mConnectTask = mpP2p->requestConnect(&r.mLinkRequest);
                    r.mConnectGivenUp = false;
                    if (r.mConnectTask != 0) {
                        ++mAttempts;
                        if (r.mKeyed)
                            sendMessage(i, RpcNetSystem_TryConnect());
                    }
                }
                if (r.mConnected || r.mConnectTask != 0)
                    r.mConnectDeadline = 0;
            }
        }
        if (r.mKeyed) {
            ++census.mKeyed;
            if (r.mError.mNo == 0)
                census.mHub = i;
            census.mSlowQueues += r.mQueueDelay > 8000 ? 1 : 0;
            census.mSilent += r.mRecvElapse > 4000 ? 1 : 0;
        } else if (r.mConnected || r.mConnectTask != 0) {
            ++census.mUnkeyedBusy;
        }
    }
    return census;
}

void Connect::serveRoute(int32_t index, const Census& census, uint64_t now)
{
    Route& r = mpSession->getDatabase()->getRoute(index);
    if (r.mError.mNo != 0) {
        uint32_t grace = 0;
        if (mErrorGrace && (r.mError.mNo == kErrorSocket || r.mError.mNo == kErrorTimeOut) && census.mKeyed >= 2) {
            grace += census.mSlowQueues * 2 > census.mKeyed ? kGraceMs : 0;
            grace += census.mSilent * 2 > census.mKeyed ? kGraceMs : 0;
        }
        if (r.mConnectTask == 0 && r.mErrorElapse >= grace) {
            const KxNetError error = r.mError;
            closeRoute(index, &error);
        }
        return;
    }
    if (r.mKeyed) {
        if (r.mConnectTimers[TIMER_HEALTH_CHECK] < 0) {
            RpcNetSystem_HealthCheck check;
            check.mLoss = uint8_t(std::clamp(r.RecvLoss, 0.0f, 1.0f) * 255.0f);
            sendMessage(index, check);
            r.mConnectTimers[TIMER_HEALTH_CHECK] = kHealthCheckMs;
        }
        if (mRelay) {
            if (r.mConnectTimers[TIMER_LINK_STATE] < 0) {
                sendLinkState(index);
                r.mConnectTimers[TIMER_LINK_STATE] = kLinkStateMs;
            }
            superviseRelay(index, now);
        }
        return;
    }
    if (mRelay && r.mPathOfferTime != 0 && now >= r.mPathOfferTime) {
        if (census.mHub >= 0) {
            RpcNetSystem_ReqDetour req;
            req.mId.assign(r.mPeerUniqueId);
            sendMessage(census.mHub, req);
            r.mPathOfferTime = 0;
        } else if (census.mUnkeyedBusy == 0) {
            closeRoute(index, nullptr);
        }
    }
}

void Connect::superviseRelay(int32_t index, uint64_t now)
{
    SessionDatabase& db = *mpSession->getDatabase();
    Route& r = db.getRoute(index);
    const bool relayed = r.mForwardNum > 0;
    const uint32_t idle = idleOf(r);
    if ((relayed || r.mPathOfferTime != 0) && r.mConnected && idle < kHearingMs) {
        toDirect(index);
        r.mPathOfferTime = 0;
        return;
    }
    if (!relayed && r.mPathOfferTime == 0 && idle > kSilentMs)
        r.mPathOfferTime = now;
    bool bad = !relayed && idle > kSilentMs;
    if (relayed) {
        const Route& first = db.getRoute(r.mDirectIndex);
        bad = first.mForwardNum > 0 || idleOf(first) > kSilentMs;
        if (bad && r.mPathOfferTime > now + kHearingMs)
            r.mPathOfferTime = now;
    }
    if (r.mPathOfferTime == 0 || now < r.mPathOfferTime)
        return;
    const Route* byMember[SessionDatabase::kMembers] = {};
    for (int32_t m = 0; m < SessionDatabase::kMembers; ++m)
        if (db.isMemberValid(m) && m != db.getSelfIndex()) {
            const int32_t via = db.getMember(m).mRouteIndex;
            if (via >= 0 && via < SessionDatabase::kRoutes)
                byMember[m] = &db.getRoute(via);
        }
    const uint32_t limit = r.mSendGap + r.RttQ3 + (bad ? 1000 : 0);
    const Route::Relay best = r.bestRelay(byMember, db.getInfo().mPublicUsed);
    uint32_t cost = UINT32_MAX;
    if (best.mMember >= 0 && best.mCost <= limit) {
        const int32_t via = db.getMember(best.mMember).mRouteIndex;
        const uint8_t path[1] = {uint8_t(best.mMember)};
        setRelayPath(index, via, std::max(best.mGap, db.getRoute(via).mSendGap), path, 1);
        cost = best.mCost;
    }
    r.mPathOfferTime = now + (cost <= 1000 ? kReconnectMs : kHearingMs);
}

void Connect::sendLinkState(int32_t route)
{
    SessionDatabase& db = *mpSession->getDatabase();
    RpcNetSystem_LinkState state;
    for (int32_t m = 0; m < SessionDatabase::kMembers; ++m) {
        if (!db.isMemberValid(m) || m == db.getSelfIndex())
            continue;
        const int32_t via = db.getMember(m).mRouteIndex;
        if (via < 0 || via >= SessionDatabase::kRoutes)
            continue;
        const Route& x = db.getRoute(via);
        if (idleOf(x) > kHearingMs)
            continue;
        state.mLinks[m] = {x.mSendGap, x.RttQ3, uint8_t(x.mForwardNum + 1)};
    }
    if (const Transport* transport = mpSession->getTransport())
        for (int32_t q = 0; q < Transport::kForwardQueues; ++q) {
            const Transport::ForwardQueue& fq = transport->getForwardQueue(q);
            if (fq.mPriority < 0 || fq.mRouteIndex < 0 || fq.mRouteIndex >= SessionDatabase::kRoutes)
                continue;
            if (fq.mInterval >= db.getRoute(fq.mRouteIndex).mSendGap)
                state.mQueues[state.mQueueCount++] = {fq.mRouteKey, fq.mInterval};
        }
    sendMessage(route, state);
}

void Connect::receiveLinkState(int32_t route, const RpcNetSystem_LinkState& message)
{
    if (!mRelay)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    Route& from = db.getRoute(route);
    const int32_t b = from.mMemberIndex;
    if (b < 0 || b >= SessionDatabase::kMembers)
        return;
    const uint64_t now = KxNetClock::instance().now();
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
        Route& x = db.getRoute(i);
        if (!x.mActive || !x.mKeyed || x.mForwardNum == 0)
            continue;
        for (uint32_t p = 0; p < x.mForwardNum; ++p) {
            if (x.mForwardPath[p] != b)
                continue;
            const int32_t next = p + 1 < x.mForwardNum ? x.mForwardPath[p + 1] : x.mMemberIndex;
            if (next < 0 || next >= SessionDatabase::kMembers)
                break;
            x.mRelayGaps[p] = message.mLinks[next].mGap;
            for (uint32_t q = 0; q < message.mQueueCount; ++q)
                if (message.mQueues[q].mRouteKey == (db.mSelfKey ^ x.mPeerKey))
                    x.mRelayGaps[p] = message.mQueues[q].mInterval;
            if (message.mLinks[next].mHops != 1) {
                toDirect(i);
                x.mPathOfferTime = now + kHearingMs;
            }
            break;
        }
    }
    for (int32_t m = 0; m < SessionDatabase::kMembers; ++m) {
        if (m == b || !db.isMemberValid(m) || m == db.getSelfIndex())
            continue;
        const int32_t to = db.getMember(m).mRouteIndex;
        if (to < 0 || to >= SessionDatabase::kRoutes)
            continue;
        const RpcNetSystem_LinkState::Link& link = message.mLinks[m];
        if (link.mHops == 1)
            db.getRoute(to).addRelayCandidate(b, link.mGap, link.mRoundTrip, kCandidateLifeMs, from);
        else
            db.getRoute(to).removeRelayCandidate(b);
    }
}

void Connect::receiveDetourRequest(int32_t route, const RpcNetSystem_ReqDetour& message)
{
    if (!mRelay)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    RpcNetSystem_AnsDetour answer;
    answer.mId.assign(message.mId);
    const int32_t x = db.findRouteById(message.mId);
    const bool inSession = (db.mState & SessionDatabase::STATE_IN_SESSION) != 0 && db.getSelfIndex() >= 0;
    if (x >= 0 && x != route && db.getRoute(x).mKeyed && inSession &&
        db.getRoute(x).mForwardNum + 1 <= RpcNetSystem_AnsDetour::kMaxPath) {
        const Route& r = db.getRoute(x);
        answer.mCount = uint8_t(r.mForwardNum + 1);
        answer.mGap = r.mSendGap;
        answer.mPath[0] = uint8_t(db.getSelfIndex());
        for (uint32_t i = 0; i < r.mForwardNum; ++i)
            answer.mPath[i + 1] = uint8_t(r.mForwardPath[i]);
    }
    sendMessage(route, answer);
}

void Connect::receiveDetourAnswer(int32_t route, const RpcNetSystem_AnsDetour& message)
{
    if (!mRelay)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    const int32_t x = db.findRouteById(message.mId);
    if (x < 0 || x == route)
        return;
    if (message.mCount > 0)
        setRelayPath(x, route, message.mGap, message.mPath, message.mCount);
    else
        db.getRoute(x).mPathOfferTime = KxNetClock::instance().now() + kHearingMs;
}

int32_t Connect::findByRequest(const KxNetLinkRequest* request) const
{
    if (!mpSession || !mpSession->getDatabase() || !request)
        return -1;
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
        const Route& r = mpSession->getDatabase()->getRoute(i);
        if (r.mActive && r.mConnectTask != 0 && &r.mLinkRequest == request)
            return i;
    }
    return -1;
}

void Connect::onConnected(KxNetPeerLink* link, const KxNetLinkRequest* request, int32_t slot)
{
    mAttempts = std::max(mAttempts - 1, 0);
    const int32_t i = findByRequest(request);
    if (i < 0 || mpSession->getDatabase()->getRoute(i).mConnectGivenUp) {
        if (i >= 0)
            mpSession->getDatabase()->getRoute(i).mConnectTask = 0;
        if (link)
            link->close(slot);
        return;
    }
    Route& r = mpSession->getDatabase()->getRoute(i);
    r.mConnectTask = 0;
    r.connect(slot);
    if (!r.mKeyed)
        r.mPathOfferTime = KxNetClock::instance().now() + kHearingMs;
}

void Connect::onConnectFailed(KxNetPeerLink*, const KxNetLinkRequest* request, const KxNetError& error)
{
    mAttempts = std::max(mAttempts - 1, 0);
    if (sNetwork* network = sNetwork::get())
        network->reportServiceError(&error);
    const int32_t i = findByRequest(request);
    if (i < 0)
        return;
    Route& r = mpSession->getDatabase()->getRoute(i);
    const uint64_t now = KxNetClock::instance().now();
    r.mConnectTask = 0;
    r.disconnect();
    if (!r.mKeyed)
        r.mPathOfferTime = now;
    r.mConnectDeadline = now + kReconnectMs;
}

void Connect::onDisconnected(KxNetPeerLink*, int32_t slot, const KxNetError& error)
{
    if (!mpSession || !mpSession->getDatabase())
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
        Route& r = db.getRoute(i);
        if (!r.mActive || !r.mConnected || r.mPeerId != slot)
            continue;
        r.disconnect();
        if (mRelay)
            r.mPathOfferTime = KxNetClock::instance().now();
        else
            r.setError(error);
        for (int32_t j = 0; j < SessionDatabase::kRoutes; ++j)
            if (r.mMemberIndex >= 0)
                db.getRoute(j).removeRelayCandidate(r.mMemberIndex);
    }
}

void Connect::onFatal(KxNetPeerLink*, const KxNetError& error)
{
    if (KxNetSession* p = platform())
        p->recordFatal(&error);
}

void Connect::onReceive(KxNetPeerLink*, int32_t slot, const uint8_t* data, int32_t size)
{
    if (!mpSession || !mpSession->getDatabase() || !mpSession->getTransport() || slot < 0 || size <= 0)
        return;
    SessionDatabase& db = *mpSession->getDatabase();
    for (int32_t i = 0; i < SessionDatabase::kRoutes; ++i) {
        const Route& r = db.getRoute(i);
        if (r.mActive && r.mPeerId == slot) {
            mpSession->getTransport()->receive(data, uint32_t(size), r.mPeerUniqueId);
            return;
        }
    }
}

} // namespace nNetwork
