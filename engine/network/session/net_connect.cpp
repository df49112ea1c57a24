#include "engine/network/session/net_connect.h"

#include <cstring>

#include "engine/network/platform/net_clock.h"
#include "engine/network/session/net_bit_stream.h"
#include "engine/network/session/net_remote_call.h"
#include "engine/network/session/net_route.h"
#include "engine/network/session/net_rpc_net_system.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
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
        }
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

void Connect::update()
{
    if (mpSession && mpP2p)
        mpP2p->update();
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
