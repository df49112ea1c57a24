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
