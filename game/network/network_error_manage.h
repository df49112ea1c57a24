#pragma once

#include "engine/framework/system.h"

// The network errors the player must see, turned into dialogs. So far a least form: the main system's
// resident holder creates and steps it.
class sNetworkErrorManage : public cSystem {
    KX_DTI_DECLARE(sNetworkErrorManage)
};
