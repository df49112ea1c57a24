#include "game/network/network_error_manage.h"

KX_DTI_DEFINE(sNetworkErrorManage, cSystem, 0, 0)
