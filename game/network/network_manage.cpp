#include "game/network/network_manage.h"

KX_DTI_DEFINE(sNetworkManage, sNetwork, 0, 0)

void sNetworkManage::quitToOffline(int32_t) {}

sNetworkManage* sNetworkManage::get()
{
    KxObject* network = sNetwork::get() ? sNetwork::get()->castTo(&sNetworkManage::DTI()) : nullptr;
    return static_cast<sNetworkManage*>(network);
}
