#include "engine/network/session/net_connect.h"

#include "engine/network/session/net_route.h"
#include "engine/network/session/net_session.h"
#include "engine/network/session/net_session_database.h"
#include "engine/network/session/net_transport.h"

namespace nNetwork {

Connect::~Connect()
{
    setPeerLink(nullptr);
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
